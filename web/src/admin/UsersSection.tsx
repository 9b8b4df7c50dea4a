import { useCallback, useState, type FormEvent, type ReactNode } from "react";
import type { AdminApi, AdminUser, UserChange } from "./admin-api";
import { readDomainExports, readDomains, type DomainRow } from "./admin-reads";
import { ConnectionCodeCard } from "./ConnectionCodeCard";
import { ReasonDialog } from "./ReasonDialog";
import { RecoveryCodesCard } from "./RecoveryCodesCard";
import { ROLES, typedNumber, type Role } from "./rules";
import type { ServerClient } from "../server/server-client";
import { messageOf, useAction } from "./use-action";
import { useLoad } from "./use-load";

interface SectionProps {
  server: ServerClient;
  api: AdminApi;
  /** The signed-in administrator's own id. */
  selfId: string;
}

type PendingReason = { title: string; confirm: string; minLength?: number; optional?: boolean; run(reason: string): Promise<void> };

const isAdministrator = (user: AdminUser) => user.role !== "user";
const ROLE_LABELS: Record<Role, string> = { user: "User", admin: "Administrator", backup_admin: "Backup administrator" };

/** Users, administrators, their access and passwords, recovery codes, domain switches and PC connection codes. */
export function UsersSection({ server, api, selfId }: SectionProps) {
  const users = useLoad(useCallback(() => api.listUsers(), [api]));
  const domains = useLoad(useCallback(() => readDomains(server), [server]));
  const exports = useLoad(useCallback(() => readDomainExports(server), [server]));
  const [pending, setPending] = useState<PendingReason | null>(null);
  const { status, setStatus, act } = useAction(() => {
    users.reload();
    domains.reload();
  });
  const askReason = (request: PendingReason) => setPending(request);
  const list = users.value ?? [];
  const domainName = (id: string | null) => domains.value?.find((d) => d.id === id)?.name ?? id ?? "—";

  const row = (user: AdminUser) => (
    <tr key={user.id} data-user={user.username}>
      <td>{user.username}</td>
      <td>{user.displayName}</td>
      <td>{isAdministrator(user) ? ROLE_LABELS[user.role as Role] ?? user.role : domainName(user.domainId)}</td>
      <td>{user.disabledAt ? "Disabled" : user.lockedAt ? "Locked" : "Active"}</td>
      <td>
        {user.lockedAt && (
          <button type="button" onClick={() => void act(async () => (await api.setAccess("unlock", user.id), `${user.username} is unlocked.`))}>
            Unlock
          </button>
        )}
        {user.disabledAt ? (
          <button type="button" onClick={() => void act(async () => (await api.setAccess("enable", user.id), `${user.username} is enabled.`))}>
            Enable
          </button>
        ) : (
          user.id !== selfId && (
            <>
              <button
                type="button"
                onClick={() =>
                  askReason({
                    title: `Disable ${user.username}?`,
                    confirm: "Disable",
                    run: (reason) => api.endAccess("disable", user.id, reason).then(() => setStatus(`${user.username} is disabled.`)),
                  })
                }
              >
                Disable
              </button>
              <button
                type="button"
                onClick={() =>
                  askReason({
                    title: `Sign ${user.username} out everywhere?`,
                    confirm: "Sign out",
                    run: (reason) => api.endAccess("forceLogout", user.id, reason).then(() => setStatus(`${user.username} is signed out.`)),
                  })
                }
              >
                Force sign-out
              </button>
            </>
          )
        )}
        <EditUser user={user} api={api} domains={domains.value ?? []} onDone={(text) => {
          setStatus(text);
          users.reload();
        }} />
        <PasswordButton user={user} api={api} onDone={setStatus} askReason={askReason} />
      </td>
    </tr>
  );

  return (
    <section data-section="users" aria-label="Users & Domains">
      {status && <p role="status">{status}</p>}
      {users.error && <p role="alert">{users.error}</p>}
      <CreateUser api={api} domains={domains.value ?? []} taken={list.map((u) => u.username)} onCreated={(name) => {
        setStatus(`${name} was created.`);
        users.reload();
      }} />
      <h3>Users</h3>
      <UserTable rows={list.filter((u) => !isAdministrator(u)).map(row)} />
      <h3>Administrators</h3>
      <UserTable rows={list.filter(isAdministrator).map(row)} />
      <h3>Domains</h3>
      {domains.error && <p role="alert">{domains.error}</p>}
      <ul className="domain-list">
        {(domains.value ?? []).map((domain) => (
          <li key={domain.id} data-domain={domain.id}>
            <label>
              <input
                type="checkbox"
                checked={domain.enabled}
                onChange={() =>
                  domain.enabled
                    ? askReason({
                        title: `Switch off ${domain.name}?`,
                        confirm: "Switch off",
                        run: (reason) => api.setDomainEnabled(domain.id, false, reason).then(() => setStatus(`${domain.name} is switched off.`)),
                      })
                    : void act(async () => (await api.setDomainEnabled(domain.id, true, ""), `${domain.name} is switched on.`))
                }
              />
              {domain.name}
            </label>
            {exports.value?.has(domain.id) && <span className="domain-policy"> Exports: {exports.value.get(domain.id)!.join(", ") || "none"}</span>}
          </li>
        ))}
      </ul>
      <RecoveryCodesCard api={api} />
      <ConnectionCodeCard server={server} />
      {pending && (
        <ReasonDialog
          title={pending.title}
          confirmLabel={pending.confirm}
          minLength={pending.minLength}
          optional={pending.optional}
          onConfirm={async (reason) => {
            await pending.run(reason);
            users.reload();
            domains.reload();
          }}
          onClose={() => setPending(null)}
        />
      )}
    </section>
  );
}

