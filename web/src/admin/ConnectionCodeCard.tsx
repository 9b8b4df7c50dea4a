import { useState } from "react";
import type { ServerClient } from "../server/server-client";

const readCode = (answer: unknown): string => {
  const code = (answer as { ok?: unknown; code?: unknown } | null)?.code;
  if ((answer as { ok?: unknown }).ok !== true || typeof code !== "string" || !/^CVAC1-[A-Za-z0-9_-]+$/.test(code) || code.length > 2_048) {
    throw new Error("not a connection code");
  }
  return code;
};

/** Issues a new PC connection code, shown once with a copy button; earlier codes stop connecting PCs. */
export function ConnectionCodeCard({ server }: { server: ServerClient }) {
  const [code, setCode] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const issue = () =>
    server.callFunction("admin-connection-code", { action: "issue" }, readCode).then(
      (issued) => {
        setCode(issued);
        setMessage(null);
      },
      (failure: unknown) => setMessage(failure instanceof Error ? failure.message : String(failure)),
    );
  const copy = () =>
    navigator.clipboard.writeText(code ?? "").then(
      () => setMessage("The code was copied."),
      () => setMessage("The code could not be copied. Select it and copy it by hand."),
    );
  return (
    <div className="card" data-card="connection-code">
      <h3>PC connection code</h3>
      <p>A new code stops every earlier one from connecting PCs. PCs already connected stay connected.</p>
      <button type="button" onClick={() => void issue()}>
        Issue a new PC connection code
      </button>
      {code && (
        <>
          <p>This code is shown only now.</p>
          <textarea readOnly aria-label="PC connection code" value={code} />
          <button type="button" onClick={() => void copy()}>
            Copy
          </button>
        </>
      )}
      {message && <p role="status">{message}</p>}
    </div>
  );
}
