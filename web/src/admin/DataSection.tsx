import { useCallback, useState, type FormEvent } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminApi, AdminUser } from "./admin-api";
import type { AdminHost } from "./admin-host";
import { fullDataExport } from "./full-export";
import { ReasonDialog } from "./ReasonDialog";
import type { RecordsApi } from "./records-api";
import { readLegalHolds, readTenantSettings, type LegalHoldRow } from "./records-reads";
import { DELETION_TABLES, HOLD_TABLES, type DeletionTable, type RecordFilter } from "./records-rules";
import { typedNumber } from "./rules";
import { messageOf, useAction } from "./use-action";
import { useLoad } from "./use-load";

export const TABLE_LABELS: Record<string, string> = {
  login_events: "Sign-ins", prompt_log: "Questions", prompt_result: "Question outcomes", upload_log: "Uploads",
  export_log: "Exports", answer_store: "Stored answers", usage_daily: "Daily usage", notifications: "Notifications",
};

interface DataProps {
  server: ServerClient;
  api: AdminApi;
  records: RecordsApi;
  host: AdminHost;
}

/** Filter fields as typed: a local date-time becomes a time with its offset, empty fields are left out. */
function filterOf(fields: { userId: string; domainId: string; after: string; before: string }): RecordFilter {
  const time = (local: string) => (local === "" ? undefined : new Date(local).toISOString());
  const filter: RecordFilter = { userId: fields.userId || undefined, domainId: fields.domainId.trim().toUpperCase() || undefined, after: time(fields.after), before: time(fields.before) };
  return Object.fromEntries(Object.entries(filter).filter(([, v]) => v !== undefined)) as RecordFilter;
}

