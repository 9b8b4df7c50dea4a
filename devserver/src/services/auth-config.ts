import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';

// A project's auth configuration as the Management API reads and writes it, starting from the values a new
// project has, and the public part of it that the auth service's settings endpoint shows.
type Value = boolean | number | string | null;

const DEFAULTS: Record<string, Value> = {
  site_url: 'http://localhost:3000',
  disable_signup: false,
  external_email_enabled: true,
  external_phone_enabled: false,
  external_anonymous_users_enabled: false,
  mailer_autoconfirm: false,
  sms_autoconfirm: false,
  jwt_exp: 3600,
  password_min_length: 6,
  password_required_characters: '',
  password_hibp_enabled: false,
  refresh_token_rotation_enabled: true,
  security_refresh_token_reuse_interval: 10,
  sessions_timebox: 0,
  sessions_inactivity_timeout: 0,
  hook_custom_access_token_enabled: false,
  hook_custom_access_token_uri: null,
  mfa_max_enrolled_factors: 10,
  mfa_totp_enroll_enabled: true,
  mfa_totp_verify_enabled: true,
  mfa_phone_enroll_enabled: false,
  mfa_phone_verify_enabled: false,
  rate_limit_token_refresh: 150,
  rate_limit_verify: 30,
};

const PASSWORD_CHARACTER_SETS = new Set([
  '',
  'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:0123456789',
  'abcdefghijklmnopqrstuvwxyz:ABCDEFGHIJKLMNOPQRSTUVWXYZ:0123456789',
  'abcdefghijklmnopqrstuvwxyz:ABCDEFGHIJKLMNOPQRSTUVWXYZ:0123456789:!@#$%^&*()_+-=[]{};\'\\\\:"|<>?,./`~',
]);
const HOOK_URI = /^(pg-functions:\/\/[a-z_][a-z0-9_]*\/[a-z_][a-z0-9_]*\/[a-z_][a-z0-9_]*|https:\/\/\S+)$/;

function valueProblem(key: string, value: unknown): string | null {
  const expected = DEFAULTS[key];
  if (key === 'password_required_characters') return typeof value === 'string' && PASSWORD_CHARACTER_SETS.has(value) ? null : `${key} must be one of the allowed character sets`;
  if (key === 'hook_custom_access_token_uri') return value === null || (typeof value === 'string' && HOOK_URI.test(value)) ? null : `${key} must be a pg-functions:// or https:// address`;
  if (typeof expected === 'boolean') return typeof value === 'boolean' ? null : `${key} must be a boolean`;
  if (typeof expected === 'number') return Number.isInteger(value) && (value as number) >= 0 ? null : `${key} must be a whole number`;
  return typeof value === 'string' ? null : `${key} must be a string`;
}

export class AuthConfig {
  private values: Record<string, Value> = { ...DEFAULTS };

  read(): Record<string, Value> {
    return { ...this.values };
  }

  // All or nothing: one unknown key or wrong value refuses the whole change.
  patch(changes: unknown): Result<Record<string, Value>> {
    if (!isObject(changes)) return err('the body must be a JSON object');
    for (const [key, value] of Object.entries(changes)) {
      if (!(key in DEFAULTS)) return err(`property ${key} should not exist`);
      const problem = valueProblem(key, value);
      if (problem) return err(problem);
    }
    this.values = { ...this.values, ...(changes as Record<string, Value>) };
    return ok(this.read());
  }

  publicSettings(): Record<string, unknown> {
    const v = this.values;
    return {
      external: {
        anonymous_users: v.external_anonymous_users_enabled, email: v.external_email_enabled, phone: v.external_phone_enabled,
        apple: false, azure: false, github: false, google: false, saml: false,
      },
      disable_signup: v.disable_signup,
      mailer_autoconfirm: v.mailer_autoconfirm,
      phone_autoconfirm: v.sms_autoconfirm,
      sms_provider: 'twilio',
      saml_enabled: false,
    };
  }
}