function UserTable({ rows }: { rows: ReactNode[] }) {
  return (
    <table>
      <thead>
        <tr>
          <th>Username</th>
          <th>Name</th>
          <th>Domain or role</th>
          <th>State</th>
          <th>Actions</th>
        </tr>
      </thead>
      <tbody>{rows}</tbody>
    </table>
  );
}

function PasswordButton({ user, api, onDone, askReason }: { user: AdminUser; api: AdminApi; onDone(text: string): void; askReason(request: PendingReason): void }) {
  const [kind, setKind] = useState<"setPassword" | "setLevel2">("setPassword");
  const [password, setPassword] = useState("");
  const [open, setOpen] = useState(false);
  if (!open) {
    return (
      <button type="button" onClick={() => setOpen(true)}>
        Passwords…
      </button>
    );
  }
  return (
    <span className="inline-form">
      <select aria-label="Which password" value={kind} onChange={(e) => setKind(e.target.value as typeof kind)}>
        <option value="setPassword">Sign-in password</option>
        <option value="setLevel2">Level-2 password</option>
      </select>
      <input type="password" aria-label="New password" value={password} autoComplete="new-password" onChange={(e) => setPassword(e.target.value)} />
      <button
        type="button"
        onClick={() =>
          askReason({
            title: `Set a new ${kind === "setPassword" ? "password" : "Level-2 password"} for ${user.username}?`,
            confirm: "Set password",
            run: async (reason) => {
              await api.setPassword(kind, user.id, password, reason);
              setPassword("");
              setOpen(false);
              onDone(`The password of ${user.username} was changed.`);
            },
          })
        }
      >
        Set
      </button>
    </span>
  );
}

