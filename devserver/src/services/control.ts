import { createHash, randomBytes } from 'node:crypto';
import type { Database } from '../platform/database.js';
import { quoteIdentifier } from '../platform/database.js';
import { isObject } from '../http/body.js';
import { configureServer } from '../project.js';
import { err, ok, type Result } from '../result.js';
import type { AuthService } from './auth.js';
import type { ProjectKeys } from './keys.js';
import { authEmail, isPassword, USERNAME } from '../../../resources/server/src/shared/accounts.js';
import { connectionCode } from '../../../resources/server/src/shared/connection-code.js';

// What tests and developers set up directly on the stand-in, bypassing the administration functions.
const BRANDING_COLUMNS: Record<string, string> = {
  companyName: 'company_name', appDisplayName: 'app_display_name', logoVersion: 'logo_version', approvedVersion: 'approved_version',
};
const FIXED_SETTINGS = new Set(['id', 'updated_at']);
const TOTP_SECRET = /^[A-Z2-7]{16,64}$/;

export interface ControlContext {
  db: Database;
  auth: AuthService;
  keys: ProjectKeys;
  backendUrl: string;
  internalUrl: string;
  serverVersion: string;
}

export class ControlService {
  constructor(private readonly c: ControlContext) {}

  info() {
    return { backendUrl: this.c.backendUrl, publishableKey: this.c.keys.publishableKey, secretKey: this.c.keys.secretKey };
  }

  async createUser(fields: unknown): Promise<Result<{ userId: string }>> {
    if (!isObject(fields) || typeof fields.username !== 'string' || !USERNAME.test(fields.username)) return err('username has the wrong form');
    const role = fields.role ?? 'user';
    const domainId = fields.domainId ?? (role === 'user' ? 'ADM' : null);
    if (!isPassword(fields.password)) return err('password must be 10 to 72 characters with a letter and a digit');
    if (fields.totpSecret !== undefined && (typeof fields.totpSecret !== 'string' || !TOTP_SECRET.test(fields.totpSecret))) {
      return err('totpSecret must be a base32 key of 16 to 64 characters');
    }
    // The auth service keeps the password derived with the server key, as the administration functions set it.
    const created = await this.c.auth.adminCreateUser({
      email: authEmail(fields.username), password: `${randomBytes(32).toString('base64url')}0a`, email_confirm: true,
    });
    if (!created.ok) return err(`${created.error.code}: ${created.error.message}`);
    const userId = created.value.id as string;
    const derived = (await this.c.db.query<{ password: string }>(
      'select public.svc_platform_password($1, $2) as password', [userId, fields.password])).rows[0].password;
    const updated = await this.c.auth.adminUpdateUser(userId, { password: derived });
    if (!updated.ok) {
      await this.c.auth.adminDeleteUser(userId);
      return err(`${updated.error.code}: ${updated.error.message}`);
    }
    const saved = await this.c.db.transaction(async (client) => {
      await client.query(
        `insert into public.profiles (id, username, display_name, role, domain_id, disabled_at, locked_at, notice_accepted_at)
         values ($1, $2, $3, $4, $5, case when $6 then now() end, case when $7 then now() end, case when $8 then now() end)`,
        [userId, fields.username, fields.displayName ?? fields.username, role, domainId, fields.disabled === true,
          fields.locked === true, fields.noticeAccepted === true]);
      if (typeof fields.level2Password === 'string') {
        await client.query(`insert into private.level2_passwords (user_id, password_hash)
                            values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)))`, [userId, fields.level2Password]);
      }
      // An authenticator the user already set up: a verified factor with this key.
      if (typeof fields.totpSecret === 'string') {
        await client.query(`insert into auth.mfa_factors (user_id, friendly_name, secret, status) values ($1, 'authenticator', $2, 'verified')`,
          [userId, fields.totpSecret]);
      }
      return ok(null);
    }).catch((error: Error) => err(error.message));
    if (!saved.ok) {
      await this.c.auth.adminDeleteUser(userId);
      return saved;
    }
    return ok({ userId });
  }

  async createDevice(fields: unknown): Promise<Result<{ deviceId: string }>> {
    if (!isObject(fields) || typeof fields.publicKey !== 'string' || !/^[A-Za-z0-9_-]{43}$/.test(fields.publicKey)) {
      return err('publicKey must be base64url of 32 bytes');
    }
    const deviceId = createHash('sha256').update(Buffer.from(fields.publicKey, 'base64url')).digest('hex').slice(0, 32);
    await this.c.db.query(
      `insert into public.devices (device_id, public_key, device_name, os_version, app_version, admin_allowed, released_at)
       values ($1, $2, $3, 'Debian GNU/Linux 12', '1.1.0', $4, case when $5 then now() end)`,
      [deviceId, fields.publicKey, typeof fields.deviceName === 'string' ? fields.deviceName : 'Test PC',
        fields.adminAllowed === true, fields.released === true]);
    return ok({ deviceId });
  }

