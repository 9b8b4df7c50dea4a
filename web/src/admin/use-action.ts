import { useState } from "react";

/** The text to show for a failed change: the page's own message for its errors. */
export const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/**
 * The outcome line of a section: `act` runs a change, shows the text it answers or its failure, calls
 * `afterChange` on success and tells whether the change went through (so a form keeps what was typed).
 */
export function useAction(afterChange: () => void) {
  const [status, setStatus] = useState<string | null>(null);
  const act = (work: () => Promise<string>): Promise<boolean> =>
    work().then(
      (done) => {
        setStatus(done);
        afterChange();
        return true;
      },
      (failure: unknown) => {
        setStatus(messageOf(failure));
        return false;
      },
    );
  return { status, setStatus, act };
}
