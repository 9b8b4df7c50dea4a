import { useEffect, useState } from "react";
import { SCREEN_TEXTS } from "./chat-texts";

/** How many of the user's latest prompts the rail shows. */
export const RECENT_PROMPTS = 30;

/**
 * The user's latest prompts beside the chat, newest first; picking one puts it back into the question box.
 * `refreshKey` changes when the conversation does, so a question just asked joins the list.
 */
export function RecentPrompts({
  load,
  refreshKey,
  onPick,
}: {
  load(): Promise<string[]>;
  refreshKey: number;
  onPick(prompt: string): void;
}) {
  const [prompts, setPrompts] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    load().then(
      (loaded) => live && setPrompts(loaded.slice(0, RECENT_PROMPTS)),
      // The rail is a convenience: a failed read leaves the last list standing.
      () => {},
    );
    return () => {
      live = false;
    };
  }, [load, refreshKey]);
  if (prompts.length === 0) return null;
  return (
    <aside className="chat-rail" aria-label={SCREEN_TEXTS.recentPrompts}>
      <ul>
        {prompts.map((prompt, index) => (
          <li key={index}>
            <button type="button" title={prompt} onClick={() => onPick(prompt)}>
              {prompt}
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
