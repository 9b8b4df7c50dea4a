import type pg from 'pg';
import { randomBytes } from 'node:crypto';
import { renderSVG } from 'uqr';
import type { Database } from '../platform/database.js';
import { authError, type AuthError } from '../http/errors.js';
import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';
import type { ProjectKeys } from './keys.js';
import type { Claims } from './tokens.js';
import { matchingStep, newTotpSecret } from './totp.js';

// The auth service of a project, as the Supabase JS client speaks it, with the settings the bundle requires:
// 600-second access tokens, rotating refresh tokens with a 10-second reuse interval, strong passwords, TOTP.
const ACCESS_TOKEN_SECONDS = 600;
const REFRESH_REUSE_SECONDS = 10;
const CHALLENGE_SECONDS = 300;
const HOOK = 'public.custom_access_token_hook(jsonb)';

type AuthResult<T> = Promise<Result<T, AuthError>>;
type Json = Record<string, unknown>;

interface UserRow {
  id: string;
  email: string;
  email_confirmed_at: Date | null;
  last_sign_in_at: Date | null;
  raw_app_meta_data: Json;
  raw_user_meta_data: Json;
  banned_until: Date | null;
  created_at: Date;
  updated_at: Date;
}

interface SessionRow { id: string; user_id: string; aal: string; amr: Json[] }

const nowSeconds = () => Math.floor(Date.now() / 1000);
const iso = (date: Date | null) => (date ? date.toISOString() : null);
const newRefreshToken = () => randomBytes(24).toString('base64url');
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

const invalidCredentials = () => authError(400, 'invalid_credentials', 'Invalid login credentials');
const sessionMissing = () => authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');

function passwordProblem(password: unknown): AuthError | null {
  if (typeof password !== 'string' || password === '') return authError(422, 'validation_failed', 'Password is required');
  if (Buffer.byteLength(password) > 72) return authError(422, 'validation_failed', 'Password cannot be longer than 72 characters');
  const reasons: string[] = [];
  if ([...password].length < 10) reasons.push('length');
  if (!/[A-Za-z]/.test(password) || !/[0-9]/.test(password)) reasons.push('characters');
  if (reasons.length === 0) return null;
  return authError(422, 'weak_password',
    'Password should be at least 10 characters and contain at least one letter and one digit.',
    { weak_password: { reasons } });
}

export class AuthService {
  constructor(
    private readonly db: Database,
    private readonly keys: ProjectKeys,
    private readonly issuer: string,
    // A project whose auth configuration can change reports that configuration's public part.
    private readonly configuredSettings?: () => Json,
  ) {}

  settings(): Json {
    if (this.configuredSettings) return this.configuredSettings();
    return {
      disable_signup: true,
      external: { email: true, anonymous_users: false, phone: false },
      mailer_autoconfirm: false,
      phone_autoconfirm: false,
    };
  }

  passwordGrant(body: unknown): AuthResult<Json> {
    if (!isObject(body) || typeof body.email !== 'string' || typeof body.password !== 'string') {
      return Promise.resolve(err(authError(400, 'validation_failed', 'An email address and a password are required')));
    }
    const email = body.email.trim().toLowerCase();
    const password = body.password;
    return this.db.transaction(async (client) => {
      const found = await client.query<UserRow & { matches: boolean }>(
        `select *, encrypted_password = extensions.crypt($2, encrypted_password) as matches
           from auth.users where email = $1 for update`, [email, password]);
      const user = found.rows[0];
      if (!user || !user.matches) return err(invalidCredentials());
      if (user.banned_until && user.banned_until > new Date()) return err(authError(400, 'user_banned', 'User is banned'));
      const amr = [{ method: 'password', timestamp: nowSeconds() }];
      const session = (await client.query<SessionRow>(
        'insert into auth.sessions (user_id, amr) values ($1, $2) returning *', [user.id, JSON.stringify(amr)])).rows[0];
      await client.query('update auth.users set last_sign_in_at = now() where id = $1', [user.id]);
      return this.issueSession(client, session, newRefreshToken(), null, 'password');
    });
  }

