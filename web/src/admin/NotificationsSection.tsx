import { useCallback, useEffect, useState, type FormEvent } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminHost } from "./admin-host";
import { readDomains, type DomainRow } from "./admin-reads";
import type { RecordsApi } from "./records-api";
import { readNotices, readNotificationRules, readNotifications } from "./records-reads";
import { useAction } from "./use-action";
import { useLoad } from "./use-load";

const RULE_LABELS: Record<string, string> = {
  upload: "A file is uploaded",
  account_locked: "An account locks after wrong passwords",
  budget_alert: "A budget reaches an alert level",
  provider_error: "An AI provider fails",
};

/** The administrators' inbox, which events notify, and the notices users see on Home. */
export function NotificationsSection({
  server,
  records,
  desktop,
  arrivals,
  now = () => new Date(),
}: {
  server: ServerClient;
  records: RecordsApi;
  desktop?: AdminHost["desktopNotifications"];
  arrivals?: AdminHost["onNotificationArrived"];
  now?: () => Date;
}) {
  const [toasts, setToasts] = useState(() => desktop?.enabled() ?? false);
  const domains = useLoad(useCallback(() => readDomains(server), [server])).value ?? [];
  const inbox = useLoad(useCallback(() => readNotifications(server), [server]));
  const reloadInbox = inbox.reload;
  useEffect(() => arrivals?.(reloadInbox), [arrivals, reloadInbox]);
  const rules = useLoad(useCallback(() => readNotificationRules(server), [server]));
  const notices = useLoad(useCallback(() => readNotices(server), [server]));
  const { status, act } = useAction(() => {
    inbox.reload();
    rules.reload();
    notices.reload();
  });
  const unread = (inbox.value ?? []).filter((n) => n.read_at === null);
  const current = (notices.value ?? []).filter((n) => n.ended_at === null && (n.expires_at === null || Date.parse(n.expires_at) > now().getTime()));
  return (
    <section data-section="notifications" aria-label="Notifications">
      {status && <p role="status">{status}</p>}
      {[inbox.error, rules.error, notices.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      {desktop && (
        <label>
          <input
            type="checkbox"
            name="toasts"
            checked={toasts}
            onChange={(event) => {
              desktop.set(event.target.checked);
              setToasts(event.target.checked);
            }}
          />
          Desktop notifications on this PC
        </label>
      )}
      <h3>Inbox</h3>
      <ul data-list="inbox">
        {(inbox.value ?? []).slice(0, 100).map((n) => (
          <li key={n.id} data-read={n.read_at !== null}>{n.title}{n.body ? ` — ${n.body}` : ""} <time>{n.created_at}</time></li>
        ))}
      </ul>
      {unread.length > 0 && (
        <button type="button" onClick={() => void act(async () => {
          await server.callProcedure("mark_notifications_read", { p_ids: unread.slice(0, 1_000).map((n) => n.id) });
          return "The notifications were marked as read.";
        })}>Mark all as read</button>
      )}
      <h3>Which events notify</h3>
      <ul data-list="notification-rules">
        {(rules.value ?? []).map((rule) => (
          <li key={rule.type}>
            <label><input type="checkbox" checked={rule.enabled}
              onChange={() => void act(async () => (await records.setNotificationRule(rule.type, !rule.enabled), "The rule was saved."))} />
              {RULE_LABELS[rule.type] ?? rule.type}</label>
          </li>
        ))}
      </ul>
      <h3>Notices on Home</h3>
      <ul data-list="notices">
        {current.map((n) => (
          <li key={n.id}>
            <strong>{n.title}</strong> {n.domain_id ? `(${domains.find((d) => d.id === n.domain_id)?.name ?? n.domain_id})` : "(everyone)"}
            <button type="button" onClick={() => void act(async () => (await records.endNotice(n.id, ""), "The notice was ended."))}>End</button>
          </li>
        ))}
      </ul>
      <NoticeForm domains={domains} onAdd={(notice) => act(async () => (await records.addNotice(notice, now()), "The notice was added."))} />
    </section>
  );
}

function NoticeForm({ domains, onAdd }: { domains: DomainRow[]; onAdd(notice: { title: string; body: string; domainId: string | null; expiresAt: string | null }): Promise<boolean> }) {
  const empty = { title: "", body: "", domainId: "", expiresAt: "" };
  const [form, setForm] = useState(empty);
  const set = (name: keyof typeof empty) => (e: { target: { value: string } }) => setForm({ ...form, [name]: e.target.value });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onAdd({
      title: form.title, body: form.body, domainId: form.domainId || null,
      expiresAt: form.expiresAt === "" ? null : new Date(form.expiresAt).toISOString(),
    }).then((done) => done && setForm(empty));
  };
  return (
    <form aria-label="Add a notice" onSubmit={submit}>
      <label>Title<input name="title" value={form.title} onChange={set("title")} /></label>
      <label>Notice<textarea name="body" value={form.body} onChange={set("body")} /></label>
      <label>For<select name="domainId" value={form.domainId} onChange={set("domainId")}>
        <option value="">Everyone</option>
        {domains.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
      </select></label>
      <label>Ends (optional)<input type="datetime-local" name="expiresAt" value={form.expiresAt} onChange={set("expiresAt")} /></label>
      <button type="submit">Add notice</button>
    </form>
  );
}