/** Retention, legal holds, deleting records (counted first, with the password) and the full data export. */
export function DataSection({ server, api, records, host }: DataProps) {
  const users = useLoad(useCallback(() => api.listUsers(), [api])).value ?? [];
  const settings = useLoad(useCallback(() => readTenantSettings(server), [server]));
  const holds = useLoad(useCallback(() => readLegalHolds(server), [server]));
  const [releasing, setReleasing] = useState<LegalHoldRow | null>(null);
  const { status, setStatus, act } = useAction(() => {
    settings.reload();
    holds.reload();
  });
  return (
    <section data-section="data" aria-label="Data & Retention">
      {status && <p role="status">{status}</p>}
      {[settings.error, holds.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      {settings.value && (
        <RetentionForm logDays={settings.value.log_retention_days} answerDays={settings.value.answer_retention_days}
          onSave={(log, answer, reason) => act(async () => (await records.setRetention(log, answer, reason), "The retention was saved."))} />
      )}
      <h3>Legal holds</h3>
      <ul data-list="legal-holds">
        {(holds.value ?? []).filter((h) => h.released_at === null).map((hold) => (
          <li key={hold.id} data-hold={hold.id}>
            {(hold.filter.tables ?? []).map((t) => TABLE_LABELS[t] ?? t).join(", ")}: {hold.reason}
            <button type="button" onClick={() => setReleasing(hold)}>Release</button>
          </li>
        ))}
      </ul>
      <HoldForm users={users} onAdd={(tables, filter, reason) => act(async () => (await records.addLegalHold(tables, filter, reason), "The legal hold was added."))} />
      <DeletionCard records={records} users={users} onDone={setStatus} />
      <h3>Full data export</h3>
      <p>Every table the administrators may read, saved as one JSON file.</p>
      <button type="button" onClick={() => void act(async () => {
        const saved = await fullDataExport(server, host);
        return saved ? `The data was saved as ${saved.fileName}.` : "The export was cancelled.";
      })}>Export all data</button>
      {releasing && (
        <ReasonDialog title="Release this legal hold?" confirmLabel="Release"
          onConfirm={async (reason) => {
            await records.releaseLegalHold(releasing.id, reason);
            setStatus("The legal hold was released.");
            holds.reload();
          }}
          onClose={() => setReleasing(null)} />
      )}
    </section>
  );
}

function RetentionForm({ logDays, answerDays, onSave }: { logDays: number; answerDays: number; onSave(log: number | null, answer: number | null, reason: string): Promise<boolean> }) {
  const [log, setLog] = useState(String(logDays));
  const [keepAnswers, setKeepAnswers] = useState(answerDays > 0);
  const [answers, setAnswers] = useState(answerDays > 0 ? String(answerDays) : "30");
  const [reason, setReason] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onSave(typedNumber(log), keepAnswers ? typedNumber(answers) : 0, reason).then((done) => done && setReason(""));
  };
  return (
    <form aria-label="Retention" onSubmit={submit}>
      <label>Keep records for days<input name="logRetentionDays" inputMode="numeric" value={log} onChange={(e) => setLog(e.target.value)} /></label>
      <fieldset>
        <legend>Answer storage</legend>
        <label><input type="radio" name="answers" checked={!keepAnswers} onChange={() => setKeepAnswers(false)} />Not stored (recommended)</label>
        <label><input type="radio" name="answers" checked={keepAnswers} onChange={() => setKeepAnswers(true)} />Keep for a number of days</label>
        {keepAnswers && <label>Days<input name="answerRetentionDays" inputMode="numeric" value={answers} onChange={(e) => setAnswers(e.target.value)} /></label>}
      </fieldset>
      <label>Reason<input name="reason" value={reason} onChange={(e) => setReason(e.target.value)} /></label>
      <button type="submit">Save retention</button>
    </form>
  );
}

const EMPTY_FILTER = { userId: "", domainId: "", after: "", before: "" };

function FilterFields({ users, value, onChange, withUser = true }: { users: AdminUser[]; value: typeof EMPTY_FILTER; onChange(next: typeof EMPTY_FILTER): void; withUser?: boolean }) {
  const set = (name: keyof typeof EMPTY_FILTER) => (e: { target: { value: string } }) => onChange({ ...value, [name]: e.target.value });
  return (
    <>
      {withUser && (
        <>
          <label>User<select name="userId" value={value.userId} onChange={set("userId")}>
            <option value="">Everyone</option>
            {users.map((u) => <option key={u.id} value={u.id}>{u.username}</option>)}
          </select></label>
          <label>Domain code (optional)<input name="domainId" value={value.domainId} onChange={set("domainId")} /></label>
        </>
      )}
      <label>From<input type="datetime-local" name="after" value={value.after} onChange={set("after")} /></label>
      <label>Until<input type="datetime-local" name="before" value={value.before} onChange={set("before")} /></label>
    </>
  );
}

function HoldForm({ users, onAdd }: { users: AdminUser[]; onAdd(tables: string[], filter: RecordFilter, reason: string): Promise<boolean> }) {
  const [tables, setTables] = useState<string[]>([]);
  const [fields, setFields] = useState(EMPTY_FILTER);
  const [reason, setReason] = useState("");
  const toggle = (t: string) => setTables(tables.includes(t) ? tables.filter((x) => x !== t) : [...tables, t]);
  return (
    <form aria-label="Add a legal hold" onSubmit={(event) => {
      event.preventDefault();
      void onAdd(tables, filterOf(fields), reason).then((done) => done && (setTables([]), setFields(EMPTY_FILTER), setReason("")));
    }}>
      <fieldset>
        <legend>Records to keep</legend>
        {HOLD_TABLES.map((t) => <label key={t}><input type="checkbox" checked={tables.includes(t)} onChange={() => toggle(t)} />{TABLE_LABELS[t]}</label>)}
      </fieldset>
      <FilterFields users={users} value={fields} onChange={setFields} />
      <label>Reason<input name="reason" value={reason} onChange={(e) => setReason(e.target.value)} /></label>
      <button type="submit">Add legal hold</button>
    </form>
  );
}

type Counted = { table: DeletionTable; filter: RecordFilter; matching: number; held: number };

function DeletionCard({ records, users, onDone }: { records: RecordsApi; users: AdminUser[]; onDone(message: string): void }) {
  const [table, setTable] = useState<DeletionTable>("login_events");
  const [fields, setFields] = useState(EMPTY_FILTER);
  const [counted, setCounted] = useState<Counted | null>(null);
  const [reason, setReason] = useState("");
  const [password, setPassword] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const preview = (event: FormEvent) => {
    event.preventDefault();
    const filter = filterOf(table === "notifications" ? { ...fields, userId: "", domainId: "" } : fields);
    records.previewDeletion(table, filter).then(
      (answer) => (setCounted({ table, filter, ...answer }), setProblem(null)),
      (failure: unknown) => setProblem(messageOf(failure)),
    );
  };
  const remove = () => {
    if (!counted) return;
    records.deleteRecords(counted.table, counted.filter, reason, password).then(
      (done) => {
        setCounted(null);
        setReason("");
        setProblem(null);
        onDone(`${done.deleted} records were deleted${done.held ? `; ${done.held} stay under a legal hold` : ""}${done.filesFailed ? `; ${done.filesFailed} files could not be removed` : ""}.`);
      },
      (failure: unknown) => setProblem(messageOf(failure)),
    ).finally(() => setPassword(""));
  };
  return (
    <div className="card" data-card="deletion">
      <h3>Delete records</h3>
      <form aria-label="Records to delete" onSubmit={preview}>
        <label>Records<select name="table" value={table} onChange={(e) => (setTable(e.target.value as DeletionTable), setCounted(null))}>
          {DELETION_TABLES.map((t) => <option key={t} value={t}>{TABLE_LABELS[t]}</option>)}
        </select></label>
        <FilterFields users={users} value={fields} onChange={(next) => (setFields(next), setCounted(null))} withUser={table !== "notifications"} />
        <button type="submit">Count matching records</button>
      </form>
      {counted && (
        <div data-preview="deletion">
          <p>{counted.matching} records match; {counted.held} of them stay under a legal hold.</p>
          <p><strong>This cannot be undone</strong></p>
          <label>Reason<input name="deleteReason" value={reason} onChange={(e) => setReason(e.target.value)} /></label>
          <label>Your password<input type="password" name="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} /></label>
          <button type="button" disabled={counted.matching === counted.held} onClick={remove}>Delete {counted.matching - counted.held} records</button>
        </div>
      )}
      {problem && <p role="alert">{problem}</p>}
    </div>
  );
}
