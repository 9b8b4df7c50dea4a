import { adminFunction, allRead, answerFrom, flag, integerOrNull, numberOrNull, optionalText, text, uuid, type AdminRequest } from '../shared/admin.js';
import { failure, serve } from '../shared/http.js';

// Company settings that administrators change: domain switches, AI routes, budgets, prices and the exchange
// rate. The procedures hold the rules of each value; here the request is read into their arguments.

const record = (answer: unknown) => answer as Record<string, unknown>;

async function domainEnabled({ token, body }: AdminRequest): Promise<Response> {
  const domainId = text(body.domainId);
  const enabled = flag(body.enabled);
  const reason = optionalText(body.reason);
  if (!allRead(domainId, enabled, reason)) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_domain_enabled', { p_domain_id: domainId, p_enabled: enabled, p_reason: reason });
}

async function route({ token, body }: AdminRequest): Promise<Response> {
  const args = {
    p_scope: text(body.scope), p_scope_id: optionalText(body.scopeId), p_provider_id: uuid(body.providerId),
    p_model: text(body.model),
    p_classifier_provider_id: body.classifierProviderId === null || body.classifierProviderId === undefined ? null : uuid(body.classifierProviderId),
    p_classifier_model: optionalText(body.classifierModel), p_max_output_tokens: integerOrNull(body.maxOutputTokens),
    p_temperature: numberOrNull(body.temperature),
  };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_route', args, record);
}

async function budget({ token, body }: AdminRequest): Promise<Response> {
  const pcts = Array.isArray(body.alertPcts) && body.alertPcts.every((p) => Number.isSafeInteger(p)) ? body.alertPcts : undefined;
  const args = {
    p_scope: text(body.scope), p_scope_id: optionalText(body.scopeId), p_daily_tokens: integerOrNull(body.dailyTokens),
    p_user_daily_tokens: integerOrNull(body.userDailyTokens), p_monthly_cost_limit: numberOrNull(body.monthlyCostLimit),
    p_currency: text(body.currency), p_alert_pcts: pcts, p_limit_action: text(body.limitAction),
  };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_budget', args, record);
}

async function price({ token, body }: AdminRequest): Promise<Response> {
  const args = {
    p_id: body.id === undefined || body.id === null ? null : uuid(body.id), p_provider: text(body.provider),
    p_model_id: optionalText(body.modelId), p_display_name: text(body.displayName), p_tier: text(body.tier),
    p_classifier: flag(body.classifier), p_input: numberOrNull(body.inputPerMtok),
    p_cached_input: numberOrNull(body.cachedInputPerMtok), p_output: numberOrNull(body.outputPerMtok),
  };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_price', args, record);
}

function deletion(procedure: string, idField: 'routeId' | 'budgetId', argument: string) {
  return async ({ token, body }: AdminRequest): Promise<Response> => {
    const id = uuid(body[idField]);
    if (!id || typeof body.reason !== 'string') return failure('BAD_REQUEST');
    return answerFrom(token, procedure, { [argument]: id, p_reason: body.reason });
  };
}

async function usdInrRate({ token, body }: AdminRequest): Promise<Response> {
  if (typeof body.rate !== 'number' || !Number.isFinite(body.rate)) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_usd_inr_rate', { p_rate: body.rate });
}

Deno.serve(serve(adminFunction({
  setDomainEnabled: domainEnabled,
  setRoute: route,
  deleteRoute: deletion('admin_delete_route', 'routeId', 'p_route_id'),
  setBudget: budget,
  deleteBudget: deletion('admin_delete_budget', 'budgetId', 'p_budget_id'),
  setPrice: price,
  setUsdInrRate: usdInrRate,
})));
