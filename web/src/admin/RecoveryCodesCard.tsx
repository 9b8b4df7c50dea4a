import { useCallback, useState } from "react";
import type { AdminApi, RecoveryCodes } from "./admin-api";
import { messageOf } from "./use-action";
import { useLoad } from "./use-load";

/** The calling administrator's recovery codes: how many are left, and ten new ones shown once. */
export function RecoveryCodesCard({ api }: { api: AdminApi }) {
  const status = useLoad(useCallback(() => api.recoveryStatus(), [api]));
  const [codes, setCodes] = useState<RecoveryCodes | null>(null);
  const [level2, setLevel2] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const generate = () =>
    api.generateRecoveryCodes("", level2).then(
      (made) => {
        setCodes(made);
        setLevel2("");
        setProblem(null);
        status.reload();
      },
      (failure: unknown) => setProblem(messageOf(failure)),
    );
  return (
    <div className="card" data-card="recovery-codes">
      <h3>Recovery codes</h3>
      {status.value && (
        <p>
          {status.value.total === 0 ? "No recovery codes yet." : `${status.value.unused} of ${status.value.total} codes unused.`}
        </p>
      )}
      <label>
        Level-2 password (optional)
        <input type="password" value={level2} autoComplete="current-password" onChange={(e) => setLevel2(e.target.value)} />
      </label>
      <button type="button" onClick={() => void generate()}>
        Make new recovery codes
      </button>
      {problem && <p role="alert">{problem}</p>}
      {codes && (
        <>
          <p>Keep these codes somewhere safe. They are shown only now; each works once.</p>
          <ol className="recovery-codes">{codes.codes.map((code) => <li key={code}>{code}</li>)}</ol>
        </>
      )}
    </div>
  );
}
