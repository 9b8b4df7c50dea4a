import { useCallback, useMemo, useState } from "react";
import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import type { AdminApi } from "./admin-api";
import type { AdminHost } from "./admin-host";
import {
  ACTIVITY_TABS, csvText, exportRows, MAX_FILTER_BYTES, MAX_SEARCH_LENGTH, readBetween, screenCount, screenRows, searchRows,
  TOO_MANY_ROWS, type ActivityTab, type ExportFormat,
} from "./activity";
import { messageOf } from "./use-action";
import { useLoad } from "./use-load";

const FORMATS: Record<ExportFormat, { label: string; filter: string }> = {
  xlsx: { label: "Excel", filter: "Excel workbook" },
  pdf: { label: "PDF", filter: "PDF document" },
  csv: { label: "CSV", filter: "CSV file" },
};

/** The bytes of a tab's export in a format: CSV here, Excel and PDF from the app's document builders. */
async function exportBytes(host: AdminHost, format: ExportFormat, tab: ActivityTab, rows: string[][]): Promise<Uint8Array> {
  if (format === "csv") return new TextEncoder().encode(csvText(tab.headings, rows));
  if (!host.buildTable) throw new AppError("NOT_ALLOWED", `${FORMATS[format].label} files cannot be made here.`);
  return host.buildTable(format, tab.label, tab.headings, rows);
}

/** A local date and time as typed, as a time with its offset; null when empty. */
const timeOf = (local: string) => (local === "" ? null : new Date(local).toISOString());

/** Sign-ins, prompts, uploads, exports, blocked prompts, administrators' actions and deletions, searched and exported. */
export function ActivitySection({ server, api, host, now = () => new Date() }: { server: ServerClient; api: AdminApi; host: AdminHost; now?: () => Date }) {
  const [tabName, setTabName] = useState(ACTIVITY_TABS[0]!.name);
  const tab = ACTIVITY_TABS.find((t) => t.name === tabName)!;
  const [range, setRange] = useState({ after: "", before: "" });
  const rows = useLoad(useCallback(async () => {
    const names = new Map((await api.listUsers().catch(() => [])).map((u) => [u.id, u.username]));
    const nameOf = (id: unknown) => (typeof id === "string" ? names.get(id) ?? id : "");
    const read = (await server.readAll(readBetween(tab, timeOf(range.after), timeOf(range.before)))) as Record<string, unknown>[];
    return read.map((row) => ({ row, cells: tab.cells(row, nameOf) }));
  }, [server, api, tab, range]));
  const [search, setSearch] = useState("");
  const [screen, setScreen] = useState(0);
  const [status, setStatus] = useState<string | null>(null);
  const found = useMemo(() => searchRows(rows.value ?? [], search, (r) => r.cells), [rows.value, search]);
  const screens = screenCount(found.length);
  const shown = screenRows(found, Math.min(screen, screens - 1));

  const save = async (format: ExportFormat) => {
    const cut = exportRows(found.map((r) => r.cells), format);
    if (!cut) return setStatus(TOO_MANY_ROWS);
    const filter = { tab: tab.name, search: search.trim(), after: timeOf(range.after), before: timeOf(range.before) };
    if (new TextEncoder().encode(JSON.stringify(filter)).length > MAX_FILTER_BYTES) return setStatus("The filters are too long to record.");
    try {
      const bytes = await exportBytes(host, format, tab, cut);
      const saved = await host.saveFile(bytes, `activity-${tab.name}-${now().toISOString().slice(0, 10)}.${format}`, FORMATS[format].filter, format);
      if (!saved) return;
      await server.callProcedure("log_audit_export", {
        p_tab: tab.name, p_format: format, p_filter: filter, p_row_count: cut.length, p_file_name: saved.fileName, p_sha256: saved.sha256,
      });
      setStatus(`${cut.length} rows were saved as ${saved.fileName}.`);
    } catch (failure) {
      setStatus(messageOf(failure));
    }
  };

  // Each opening of an upload is recorded before the file is shown.
  const openUpload = async (row: Record<string, unknown>) => {
    try {
      await server.callProcedure("log_upload_opened", { p_upload_id: row.id });
      host.previewUpload!({
        id: String(row.id), fileName: String(row.file_name), sizeBytes: Number(row.size_bytes), sha256: String(row.sha256), storagePath: String(row.storage_path),
      });
    } catch (failure) {
      setStatus(messageOf(failure));
    }
  };

  return (
    <section data-section="activity" aria-label="Activity & Audit">
      <div role="tablist" aria-label="Records">
        {ACTIVITY_TABS.map((t) => (
          <button key={t.name} type="button" role="tab" aria-selected={t.name === tab.name}
            onClick={() => (setTabName(t.name), setScreen(0), setStatus(null))}>{t.label}</button>
        ))}
      </div>
      <label>From<input type="datetime-local" name="after" value={range.after} onChange={(e) => (setRange({ ...range, after: e.target.value }), setScreen(0))} /></label>
      <label>Until<input type="datetime-local" name="before" value={range.before} onChange={(e) => (setRange({ ...range, before: e.target.value }), setScreen(0))} /></label>
      <label>Search<input type="search" name="search" maxLength={MAX_SEARCH_LENGTH} value={search} onChange={(e) => (setSearch(e.target.value), setScreen(0))} /></label>
      <div role="group" aria-label="Export">
        {(Object.keys(FORMATS) as ExportFormat[]).map((format) => (
          <button key={format} type="button" onClick={() => void save(format)}>Export {FORMATS[format].label}</button>
        ))}
      </div>
      {status && <p role="status">{status}</p>}
      {rows.error && <p role="alert">{rows.error}</p>}
      <table data-table={`activity-${tab.name}`}>
        <thead><tr>{tab.headings.map((h) => <th key={h}>{h}</th>)}</tr></thead>
        <tbody>
          {shown.map(({ row, cells }, i) => (
            <tr key={i}>
              {cells.map((cell, j) => <td key={j}>{cell}</td>)}
              {tab.name === "uploads" && host.previewUpload && row.status === "confirmed" && (
                <td><button type="button" onClick={() => void openUpload(row)}>Open</button></td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      {rows.value && found.length === 0 && <p>No records.</p>}
      <nav aria-label="Screens">
        <button type="button" disabled={screen === 0} onClick={() => setScreen(screen - 1)}>Previous</button>
        <span>{Math.min(screen, screens - 1) + 1} of {screens}</span>
        <button type="button" disabled={screen >= screens - 1} onClick={() => setScreen(screen + 1)}>Next</button>
      </nav>
    </section>
  );
}
