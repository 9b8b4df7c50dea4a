import { useCallback, useMemo, useState, type FormEvent } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminApi, AdminUser } from "./admin-api";
import { readBudgets, readDomains, readUsage, readUsdInrRate, type BudgetRow, type DomainRow } from "./admin-reads";
import { ReasonDialog } from "./ReasonDialog";
import { ScopeFields } from "./ScopeFields";
import { ALERT_STEPS, typedNumber, type BudgetRequest } from "./rules";
import { formatInr, periodStart, summarise, type UsageGrouping, type UsagePeriod } from "./usage";
import { useAction } from "./use-action";
import { useLoad } from "./use-load";

const LIMIT_ACTIONS = { block: "Block new questions", notify: "Notify only" } as const;
const PERIODS: Record<UsagePeriod, string> = { today: "Today", month: "This month" };
const GROUPINGS: Record<UsageGrouping, string> = { domain: "Per domain", user: "Per user", model: "Per model" };

/** Budgets of the company, its domains and users, and the tokens and costs used today or this month. */
export function BudgetsSection({ server, api, now = () => new Date() }: { server: ServerClient; api: AdminApi; now?: () => Date }) {
  const budgets = useLoad(useCallback(() => readBudgets(server), [server]));
  const domains = useLoad(useCallback(() => readDomains(server), [server]));
  const users = useLoad(useCallback(() => api.listUsers(), [api]));
  const rate = useLoad(useCallback(() => readUsdInrRate(server), [server]));
  const usage = useLoad(useCallback(() => readUsage(server, periodStart("month", now())), [server, now]));
  const [period, setPeriod] = useState<UsagePeriod>("today");
  const [grouping, setGrouping] = useState<UsageGrouping>("domain");
  const [resetting, setResetting] = useState<BudgetRow | null>(null);
  const domainName = (id: string | null) => domains.value?.find((d) => d.id === id)?.name ?? id ?? "";
  const userName = (id: string | null) => users.value?.find((u) => u.id === id)?.username ?? id ?? "";
  const scopeName = (budget: Pick<BudgetRow, "scope" | "scope_id">) =>
    budget.scope === "client" ? "the whole company" : budget.scope === "domain" ? domainName(budget.scope_id) : userName(budget.scope_id);
  const { status, setStatus, act } = useAction(() => {
    budgets.reload();
    rate.reload();
  });
  const lines = useMemo(
    () => (usage.value && rate.value !== null ? summarise(usage.value, period, grouping, rate.value, now()) : []),
    [usage.value, rate.value, period, grouping, now],
  );

  return (
    <section data-section="budgets" aria-label="Token Limits & Budgets">
      {status && <p role="status">{status}</p>}
      {[budgets.error, usage.error, rate.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      <h3>Usage</h3>
      <div role="group" aria-label="Period">
        {(Object.keys(PERIODS) as UsagePeriod[]).map((p) => (
          <button key={p} type="button" aria-pressed={period === p} onClick={() => setPeriod(p)}>{PERIODS[p]}</button>
        ))}
      </div>
      <div role="group" aria-label="Grouping">
        {(Object.keys(GROUPINGS) as UsageGrouping[]).map((g) => (
          <button key={g} type="button" aria-pressed={grouping === g} onClick={() => setGrouping(g)}>{GROUPINGS[g]}</button>
        ))}
      </div>
      <table data-table="usage">
        <thead><tr><th>{GROUPINGS[grouping].replace("Per ", "")}</th><th>Questions</th><th>Tokens</th><th>Cost</th></tr></thead>
        <tbody>
          {lines.map((line) => (
            <tr key={line.key}>
              <td>{grouping === "domain" ? domainName(line.key) || line.key : grouping === "user" ? userName(line.key) : line.key}</td>
              <td>{line.prompts.toLocaleString("en-IN")}</td>
              <td>{line.tokens.toLocaleString("en-IN")}</td>
              <td>{formatInr(line.costInr)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {lines.length === 0 && usage.value && <p>No use in this period.</p>}

      <h3>Budgets</h3>
      <ul className="budget-list">
        {(budgets.value ?? []).map((budget) => (
          <li key={budget.id} data-budget={budget.scope_id ?? budget.scope}>
            {scopeName(budget)}: {budget.daily_tokens ? `${Number(budget.daily_tokens).toLocaleString("en-IN")} tokens a day` : "no daily limit"}
            {budget.user_daily_tokens ? `, ${Number(budget.user_daily_tokens).toLocaleString("en-IN")} per user` : ""}
            {budget.monthly_cost_limit !== null ? `, ${budget.monthly_cost_limit} ${budget.currency} a month` : ""}
            {`, ${LIMIT_ACTIONS[budget.limit_action as keyof typeof LIMIT_ACTIONS] ?? budget.limit_action}`}
            <button type="button" onClick={() => setResetting(budget)}>Reset</button>
          </li>
        ))}
      </ul>
      <BudgetForm domains={domains.value ?? []} users={users.value ?? []}
        onSave={(budget) => act(async () => (await api.setBudget(budget), "The budget was saved."))} />
      <RateForm current={rate.value} onSave={(value) => act(async () => (await api.setUsdInrRate(value), "The exchange rate was saved."))} />
      {resetting && (
        <ReasonDialog title={`Reset the limits of ${scopeName(resetting)}?`} confirmLabel="Reset"
          onConfirm={async (reason) => {
            await api.deleteBudget(resetting.id, reason);
            setStatus("The limits were reset.");
            budgets.reload();
          }}
          onClose={() => setResetting(null)} />
      )}
    </section>
  );
}

function BudgetForm({ domains, users, onSave }: { domains: DomainRow[]; users: AdminUser[]; onSave(budget: BudgetRequest): Promise<boolean> }) {
  const [form, setForm] = useState({ scope: "client" as BudgetRequest["scope"], scopeId: "", daily: "", perUser: "", monthly: "", currency: "INR" as BudgetRequest["currency"], alerts: [80, 100] as number[], limitAction: "block" as BudgetRequest["limitAction"] });
  const set = (field: keyof typeof form) => (e: { target: { value: string } }) => setForm({ ...form, [field]: e.target.value });
  const toggle = (pct: number) =>
    setForm({ ...form, alerts: form.alerts.includes(pct) ? form.alerts.filter((p) => p !== pct) : [...form.alerts, pct].sort((a, b) => a - b) });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onSave({
      scope: form.scope,
      scopeId: form.scope === "client" ? null : form.scopeId.trim() || null,
      dailyTokens: typedNumber(form.daily),
      userDailyTokens: form.scope === "domain" ? typedNumber(form.perUser) : null,
      monthlyCostLimit: typedNumber(form.monthly),
      currency: form.currency,
      alertPcts: form.alerts,
      limitAction: form.limitAction,
    });
  };
  return (
    <form aria-label="Set a budget" onSubmit={submit}>
      <ScopeFields everyone={{ scope: "client", label: "The whole company" }} scope={form.scope} scopeId={form.scopeId} domains={domains} users={users}
        onChange={(scope, scopeId) => setForm({ ...form, scope, scopeId })} />
      <label>Tokens a day (optional)<input name="dailyTokens" inputMode="numeric" value={form.daily} onChange={set("daily")} /></label>
      {form.scope === "domain" && <label>Tokens a day per user (optional)<input name="userDailyTokens" inputMode="numeric" value={form.perUser} onChange={set("perUser")} /></label>}
      <label>Monthly cost limit (optional)<input name="monthlyCostLimit" inputMode="decimal" value={form.monthly} onChange={set("monthly")} /></label>
      <label>Currency
        <select name="currency" value={form.currency} onChange={set("currency")}>
          <option value="INR">INR</option>
          <option value="USD">USD</option>
        </select>
      </label>
      <fieldset>
        <legend>Alert at</legend>
        {ALERT_STEPS.map((pct) => (
          <label key={pct}><input type="checkbox" checked={form.alerts.includes(pct)} onChange={() => toggle(pct)} />{pct}%</label>
        ))}
      </fieldset>
      <label>When the limit is reached
        <select name="limitAction" value={form.limitAction} onChange={set("limitAction")}>
          <option value="block">{LIMIT_ACTIONS.block}</option>
          <option value="notify">{LIMIT_ACTIONS.notify}</option>
        </select>
      </label>
      <button type="submit">Save budget</button>
    </form>
  );
}

function RateForm({ current, onSave }: { current: number | null; onSave(rate: number | null): Promise<boolean> }) {
  const [rate, setRate] = useState("");
  return (
    <form aria-label="USD-INR rate" onSubmit={(event) => {
      event.preventDefault();
      void onSave(typedNumber(rate)).then((done) => done && setRate(""));
    }}>
      <label>
        Rupees per US dollar{current !== null ? ` (now ${current})` : ""}
        <input name="rate" inputMode="decimal" value={rate} onChange={(e) => setRate(e.target.value)} />
      </label>
      <button type="submit">Save rate</button>
    </form>
  );
}