function EditUser({ user, api, domains, onDone }: { user: AdminUser; api: AdminApi; domains: DomainRow[]; onDone(text: string): void }) {
  const start = { displayName: user.displayName, role: user.role as Role, domainId: user.domainId ?? "", limit: user.dailyTokenLimit === null ? "" : String(user.dailyTokenLimit) };
  const [form, setForm] = useState<typeof start | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  if (!form) return <button type="button" onClick={() => setForm(start)}>Edit…</button>;
  const save = async () => {
    const domainId = form.role === "user" && form.domainId !== "" ? form.domainId : null;
    const limit = typedNumber(form.limit);
    const change: UserChange = {};
    if (form.displayName !== start.displayName) change.displayName = form.displayName;
    if (form.role !== start.role) change.role = form.role;
    if (domainId !== user.domainId) change.domainId = domainId;
    if (limit !== user.dailyTokenLimit) change.dailyTokenLimit = limit;
    if (Object.keys(change).length === 0) return setForm(null);
    try {
      await api.updateUser(user.id, change, { role: form.role, domainId });
      setForm(null);
      onDone(`${user.username} was changed.`);
    } catch (failure) {
      setProblem(messageOf(failure));
    }
  };
  return (
    <span className="inline-form" data-edit={user.username}>
      <input aria-label="Display name" value={form.displayName} onChange={(e) => setForm({ ...form, displayName: e.target.value })} />
      <select aria-label="Role" value={form.role} onChange={(e) => setForm({ ...form, role: e.target.value as Role })}>
        {ROLES.map((role) => <option key={role} value={role}>{ROLE_LABELS[role]}</option>)}
      </select>
      {form.role === "user" && (
        <select aria-label="Domain" value={form.domainId} onChange={(e) => setForm({ ...form, domainId: e.target.value })}>
          <option value="">Choose…</option>
          {domains.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
        </select>
      )}
      <input aria-label="Daily token limit" inputMode="numeric" value={form.limit} onChange={(e) => setForm({ ...form, limit: e.target.value })} />
      <button type="button" onClick={() => void save()}>Save</button>
      <button type="button" onClick={() => setForm(null)}>Cancel</button>
      {problem && <span role="alert">{problem}</span>}
    </span>
  );
}

function CreateUser({ api, domains, taken, onCreated }: { api: AdminApi; domains: DomainRow[]; taken: string[]; onCreated(name: string): void }) {
  const blank = { username: "", displayName: "", password: "", level2Password: "", role: "user" as Role, domainId: "", limit: "" };
  const [form, setForm] = useState(blank);
  const [problem, setProblem] = useState<string | null>(null);
  const set = (field: keyof typeof blank) => (event: { target: { value: string } }) => setForm({ ...form, [field]: event.target.value });
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    try {
      await api.createUser(
        {
          username: form.username.trim(),
          displayName: form.displayName,
          password: form.password,
          level2Password: form.level2Password,
          role: form.role,
          domainId: form.role === "user" && form.domainId !== "" ? form.domainId : null,
          dailyTokenLimit: typedNumber(form.limit),
        },
        taken,
      );
      setForm(blank);
      setProblem(null);
      onCreated(form.username.trim());
    } catch (failure) {
      setProblem(messageOf(failure));
    }
  };
  return (
    <form aria-label="New user" onSubmit={(event) => void submit(event)}>
      <h3>New user</h3>
      <label>Username<input name="username" value={form.username} onChange={set("username")} /></label>
      <label>Display name<input name="displayName" value={form.displayName} onChange={set("displayName")} /></label>
      <label>Password<input name="password" type="password" autoComplete="new-password" value={form.password} onChange={set("password")} /></label>
      <label>Level-2 password<input name="level2Password" type="password" autoComplete="new-password" value={form.level2Password} onChange={set("level2Password")} /></label>
      <label>
        Role
        <select name="role" value={form.role} onChange={set("role")}>
          {ROLES.map((role) => <option key={role} value={role}>{ROLE_LABELS[role]}</option>)}
        </select>
      </label>
      {form.role === "user" && (
        <label>
          Domain
          <select name="domainId" value={form.domainId} onChange={set("domainId")}>
            <option value="">Choose…</option>
            {domains.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
          </select>
        </label>
      )}
      <label>Daily token limit (optional)<input name="dailyTokenLimit" inputMode="numeric" value={form.limit} onChange={set("limit")} /></label>
      {problem && <p role="alert">{problem}</p>}
      <button type="submit">Create user</button>
    </form>
  );
}
