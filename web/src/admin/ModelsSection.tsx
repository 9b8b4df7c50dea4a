import { useCallback, useState, type FormEvent } from "react";
import type { ServerClient } from "../server/server-client";
import type { AdminApi, AdminUser, ProviderRow } from "./admin-api";
import { readDomains, readPrices, readProviders, readRoutes, type DomainRow } from "./admin-reads";
import { ReasonDialog } from "./ReasonDialog";
import { ScopeFields } from "./ScopeFields";
import { PROVIDERS, TIERS, typedNumber, type ProviderKind, type RouteRequest } from "./rules";
import { useAction } from "./use-action";
import { useLoad } from "./use-load";

const PROVIDER_LABELS: Record<ProviderKind, string> = {
  anthropic: "Anthropic",
  openai: "OpenAI",
  google: "Google",
  azure_openai: "Azure OpenAI",
};
const STATUS_LABELS: Record<ProviderRow["status"], string> = { untested: "Not tested", active: "Working", error: "Failing", revoked: "Revoked" };
const providerLabel = (kind: string) => PROVIDER_LABELS[kind as ProviderKind] ?? kind;

/** The company's AI providers with their keys, the routes that pick a model, and the price list. */
export function ModelsSection({ server, api }: { server: ServerClient; api: AdminApi }) {
  const providers = useLoad(useCallback(() => readProviders(server), [server]));
  const routes = useLoad(useCallback(() => readRoutes(server), [server]));
  const prices = useLoad(useCallback(() => readPrices(server), [server]));
  const domains = useLoad(useCallback(() => readDomains(server), [server]));
  const users = useLoad(useCallback(() => api.listUsers(), [api]));
  const [revoking, setRevoking] = useState<ProviderRow | null>(null);
  const [deletingRoute, setDeletingRoute] = useState<string | null>(null);
  const reloadAll = () => {
    providers.reload();
    routes.reload();
    prices.reload();
  };
  const { status, setStatus, act } = useAction(reloadAll);
  const usable = (providers.value ?? []).filter((p) => p.status !== "revoked");
  const nameOf = (id: string | null) => (providers.value ?? []).find((p) => p.id === id)?.label ?? "—";

  return (
    <section data-section="models" aria-label="AI Models & API Keys">
      {status && <p role="status">{status}</p>}
      {[providers.error, routes.error, prices.error].filter(Boolean).map((error) => <p role="alert" key={error}>{error}</p>)}
      <h3>Providers and keys</h3>
      <table>
        <thead>
          <tr><th>Label</th><th>Provider</th><th>Key</th><th>State</th><th>Actions</th></tr>
        </thead>
        <tbody>
          {(providers.value ?? []).map((p) => (
            <tr key={p.id} data-provider={p.label}>
              <td>{p.label}</td>
              <td>{providerLabel(p.provider)}</td>
              <td>…{p.key_last4}</td>
              <td>{STATUS_LABELS[p.status]}{p.last_message ? ` — ${p.last_message}` : ""}</td>
              <td>
                {p.status !== "revoked" && (
                  <>
                    <button type="button" onClick={() => void act(async () => (await api.testKey(p.id)).message)}>Test key</button>
                    <ReplaceKey onReplace={(key) => act(async () => (await api.replaceKey(p.id, key), `The key of ${p.label} was replaced.`))} />
                    <button type="button" onClick={() => void act(async () => {
                      const { routesSet, missingTiers } = await api.applyTierDefaults(p.id);
                      return `${routesSet} domain routes set.${missingTiers.length ? ` No priced model for: ${missingTiers.join(", ")}.` : ""}`;
                    })}>Use for every domain by tier</button>
                    <button type="button" onClick={() => setRevoking(p)}>Revoke</button>
                  </>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <AddProvider onAdd={(provider) => act(async () => (await api.addProvider(provider), `${provider.label.trim()} was added.`))} />

      <h3>Routes</h3>
      <ul className="route-list">
        {(routes.value ?? []).map((route) => (
          <li key={route.id} data-route={route.scope_id ?? route.scope}>
            {route.scope === "default" ? "Default" : route.scope === "domain" ? `Domain ${route.scope_id}` : `User ${(users.value ?? []).find((u) => u.id === route.scope_id)?.username ?? route.scope_id}`}: {nameOf(route.provider_id)} {route.model}
            {route.classifier_model ? ` (classifier ${route.classifier_model})` : ""}
            <button type="button" onClick={() => setDeletingRoute(route.id)}>Remove</button>
          </li>
        ))}
      </ul>
      <RouteForm providers={usable} domains={domains.value ?? []} users={users.value ?? []}
        onSave={(route) => act(async () => (await api.setRoute(route), "The route was saved."))} />

      <h3>Prices (USD per million tokens)</h3>
      <table>
        <thead>
          <tr><th>Model</th><th>Provider</th><th>Tier</th><th>Input</th><th>Cached input</th><th>Output</th></tr>
        </thead>
        <tbody>
          {(prices.value ?? []).map((price) => (
            <tr key={price.id}>
              <td>{price.display_name}{price.model_id ? ` (${price.model_id})` : ""}{price.classifier ? ", classifier" : ""}</td>
              <td>{providerLabel(price.provider)}</td>
              <td>{price.tier}</td>
              <td>{price.input_per_mtok ?? "—"}</td>
              <td>{price.cached_input_per_mtok ?? "—"}</td>
              <td>{price.output_per_mtok ?? "—"}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <PriceForm onSave={(price) => act(async () => (await api.setPrice(price), "The price was saved."))} />

      {revoking && (
        <ReasonDialog title={`Revoke the key of ${revoking.label}?`} confirmLabel="Revoke" minLength={1}
          onConfirm={async (reason) => {
            await api.revokeKey(revoking.id, reason);
            setStatus(`The key of ${revoking.label} was revoked.`);
            reloadAll();
          }}
          onClose={() => setRevoking(null)} />
      )}
      {deletingRoute && (
        <ReasonDialog title="Remove this route?" confirmLabel="Remove"
          onConfirm={async (reason) => {
            await api.deleteRoute(deletingRoute, reason);
            setStatus("The route was removed.");
            reloadAll();
          }}
          onClose={() => setDeletingRoute(null)} />
      )}
    </section>
  );
}

function ReplaceKey({ onReplace }: { onReplace(key: string): Promise<boolean> }) {
  const [key, setKey] = useState<string | null>(null);
  if (key === null) return <button type="button" onClick={() => setKey("")}>Replace key</button>;
  return (
    <span className="inline-form">
      <input type="password" aria-label="New API key" autoComplete="off" value={key} onChange={(e) => setKey(e.target.value)} />
      <button type="button" onClick={() => void onReplace(key).then((done) => done && setKey(null))}>Save key</button>
    </span>
  );
}

function AddProvider({ onAdd }: { onAdd(provider: { provider: ProviderKind; label: string; apiKey: string; baseUrl: string | null }): Promise<boolean> }) {
  const blank = { provider: "anthropic" as ProviderKind, label: "", apiKey: "", baseUrl: "" };
  const [form, setForm] = useState(blank);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const baseUrl = form.provider === "azure_openai" ? form.baseUrl.trim() : null;
    void onAdd({ provider: form.provider, label: form.label, apiKey: form.apiKey, baseUrl }).then((done) => done && setForm(blank));
  };
  return (
    <form aria-label="Add a provider key" onSubmit={submit}>
      <label>Provider
        <select name="provider" value={form.provider} onChange={(e) => setForm({ ...form, provider: e.target.value as ProviderKind })}>
          {PROVIDERS.map((p) => <option key={p} value={p}>{PROVIDER_LABELS[p]}</option>)}
        </select>
      </label>
      <label>Label<input name="label" value={form.label} onChange={(e) => setForm({ ...form, label: e.target.value })} /></label>
      <label>API key<input name="apiKey" type="password" autoComplete="off" value={form.apiKey} onChange={(e) => setForm({ ...form, apiKey: e.target.value })} /></label>
      {form.provider === "azure_openai" && (
        <label>Resource address<input name="baseUrl" placeholder="https://name.openai.azure.com" value={form.baseUrl} onChange={(e) => setForm({ ...form, baseUrl: e.target.value })} /></label>
      )}
      <button type="submit">Add key</button>
    </form>
  );
}

function RouteForm({ providers, domains, users, onSave }: { providers: ProviderRow[]; domains: DomainRow[]; users: AdminUser[]; onSave(route: RouteRequest): Promise<boolean> }) {
  const [form, setForm] = useState({ scope: "default" as RouteRequest["scope"], scopeId: "", providerId: "", model: "", classifierProviderId: "", classifierModel: "", maxOutputTokens: "", temperature: "" });
  const set = (field: keyof typeof form) => (e: { target: { value: string } }) => setForm({ ...form, [field]: e.target.value });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onSave({
      scope: form.scope,
      scopeId: form.scope === "default" ? null : form.scopeId.trim() || null,
      providerId: form.providerId,
      model: form.model.trim(),
      classifierProviderId: form.classifierProviderId || null,
      classifierModel: form.classifierModel.trim() || null,
      maxOutputTokens: typedNumber(form.maxOutputTokens),
      temperature: typedNumber(form.temperature),
    });
  };
  return (
    <form aria-label="Set a route" onSubmit={submit}>
      <ScopeFields everyone={{ scope: "default", label: "Everyone (default)" }} scope={form.scope} scopeId={form.scopeId} domains={domains} users={users}
        onChange={(scope, scopeId) => setForm({ ...form, scope, scopeId })} />
      <label>Provider
        <select name="providerId" value={form.providerId} onChange={set("providerId")}>
          <option value="">Choose…</option>
          {providers.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
        </select>
      </label>
      <label>Model<input name="model" value={form.model} onChange={set("model")} /></label>
      <label>Classifier provider (optional)
        <select name="classifierProviderId" value={form.classifierProviderId} onChange={set("classifierProviderId")}>
          <option value="">None</option>
          {providers.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
        </select>
      </label>
      <label>Classifier model (optional)<input name="classifierModel" value={form.classifierModel} onChange={set("classifierModel")} /></label>
      <label>Output limit in tokens (optional)<input name="maxOutputTokens" inputMode="numeric" value={form.maxOutputTokens} onChange={set("maxOutputTokens")} /></label>
      <label>Temperature (optional)<input name="temperature" inputMode="decimal" value={form.temperature} onChange={set("temperature")} /></label>
      <button type="submit">Save route</button>
    </form>
  );
}

function PriceForm({ onSave }: { onSave(price: Parameters<AdminApi["setPrice"]>[0]): Promise<boolean> }) {
  const [form, setForm] = useState({ provider: "anthropic" as ProviderKind, modelId: "", displayName: "", tier: "standard" as (typeof TIERS)[number], classifier: false, input: "", cached: "", output: "" });
  const set = (field: keyof typeof form) => (e: { target: { value: string } }) => setForm({ ...form, [field]: e.target.value });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onSave({
      provider: form.provider,
      modelId: form.modelId.trim() || null,
      displayName: form.displayName.trim(),
      tier: form.tier,
      classifier: form.classifier,
      inputPerMtok: typedNumber(form.input),
      cachedInputPerMtok: typedNumber(form.cached),
      outputPerMtok: typedNumber(form.output),
    });
  };
  return (
    <form aria-label="Add a price" onSubmit={submit}>
      <label>Provider
        <select name="provider" value={form.provider} onChange={set("provider")}>
          {PROVIDERS.map((p) => <option key={p} value={p}>{PROVIDER_LABELS[p]}</option>)}
        </select>
      </label>
      <label>Model id<input name="modelId" value={form.modelId} onChange={set("modelId")} /></label>
      <label>Display name<input name="displayName" value={form.displayName} onChange={set("displayName")} /></label>
      <label>Tier
        <select name="tier" value={form.tier} onChange={set("tier")}>
          {TIERS.map((t) => <option key={t} value={t}>{t}</option>)}
        </select>
      </label>
      <label><input type="checkbox" checked={form.classifier} onChange={(e) => setForm({ ...form, classifier: e.target.checked })} />Classifier model</label>
      <label>Input<input name="input" inputMode="decimal" value={form.input} onChange={set("input")} /></label>
      <label>Cached input<input name="cached" inputMode="decimal" value={form.cached} onChange={set("cached")} /></label>
      <label>Output<input name="output" inputMode="decimal" value={form.output} onChange={set("output")} /></label>
      <button type="submit">Save price</button>
    </form>
  );
}