  refreshGrant(body: unknown): AuthResult<Json> {
    if (!isObject(body) || typeof body.refresh_token !== 'string' || body.refresh_token === '') {
      return Promise.resolve(err(authError(400, 'validation_failed', 'A refresh token is required')));
    }
    const token = body.refresh_token;
    return this.db.transaction(async (client) => {
      const found = await client.query<{ revoked: boolean; updated_at: Date; session_id: string }>(
        'select revoked, updated_at, session_id from auth.refresh_tokens where token = $1 for update', [token]);
      const row = found.rows[0];
      if (!row) return err(authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found'));
      const session = (await client.query<SessionRow>('select * from auth.sessions where id = $1 for update', [row.session_id])).rows[0];
      if (!row.revoked) {
        await client.query('update auth.refresh_tokens set revoked = true, updated_at = now() where token = $1', [token]);
        return this.issueSession(client, session, newRefreshToken(), token, 'token_refresh');
      }
      // A client that lost the answer to its own refresh may retry for a short while and gets the current token.
      const current = await client.query<{ token: string }>(
        'select token from auth.refresh_tokens where session_id = $1 and not revoked order by id desc limit 1', [row.session_id]);
      const withinReuse = Date.now() - row.updated_at.getTime() <= REFRESH_REUSE_SECONDS * 1000;
      if (withinReuse && current.rows[0]) {
        return this.issueSession(client, session, current.rows[0].token, undefined, 'token_refresh');
      }
      // Reuse of an old token means it leaked: every refresh token of the session is revoked, so neither the
      // thief nor the owner can refresh it again.
      await client.query('update auth.refresh_tokens set revoked = true, updated_at = now() where session_id = $1 and not revoked',
        [row.session_id]);
      return err(authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used'));
    }, { commitRefusals: true }); // a reused token revokes its family, a refused user loses the token
  }

  user(claims: Claims): AuthResult<Json> {
    return this.withSession(claims, async (client, session) => ok(await this.userJson(client, session.user_id)));
  }

  logout(claims: Claims, scope: string): AuthResult<null> {
    if (!['global', 'local', 'others'].includes(scope)) {
      return Promise.resolve(err(authError(400, 'validation_failed', 'scope must be global, local or others')));
    }
    return this.withSession(claims, async (client, session) => {
      if (scope === 'local') await client.query('delete from auth.sessions where id = $1', [session.id]);
      else if (scope === 'global') await client.query('delete from auth.sessions where user_id = $1', [session.user_id]);
      else await client.query('delete from auth.sessions where user_id = $1 and id <> $2', [session.user_id, session.id]);
      return ok(null);
    });
  }

  enrollFactor(claims: Claims, body: unknown): AuthResult<Json> {
    return this.withSession(claims, async (client, session) => {
      if (!isObject(body) || body.factor_type !== 'totp') {
        return err(authError(422, 'mfa_totp_enroll_not_enabled', 'Only TOTP factors can be enrolled'));
      }
      const friendlyName = typeof body.friendly_name === 'string' && body.friendly_name !== '' ? body.friendly_name : null;
      const factors = (await client.query<{ friendly_name: string | null; status: string }>(
        'select friendly_name, status from auth.mfa_factors where user_id = $1', [session.user_id])).rows;
      if (factors.some((f) => f.status === 'verified') && session.aal !== 'aal2') {
        return err(authError(403, 'insufficient_aal', 'AAL2 required to enroll a new factor'));
      }
      if (friendlyName && factors.some((f) => f.friendly_name === friendlyName)) {
        return err(authError(422, 'mfa_factor_name_conflict', 'A factor with this friendly name already exists'));
      }
      const secret = newTotpSecret();
      const factor = (await client.query<{ id: string }>(
        'insert into auth.mfa_factors (user_id, friendly_name, secret) values ($1, $2, $3) returning id',
        [session.user_id, friendlyName, secret])).rows[0];
      const email = (await client.query<{ email: string }>('select email from auth.users where id = $1', [session.user_id])).rows[0].email;
      const issuer = typeof body.issuer === 'string' && body.issuer !== '' ? body.issuer : new URL(this.issuer).host;
      const uri = `otpauth://totp/${encodeURIComponent(issuer)}:${encodeURIComponent(email)}`
        + `?secret=${secret}&issuer=${encodeURIComponent(issuer)}`;
      return ok({ id: factor.id, type: 'totp', friendly_name: friendlyName ?? '', totp: { qr_code: renderSVG(uri), secret, uri } });
    });
  }

  challengeFactor(claims: Claims, factorId: string): AuthResult<Json> {
    return this.withSession(claims, async (client, session) => {
      if (!(await this.ownFactor(client, factorId, session.user_id))) return err(factorNotFound());
      const challenge = (await client.query<{ id: string; created_at: Date }>(
        'insert into auth.mfa_challenges (factor_id) values ($1) returning id, created_at', [factorId])).rows[0];
      return ok({ id: challenge.id, type: 'totp', expires_at: Math.floor(challenge.created_at.getTime() / 1000) + CHALLENGE_SECONDS });
    });
  }

  verifyFactor(claims: Claims, factorId: string, body: unknown): AuthResult<Json> {
    return this.withSession(claims, async (client, session) => {
      const factor = await this.ownFactor(client, factorId, session.user_id);
      if (!factor) return err(factorNotFound());
      const challengeId = isObject(body) && typeof body.challenge_id === 'string' ? body.challenge_id : '';
      const code = isObject(body) && typeof body.code === 'string' ? body.code.trim() : '';
      if (!UUID.test(challengeId)) return err(authError(404, 'mfa_challenge_not_found', 'Challenge not found'));
      const challenge = (await client.query<{ created_at: Date }>(
        'select created_at from auth.mfa_challenges where id = $1 and factor_id = $2 and verified_at is null for update',
        [challengeId, factorId])).rows[0];
      if (!challenge) return err(authError(404, 'mfa_challenge_not_found', 'Challenge not found'));
      if (Date.now() - challenge.created_at.getTime() > CHALLENGE_SECONDS * 1000) {
        return err(authError(422, 'mfa_challenge_expired', 'MFA challenge has expired, verify against another challenge'));
      }
      const step = matchingStep(factor.secret, code);
      // A code works once: a step at or before the last one used is refused.
      if (step === null || (factor.last_used_step !== null && step <= Number(factor.last_used_step))) {
        return err(authError(422, 'mfa_verification_failed', 'Invalid TOTP code entered'));
      }
      await client.query(`update auth.mfa_factors set status = 'verified', last_used_step = $2, updated_at = now()
                           where id = $1`, [factorId, step]);
      await client.query('update auth.mfa_challenges set verified_at = now() where id = $1', [challengeId]);
      const upgraded = (await client.query<SessionRow>(
        `update auth.sessions set aal = 'aal2', amr = amr || $2::jsonb, updated_at = now() where id = $1 returning *`,
        [session.id, JSON.stringify([{ method: 'totp', timestamp: nowSeconds() }])])).rows[0];
      await client.query('update auth.refresh_tokens set revoked = true, updated_at = now() where session_id = $1 and not revoked', [session.id]);
      // Once the account has a verified factor, its sessions that never passed it end.
      await client.query(`delete from auth.sessions where user_id = $1 and id <> $2 and aal = 'aal1'`, [session.user_id, session.id]);
      return this.issueSession(client, upgraded, newRefreshToken(), null, 'totp');
    });
  }

  unenrollFactor(claims: Claims, factorId: string): AuthResult<Json> {
    return this.withSession(claims, async (client, session) => {
      const factor = await this.ownFactor(client, factorId, session.user_id);
      if (!factor) return err(factorNotFound());
      if (factor.status === 'verified' && session.aal !== 'aal2') {
        return err(authError(403, 'insufficient_aal', 'AAL2 required to unenroll a verified factor'));
      }
      await client.query('delete from auth.mfa_factors where id = $1', [factorId]);
      return ok({ id: factorId });
    });
  }

  adminCreateUser(body: unknown): AuthResult<Json> {
    if (!isObject(body) || typeof body.email !== 'string' || !/^[^@\s]+@[^@\s]+$/.test(body.email.trim())) {
      return Promise.resolve(err(authError(400, 'validation_failed', 'A valid email address is required')));
    }
    const weak = passwordProblem(body.password);
    if (weak) return Promise.resolve(err(weak));
    const email = body.email.trim().toLowerCase();
    const userMetadata = isObject(body.user_metadata) ? body.user_metadata : {};
    return this.db.transaction(async (client) => {
      const inserted = await client.query<{ id: string }>(
        `insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data)
         values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), case when $3 then now() end, $4)
         on conflict (email) do nothing returning id`,
        [email, body.password, body.email_confirm === true, JSON.stringify(userMetadata)]);
      if (!inserted.rows[0]) return err(authError(422, 'email_exists', 'A user with this email address has already been registered'));
      return ok(await this.userJson(client, inserted.rows[0].id));
    });
  }

  adminUpdateUser(userId: string, body: unknown): AuthResult<Json> {
    if (!UUID.test(userId)) return Promise.resolve(err(authError(404, 'user_not_found', 'User not found')));
    if (!isObject(body)) return Promise.resolve(err(authError(400, 'validation_failed', 'A JSON object is required')));
    const weak = body.password === undefined ? null : passwordProblem(body.password);
    if (weak) return Promise.resolve(err(weak));
    // The metadata given is merged into the user's: a key set to null is removed, others are kept.
    return this.db.transaction(async (client) => {
      const updated = await client.query(
        `update auth.users set updated_at = now(),
           encrypted_password = coalesce(extensions.crypt($2, extensions.gen_salt('bf', 10)), encrypted_password),
           raw_user_meta_data = case when $3::jsonb is null then raw_user_meta_data
             else (coalesce(raw_user_meta_data, '{}'::jsonb) || $3::jsonb)
                    - array(select e.key from jsonb_each($3::jsonb) e where e.value = 'null'::jsonb) end
         where id = $1`,
        [userId, body.password ?? null, isObject(body.user_metadata) ? JSON.stringify(body.user_metadata) : null]);
      return updated.rowCount === 1 ? ok(await this.userJson(client, userId)) : err(authError(404, 'user_not_found', 'User not found'));
    });
  }

  adminGetUser(userId: string): AuthResult<Json> {
    if (!UUID.test(userId)) return Promise.resolve(err(authError(404, 'user_not_found', 'User not found')));
    return this.db.transaction(async (client) => {
      const found = await client.query('select 1 from auth.users where id = $1', [userId]);
      return found.rowCount === 1 ? ok(await this.userJson(client, userId)) : err(authError(404, 'user_not_found', 'User not found'));
    });
  }

  // The administration API removes any factor, verified or not, without a session of the user.
  adminDeleteFactor(userId: string, factorId: string): AuthResult<Json> {
    if (!UUID.test(userId) || !UUID.test(factorId)) return Promise.resolve(err(factorNotFound()));
    return this.db.transaction(async (client) => {
      const deleted = await client.query<{ id: string; friendly_name: string | null; factor_type: string; status: string }>(
        'delete from auth.mfa_factors where id = $1 and user_id = $2 returning id, friendly_name, factor_type, status',
        [factorId, userId]);
      return deleted.rowCount === 1 ? ok(deleted.rows[0]) : err(factorNotFound());
    });
  }

  adminDeleteUser(userId: string): AuthResult<Json> {
    if (!UUID.test(userId)) return Promise.resolve(err(authError(404, 'user_not_found', 'User not found')));
    return this.db.transaction(async (client) => {
      const deleted = await client.query('delete from auth.users where id = $1', [userId]);
      return deleted.rowCount === 1 ? ok({}) : err(authError(404, 'user_not_found', 'User not found'));
    });
  }

  private withSession<T>(claims: Claims, work: (client: pg.PoolClient, session: SessionRow) => Promise<Result<T, AuthError>>): AuthResult<T> {
    const sessionId = typeof claims.session_id === 'string' && UUID.test(claims.session_id) ? claims.session_id : null;
    if (!sessionId || claims.role !== 'authenticated') return Promise.resolve(err(sessionMissing()));
    return this.db.transaction(async (client) => {
      const session = (await client.query<SessionRow>(
        'select * from auth.sessions where id = $1 and user_id = $2 for update', [sessionId, claims.sub])).rows[0];
      return session ? work(client, session) : err(sessionMissing());
    });
  }

  private async ownFactor(client: pg.PoolClient, factorId: string, userId: string) {
    if (!UUID.test(factorId)) return null;
    const rows = (await client.query<{ secret: string; status: string; last_used_step: string | null }>(
      'select secret, status, last_used_step from auth.mfa_factors where id = $1 and user_id = $2 for update',
      [factorId, userId])).rows;
    return rows[0] ?? null;
  }

  private async userJson(client: pg.PoolClient, userId: string): Promise<Json> {
    const user = (await client.query<UserRow>('select * from auth.users where id = $1', [userId])).rows[0];
    const factors = (await client.query<{ id: string; friendly_name: string | null; factor_type: string; status: string; created_at: Date; updated_at: Date }>(
      'select id, friendly_name, factor_type, status, created_at, updated_at from auth.mfa_factors where user_id = $1 order by created_at',
      [userId])).rows;
    const json: Json = {
      id: user.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: user.email,
      email_confirmed_at: iso(user.email_confirmed_at),
      phone: '',
      confirmed_at: iso(user.email_confirmed_at),
      last_sign_in_at: iso(user.last_sign_in_at),
      app_metadata: user.raw_app_meta_data,
      user_metadata: user.raw_user_meta_data,
      identities: [],
      created_at: iso(user.created_at),
      updated_at: iso(user.updated_at),
      is_anonymous: false,
    };
    if (factors.length > 0) {
      json.factors = factors.map((f) => ({
        id: f.id, friendly_name: f.friendly_name ?? '', factor_type: f.factor_type, status: f.status,
        created_at: iso(f.created_at), updated_at: iso(f.updated_at),
      }));
    }
    return json;
  }

  // Signs an access token for the session, through the project's access-token hook when the bundle has one.
  // A `parent` of undefined hands out an existing refresh token again instead of storing a new one.
  private async issueSession(client: pg.PoolClient, session: SessionRow, refreshToken: string, parent: string | null | undefined,
    method: string): AuthResult<Json> {
    const user = await this.userJson(client, session.user_id);
    const iat = nowSeconds();
    let claims: Claims = {
      aud: 'authenticated', exp: iat + ACCESS_TOKEN_SECONDS, iat, iss: this.issuer, sub: session.user_id,
      email: user.email, phone: '', app_metadata: user.app_metadata, user_metadata: user.user_metadata,
      role: 'authenticated', aal: session.aal, amr: session.amr, session_id: session.id, is_anonymous: false,
    };
    const hooked = await this.runHook(client, { user_id: session.user_id, claims, authentication_method: method });
    if (!hooked.ok) return hooked;
    claims = hooked.value ?? claims;
    if (parent !== undefined) {
      await client.query('insert into auth.refresh_tokens (token, session_id, parent) values ($1, $2, $3)',
        [refreshToken, session.id, parent]);
    }
    return ok({
      access_token: this.keys.signer.sign(claims), token_type: 'bearer', expires_in: ACCESS_TOKEN_SECONDS,
      expires_at: claims.exp, refresh_token: refreshToken, user,
    });
  }

  private async runHook(client: pg.PoolClient, event: Json): Promise<Result<Claims | null, AuthError>> {
    const present = (await client.query<{ present: boolean }>(
      'select to_regprocedure($1) is not null as present', [HOOK])).rows[0].present;
    if (!present) return ok(null);
    await client.query('set local role supabase_auth_admin');
    const output = (await client.query<{ out: Json }>(
      'select public.custom_access_token_hook($1::jsonb) as out', [JSON.stringify(event)])).rows[0].out;
    await client.query('reset role');
    if (isObject(output.error)) {
      const status = typeof output.error.http_code === 'number' ? output.error.http_code : 500;
      return err(authError(status, 'unexpected_failure', String(output.error.message ?? 'access token hook failed')));
    }
    return isObject(output.claims) ? ok(output.claims) : err(authError(500, 'unexpected_failure', 'access token hook gave no claims'));
  }
}

const factorNotFound = () => authError(404, 'mfa_factor_not_found', 'Factor not found');
