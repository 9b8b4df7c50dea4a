import { useCallback, useState, type FormEvent } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminApi } from "./admin-api";
import type { AdminHost } from "./admin-host";
import { ReasonDialog } from "./ReasonDialog";
import { RecoveryCodesCard } from "./RecoveryCodesCard";
import type { RecordsApi } from "./records-api";
import { readDevices, readTenantSettings, type DeviceRow, type TenantSettings } from "./records-reads";
import { UPLOAD_TYPES, type SecuritySettings } from "./records-rules";
import { typedNumber } from "./rules";
import { messageOf, useAction } from "./use-action";
import { useLoad } from "./use-load";

export const APPROVE_THIS_PC_FIRST = "Approve this PC for Admin sign-in first.";
export const CANNOT_REMOVE_THIS_PC = "You cannot remove the PC you are signed in on.";

interface SecurityProps {
  server: ServerClient;
  api: AdminApi;
  records: RecordsApi;
  host: AdminHost;
}

/** Sign-in and upload settings, the PCs approved for administrators, the second factor and recovery codes. */
export function SecuritySection({ server, api, records, host }: SecurityProps) {
  const settings = useLoad(useCallback(() => readTenantSettings(server), [server]));
  const devices = useLoad(useCallback(() => readDevices(server), [server]));
  const thisPc = useLoad(useCallback(() => host.deviceId(), [host]));
  const [removing, setRemoving] = useState<DeviceRow | null>(null);
  const { status, setStatus, act } = useAction(() => {
    settings.reload();
    devices.reload();
  });
  const approved = (devices.value ?? []).filter((d) => d.admin_allowed);
  const thisPcApproved = approved.some((d) => d.device_id === thisPc.value);

  return (
    <section data-section="security" aria-label="Security">
      {status && <p role="status">{status}</p>}
      {[settings.error, devices.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      {settings.value && (
        <SettingsForm current={settings.value} onSave={(values, reason) => act(async () => {
          if (values.adminApprovedPcsOnly && !thisPcApproved) throw new Error(APPROVE_THIS_PC_FIRST);
          await records.setSecurity(values, reason);
          return "The security settings were saved.";
        })} />
      )}
      <h3>PCs approved for Admin sign-in</h3>
      <ul data-list="admin-pcs">
        {(devices.value ?? []).filter((d) => d.released_at === null).map((device) => (
          <li key={device.device_id} data-device={device.device_id}>
            {device.device_name} ({device.os_version}, version {device.app_version}){device.device_id === thisPc.value ? " — this PC" : ""}
            {device.admin_allowed ? (
              <button type="button" onClick={() => (device.device_id === thisPc.value ? setStatus(CANNOT_REMOVE_THIS_PC) : setRemoving(device))}>Remove</button>
            ) : (
              <button type="button" onClick={() => void act(async () => (await records.setAdminPc(device.device_id, true, ""), `${device.device_name} may now be used for Admin sign-in.`))}>Approve</button>
            )}
          </li>
        ))}
      </ul>
      <SecondFactorCard server={server} />
      <RecoveryCodesCard api={api} />
      {removing && (
        <ReasonDialog title={`Remove ${removing.device_name} from Admin sign-in?`} confirmLabel="Remove" optional
          onConfirm={async (reason) => {
            await records.setAdminPc(removing.device_id, false, reason);
            setStatus(`${removing.device_name} can no longer be used for Admin sign-in.`);
            devices.reload();
          }}
          onClose={() => setRemoving(null)} />
      )}
    </section>
  );
}

function SettingsForm({ current, onSave }: { current: TenantSettings; onSave(values: SecuritySettings, reason: string): Promise<boolean> }) {
  const [form, setForm] = useState({
    lockout: String(current.lockout_threshold), idle: String(current.idle_timeout_min), session: String(current.session_max_hours),
    upload: String(current.upload_max_mb), allowCopy: current.allow_copy, types: current.allowed_types,
    approvedOnly: current.admin_approved_pcs_only, reason: "",
  });
  const field = (name: "lockout" | "idle" | "session" | "upload" | "reason") => (e: { target: { value: string } }) => setForm({ ...form, [name]: e.target.value });
  const toggleType = (type: string) =>
    setForm({ ...form, types: form.types.includes(type) ? form.types.filter((t) => t !== type) : [...form.types, type] });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onSave({
      lockoutThreshold: typedNumber(form.lockout), idleTimeoutMin: typedNumber(form.idle), sessionMaxHours: typedNumber(form.session),
      allowCopy: form.allowCopy, uploadMaxMb: typedNumber(form.upload), allowedTypes: form.types, adminApprovedPcsOnly: form.approvedOnly,
    }, form.reason).then((done) => done && setForm((f) => ({ ...f, reason: "" })));
  };
  return (
    <form aria-label="Security settings" onSubmit={submit}>
      <label>Wrong passwords before an account locks<input name="lockoutThreshold" inputMode="numeric" value={form.lockout} onChange={field("lockout")} /></label>
      <label>Sign out after idle minutes<input name="idleTimeoutMin" inputMode="numeric" value={form.idle} onChange={field("idle")} /></label>
      <label>Longest session in hours<input name="sessionMaxHours" inputMode="numeric" value={form.session} onChange={field("session")} /></label>
      <label><input type="checkbox" name="allowCopy" checked={form.allowCopy} onChange={() => setForm({ ...form, allowCopy: !form.allowCopy })} />Allow copying answers</label>
      <label>Largest upload in MB<input name="uploadMaxMb" inputMode="numeric" value={form.upload} onChange={field("upload")} /></label>
      <fieldset>
        <legend>File types users may upload</legend>
        {UPLOAD_TYPES.map((type) => (
          <label key={type}><input type="checkbox" checked={form.types.includes(type)} onChange={() => toggleType(type)} />{type}</label>
        ))}
      </fieldset>
      <label><input type="checkbox" name="adminApprovedPcsOnly" checked={form.approvedOnly} onChange={() => setForm({ ...form, approvedOnly: !form.approvedOnly })} />Administrators sign in on approved PCs only</label>
      <label>Reason (optional)<input name="reason" value={form.reason} onChange={field("reason")} /></label>
      <button type="submit">Save security settings</button>
    </form>
  );
}

type Enrolment = { factorId: string; secret: string; qrCode: string };

/** The administrator's own authenticator app: set it up with a code, or remove it; each change is recorded. */
function SecondFactorCard({ server }: { server: ServerClient }) {
  const factors = useLoad(useCallback(() => server.verifiedTotpFactors(), [server]));
  const [enrolment, setEnrolment] = useState<Enrolment | null>(null);
  const [code, setCode] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const run = (work: () => Promise<string>) => work().then(setMessage, (failure: unknown) => setMessage(messageOf(failure)));
  const start = () => run(async () => {
    setEnrolment(await server.enrolTotp(`Admin ${new Date().toISOString().slice(0, 10)}`));
    return "Scan the code with your authenticator app, then enter the six digits it shows.";
  });
  const confirm = (event: FormEvent) => {
    event.preventDefault();
    if (!enrolment) return;
    void run(async () => {
      if (!/^\d{6}$/.test(code.trim()) || !(await server.verifyTotp(enrolment.factorId, code.trim()))) return "This code is not correct. Try the next one the app shows.";
      await server.callProcedure("log_mfa_change", { p_action: "enrolled" });
      setEnrolment(null);
      setCode("");
      factors.reload();
      return "The authenticator app is set up. Sign-ins now ask for its code.";
    });
  };
  const remove = (factorId: string) => run(async () => {
    await server.removeFactor(factorId);
    await server.callProcedure("log_mfa_change", { p_action: "removed" });
    factors.reload();
    return "The authenticator app was removed.";
  });
  const verified = factors.value ?? [];
  return (
    <div className="card" data-card="second-factor">
      <h3>Authenticator app</h3>
      {factors.value && (verified.length > 0 ? <p>Sign-ins of this account ask for a code from an authenticator app.</p> : <p>This account signs in with its password only.</p>)}
      {verified.length > 0
        ? verified.map((id) => <button key={id} type="button" onClick={() => void remove(id)}>Remove the authenticator app</button>)
        : !enrolment && <button type="button" onClick={() => void start()}>Set up an authenticator app</button>}
      {enrolment && (
        <form aria-label="Confirm the authenticator app" onSubmit={confirm}>
          <img src={enrolment.qrCode} alt="QR code for the authenticator app" width={180} height={180} />
          <p>Or enter this key: <code>{enrolment.secret}</code></p>
          <label>Code<input name="totpCode" inputMode="numeric" autoComplete="one-time-code" value={code} onChange={(e) => setCode(e.target.value)} /></label>
          <button type="submit">Confirm</button>
        </form>
      )}
      {message && <p role="status">{message}</p>}
    </div>
  );
}