  async issueConnectionCode(): Promise<{ code: string }> {
    const secret = randomBytes(32).toString('base64url');
    await this.c.db.query('insert into private.connection_secrets (secret) values ($1)', [secret]);
    return { code: connectionCode(this.c.backendUrl, this.c.keys.publishableKey, secret) };
  }

  // Recovery codes of a user, kept as the administration functions keep them.
  async addRecoveryCodes(fields: unknown): Promise<Result<{ added: number }>> {
    const codes = isObject(fields) && Array.isArray(fields.codes) ? fields.codes : null;
    if (!isObject(fields) || typeof fields.username !== 'string' || !codes?.every((c) => typeof c === 'string' && c !== '')) {
      return err('username and codes (texts) are required');
    }
    const added = await this.c.db.query(
      `insert into private.recovery_codes (user_id, code_sha256)
       select p.id, private.recovery_code_sha256(c) from public.profiles p, unnest($2::text[]) c where p.username = $1`,
      [fields.username, codes]);
    return added.rowCount ? ok({ added: added.rowCount }) : err(`no user ${fields.username}`);
  }

  async setup(fields: unknown): Promise<Result<null>> {
    if (!isObject(fields) || typeof fields.setupSecret !== 'string' || fields.setupSecret === '') return err('setupSecret is required');
    const setupSecret = fields.setupSecret;
    return configureServer(this.c.db, {
      backendUrl: this.c.backendUrl, functionsUrl: this.c.internalUrl, setupSecret, serverVersion: this.c.serverVersion,
    }).then(() => ok(null), (error: Error) => err(error.message));
  }

  setBranding(fields: unknown): Promise<Result<null>> {
    if (!isObject(fields)) return Promise.resolve(err('a JSON object is required'));
    const unknown = Object.keys(fields).find((k) => !(k in BRANDING_COLUMNS));
    if (unknown !== undefined) return Promise.resolve(err(`unknown branding field ${unknown}`));
    return this.updateRow('branding', Object.fromEntries(Object.entries(fields).map(([k, v]) => [BRANDING_COLUMNS[k], v])));
  }

  async setSettings(fields: unknown): Promise<Result<null>> {
    if (!isObject(fields)) return err('a JSON object is required');
    const columns = new Set((await this.c.db.query<{ column_name: string }>(
      `select column_name from information_schema.columns where table_schema = 'public' and table_name = 'tenant_settings'`))
      .rows.map((r) => r.column_name).filter((name) => !FIXED_SETTINGS.has(name)));
    const unknown = Object.keys(fields).find((k) => !columns.has(k));
    if (unknown !== undefined) return err(`unknown setting ${unknown}`);
    return this.updateRow('tenant_settings', fields);
  }

  // An AI provider with its key and a route to one of its models, as the administration functions will set them.
  async addAiRoute(fields: unknown): Promise<Result<{ providerId: string; routeId: string }>> {
    if (!isObject(fields) || typeof fields.provider !== 'string' || typeof fields.model !== 'string' || typeof fields.apiKey !== 'string') {
      return err('provider, model and apiKey are required');
    }
    const scope = fields.scope ?? 'default';
    return this.c.db.transaction(async (client) => {
      const provider = (await client.query<{ id: string }>(
        `insert into public.ai_providers (provider, label, base_url, key_last4, status) values ($1, $1, $2, right($3, 4), 'active')
         returning id`, [fields.provider, fields.baseUrl ?? null, fields.apiKey])).rows[0].id;
      await client.query('insert into private.provider_keys (provider_id, api_key) values ($1, $2)', [provider, fields.apiKey]);
      const classifier = typeof fields.classifierModel === 'string';
      const route = (await client.query<{ id: string }>(
        `insert into public.ai_routes (scope, scope_id, provider_id, model, classifier_provider_id, classifier_model, max_output_tokens)
         values ($1, $2, $3, $4, $5, $6, $7)
         on conflict (scope, coalesce(scope_id, '')) do update set provider_id = excluded.provider_id, model = excluded.model,
           classifier_provider_id = excluded.classifier_provider_id, classifier_model = excluded.classifier_model,
           max_output_tokens = excluded.max_output_tokens
         returning id`,
        [scope, fields.scopeId ?? null, provider, fields.model, classifier ? provider : null, classifier ? fields.classifierModel : null,
          fields.maxOutputTokens ?? null])).rows[0].id;
      return ok({ providerId: provider, routeId: route });
    }).catch((error: Error) => err(error.message));
  }

  // Sets columns of a one-row table; the column names were checked by the caller.
  private async updateRow(table: 'branding' | 'tenant_settings', values: Record<string, unknown>): Promise<Result<null>> {
    const entries = Object.entries(values);
    if (entries.length === 0) return ok(null);
    const assignments = entries.map(([column], i) => `${quoteIdentifier(column)} = $${i + 1}`).join(', ');
    return this.c.db.query(`update public.${table} set ${assignments}, updated_at = now()`, entries.map(([, v]) => v))
      .then(() => ok(null), (error: Error) => err(error.message));
  }
}
