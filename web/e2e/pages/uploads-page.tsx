import { useState } from "react";
import { createRoot } from "react-dom/client";
import { connectionLoad, sessionGet, sessionRemove, sessionSet, uploadCancel, uploadHash, uploadPick, uploadRelease } from "../../src/host/commands";
import { createBackendOrigin } from "../../src/server/backend-fetch";
import { createCompanyServer } from "../../src/server/company-server";
import { hostUploads } from "../../src/uploads/file-check";
import { UploadDialog, type UploadedFile } from "../../src/uploads/UploadDialog";

// The upload dialog alone, with the page's real server client and host bridge, for the Chromium tests: the
// address names the company's policy (`types`, `maxMb`); the test reads the outcome from `window.__uploaded`.

const params = new URLSearchParams(location.search);
const policy = { allowedTypes: (params.get("types") ?? "").split(",").filter(Boolean), uploadMaxMb: Number(params.get("maxMb") ?? 50) };
const host = { ...hostUploads({ uploadHash, uploadCancel, uploadRelease }), uploadPick };
let holds = 0;

const connection = await connectionLoad();
if (!connection) throw new Error("no saved connection");
const server = await createCompanyServer(connection, { origin: createBackendOrigin(), sessions: { sessionGet, sessionSet, sessionRemove } });

function Page() {
  const [open, setOpen] = useState(true);
  const uploaded = (file: UploadedFile) => {
    (window as unknown as { __uploaded: UploadedFile[] }).__uploaded.push(file);
  };
  return open ? (
    <UploadDialog
      server={server}
      policy={policy}
      host={host}
      holdIdle={() => {
        document.body.dataset.idleHolds = String(++holds);
        return () => void (document.body.dataset.idleHolds = String(--holds));
      }}
      onUploaded={uploaded}
      onClose={() => setOpen(false)}
    />
  ) : (
    <p data-screen="closed">closed</p>
  );
}

(window as unknown as { __uploaded: UploadedFile[] }).__uploaded = [];
createRoot(document.getElementById("root")!).render(<Page />);
