import { adminFunction, allRead, answerFrom, asCaller, flag, integerOrNull, numberOrNull, object, optionalText, text, uuid, type AdminRequest } from '../shared/admin.js';
import { failure, serve, success } from '../shared/http.js';
import { broadcast, isSuccess, storage } from '../shared/platform.js';

// Company settings that administrators change: domain switches, AI routes, budgets, prices, the exchange rate,
// security, retention and legal holds, notifications and notices, branding and the approved version. The
// procedures hold the rules of each value; here the request is read into their arguments.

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

const texts = (value: unknown) => (Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : undefined);

async function security({ token, body }: AdminRequest): Promise<Response> {
  const args = {
    p_lockout_threshold: integerOrNull(body.lockoutThreshold), p_idle_timeout_min: integerOrNull(body.idleTimeoutMin),
    p_session_max_hours: integerOrNull(body.sessionMaxHours), p_allow_copy: flag(body.allowCopy),
    p_upload_max_mb: integerOrNull(body.uploadMaxMb), p_allowed_types: texts(body.allowedTypes),
    p_admin_approved_pcs_only: flag(body.adminApprovedPcsOnly), p_reason: optionalText(body.reason),
  };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_security', args);
}

async function adminPc({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_device_id: text(body.deviceId), p_allowed: flag(body.allowed), p_reason: optionalText(body.reason) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_admin_pc', args);
}

async function retention({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_log_days: integerOrNull(body.logRetentionDays), p_answer_days: integerOrNull(body.answerRetentionDays), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_retention', args);
}

async function addHold({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_filter: object(body.filter), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_add_legal_hold', args, record);
}

async function releaseHold({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_hold_id: uuid(body.holdId), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_release_legal_hold', args);
}

async function notificationRule({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_type: text(body.type), p_enabled: flag(body.enabled) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_set_notification_rule', args);
}

async function addNotice({ token, body }: AdminRequest): Promise<Response> {
  const expires = optionalText(body.expiresAt);
  const args = {
    p_title: text(body.title), p_body: text(body.body), p_domain_id: optionalText(body.domainId),
    p_expires_at: expires === null || (expires !== undefined && !Number.isNaN(Date.parse(expires))) ? expires : undefined,
  };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_add_notice', args, () => ({}));
}

async function endNotice({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_notice_id: uuid(body.noticeId), p_reason: optionalText(body.reason) };
  if (!allRead(...Object.values(args))) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_end_notice', args);
}

// A new logo version and a signed upload into the public "branding" bucket at its path; the logo only shows
// once "applyBranding" names that version.
async function prepareLogo({ token }: AdminRequest): Promise<Response> {
  const prepared = await asCaller(token, 'admin_prepare_logo', {});
  if (!prepared.ok) return prepared.response;
  const { logoVersion, backendUrl } = prepared.body as { logoVersion: number; backendUrl: string | null };
  const path = `logo-v${logoVersion}.png`;
  const signed = await storage('POST', `object/upload/sign/branding/${path}`, {});
  const answer = signed.body as { url?: unknown; token?: unknown } | null;
  if (!isSuccess(signed) || typeof answer?.url !== 'string' || typeof answer.token !== 'string') return failure('INTERNAL');
  return success({ logoVersion, path, signedUploadUrl: `${backendUrl ?? ''}/storage/v1${answer.url}`, signedUploadToken: answer.token });
}

// Every signed-in client listens on "tenant:branding" and reads the branding again when it hears this.
const announceBranding = () => broadcast('tenant:branding', 'branding_changed', {});

async function applyBranding({ token, body }: AdminRequest): Promise<Response> {
  const args = { p_app_display_name: text(body.appDisplayName), p_company_name: text(body.companyName), p_logo_version: integerOrNull(body.logoVersion) };
  if (!allRead(...Object.values(args)) || args.p_logo_version === null) return failure('BAD_REQUEST');
  const applied = await asCaller(token, 'admin_apply_branding', args);
  if (!applied.ok) return applied.response;
  await announceBranding();
  return success(record(applied.body));
}

async function revertBranding({ token, body }: AdminRequest): Promise<Response> {
  if (typeof body.reason !== 'string') return failure('BAD_REQUEST');
  const reverted = await asCaller(token, 'admin_revert_branding', { p_reason: body.reason });
  if (!reverted.ok) return reverted.response;
  await announceBranding();
  return success({});
}

async function approveVersion({ token, body }: AdminRequest): Promise<Response> {
  if (typeof body.version !== 'string') return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_approve_version', { p_version: body.version });
}

Deno.serve(serve(adminFunction({
  setDomainEnabled: domainEnabled,
  setRoute: route,
  deleteRoute: deletion('admin_delete_route', 'routeId', 'p_route_id'),
  setBudget: budget,
  deleteBudget: deletion('admin_delete_budget', 'budgetId', 'p_budget_id'),
  setPrice: price,
  setUsdInrRate: usdInrRate,
  setRetention: retention,
  addLegalHold: addHold,
  releaseLegalHold: releaseHold,
  setSecurity: security,
  setAdminPc: adminPc,
  setNotificationRule: notificationRule,
  prepareLogoUpload: prepareLogo,
  applyBranding,
  revertBranding,
  addNotice,
  endNotice,
  approveVersion,
})));
