import { useCallback } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminHost } from "./admin-host";
import type { RecordsApi } from "./records-api";
import { useAction } from "./use-action";
import { useLoad } from "./use-load";

/** This application's facts, the server's version, the update on offer and the company's approved version. */
export function SystemSection({ server, records, host }: { server: ServerClient; records: RecordsApi; host: AdminHost }) {
  const info = useLoad(useCallback(() => host.appInfo(), [host]));
  const branding = useLoad(useCallback(() => server.getBranding(), [server]));
  // Wrapped, so that "no update" (null) is told apart from "not asked yet".
  const offered = useLoad(useCallback(async () => ({ update: await host.updateCheck() }), [host]));
  const { status, act } = useAction(() => branding.reload());
  const version = info.value?.version;
  const approved = branding.value?.approvedVersion ?? null;
  return (
    <section data-section="system" aria-label="System & Updates">
      {status && <p role="status">{status}</p>}
      {[info.error, branding.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      <dl data-facts="system">
        <dt>App version</dt><dd>{version ?? ""}</dd>
        <dt>Windows version</dt><dd>{info.value?.osVersion ?? ""}</dd>
        <dt>PC name</dt><dd>{info.value?.deviceName ?? ""}</dd>
        <dt>Installed as</dt><dd>{info.value?.installKind ?? ""}</dd>
        <dt>Company server version</dt><dd>{branding.value?.serverVersion ?? ""}</dd>
        <dt>Approved for the company</dt><dd>{approved ?? "No version approved yet"}</dd>
      </dl>
      <h3>Updates</h3>
      <p data-update="state">
        {offered.error ? "The update service could not be reached."
          : !offered.value ? "Looking for updates…"
          : offered.value.update ? `Version ${offered.value.update.version} is available.` : "This is the newest version."}
      </p>
      {version && (approved === version ? <p>This version is approved: PCs with an older one update to it.</p> : (
        <button type="button" onClick={() => void act(async () => (await records.approveVersion(version), `Version ${version} is approved for the company.`))}>
          Approve version {version} for the company
        </button>
      ))}
    </section>
  );
}
