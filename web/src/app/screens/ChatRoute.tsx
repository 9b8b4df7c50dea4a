import { useCallback } from "react";
import { ChatScreen } from "../../chat/ChatScreen";
import { readPrompts } from "../../history/history";
import { useAppServices, useAppState } from "../app-context";
import { useUploadOpener } from "../upload-opener";

/** The chat with the frame's upload dialog behind its attach control, and the user's latest prompts beside it. */
export function ChatRoute() {
  const uploads = useUploadOpener();
  const { server } = useAppServices();
  const userId = useAppState((state) => state.profile?.id ?? null);
  const recentPrompts = useCallback(async () => {
    const client = server.current();
    if (!client || userId === null) return [];
    return (await readPrompts(client, userId, 0, "")).entries.map((entry) => entry.prompt);
  }, [server, userId]);
  return (
    <>
      <ChatScreen attachFile={uploads.open} recentPrompts={recentPrompts} />
      {uploads.dialog}
    </>
  );
}
