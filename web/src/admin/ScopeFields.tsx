interface ScopeFieldsProps<S extends string> {
  /** The scope that stands for everyone, with its label. */
  everyone: { scope: S; label: string };
  scope: S | "domain" | "user";
  scopeId: string;
  domains: readonly { id: string; name: string }[];
  users: readonly { id: string; username: string }[];
  onChange(scope: S | "domain" | "user", scopeId: string): void;
}

/** What a route or budget is for: everyone, one domain, or one user. */
export function ScopeFields<S extends string>({ everyone, scope, scopeId, domains, users, onChange }: ScopeFieldsProps<S>) {
  return (
    <>
      <label>
        For
        <select name="scope" value={scope} onChange={(e) => onChange(e.target.value as S | "domain" | "user", "")}>
          <option value={everyone.scope}>{everyone.label}</option>
          <option value="domain">A domain</option>
          <option value="user">A user</option>
        </select>
      </label>
      {scope === "domain" && (
        <label>
          Domain
          <select name="scopeId" value={scopeId} onChange={(e) => onChange(scope, e.target.value)}>
            <option value="">Choose…</option>
            {domains.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
          </select>
        </label>
      )}
      {scope === "user" && (
        <label>
          User
          <select name="scopeId" value={scopeId} onChange={(e) => onChange(scope, e.target.value)}>
            <option value="">Choose…</option>
            {users.map((u) => <option key={u.id} value={u.id}>{u.username}</option>)}
          </select>
        </label>
      )}
    </>
  );
}
