import { isObject } from '../http/body.js';
import { MANAGEMENT_HOST } from '../hosts.js';
import { err, ok, type Result } from '../result.js';
import type { Faults } from './faults.js';
import type { ManagementOAuth, OAuthClient, OAuthError, TokenSet } from './management-oauth.js';
import type { RequestLog } from './request-log.js';

// The maker's OAuth broker: it holds the OAuth application's secret, so the desktop never does. It exchanges
// codes and refresh tokens at the Management API for the host, revokes refresh tokens, and sends the browser
// back from the authorisation server to the host's loopback listener.
export interface BrokerAnswer {
  status: number;
  body: Record<string, unknown>;
}

const failure = (status: number, code: string, message: string): BrokerAnswer => ({ status, body: { ok: false, error: { code, message } } });
const text = (value: unknown) => (typeof value === 'string' && value !== '' && value.length <= 16384 ? value : null);
// The state begins with the listener's port: decimal digits, no sign and no leading zero, then a full stop.
const STATE_PORT = /^([1-9][0-9]{0,4})\./;

export class BrokerService {
  constructor(
    private readonly oauth: ManagementOAuth,
    private readonly client: OAuthClient,
    private readonly faults: Faults,
    private readonly log: RequestLog,
  ) {}

  async token(body: unknown): Promise<BrokerAnswer> {
    if (!isObject(body)) return failure(400, 'BAD_REQUEST', 'the body must be a JSON object');
    const form = new URLSearchParams({ client_id: this.client.clientId, client_secret: this.client.clientSecret });
    if (body.grantType === 'authorization_code') {
      const [code, verifier, redirectUri] = [text(body.code), text(body.codeVerifier), text(body.redirectUri)];
      if (!code || !verifier || !redirectUri) return failure(400, 'BAD_REQUEST', 'code, codeVerifier and redirectUri are required');
      form.set('grant_type', 'authorization_code');
      form.set('code', code);
      form.set('code_verifier', verifier);
      form.set('redirect_uri', redirectUri);
    } else if (body.grantType === 'refresh_token') {
      const refreshToken = text(body.refreshToken);
      if (!refreshToken) return failure(400, 'BAD_REQUEST', 'refreshToken is required');
      form.set('grant_type', 'refresh_token');
      form.set('refresh_token', refreshToken);
    } else {
      return failure(400, 'BAD_REQUEST', 'grantType must be authorization_code or refresh_token');
    }
    const tokens = await this.callTokenEndpoint(form);
    if (tokens === null) return failure(502, 'OAUTH_UNAVAILABLE', 'Supabase did not answer the broker');
    if (!tokens.ok) {
      return tokens.error.error === 'invalid_grant'
        ? failure(400, 'OAUTH_REFUSED', 'Supabase refused the authorisation')
        : failure(502, 'OAUTH_UNAVAILABLE', 'Supabase did not accept the broker');
    }
    const t = tokens.value;
    return { status: 200, body: { ok: true, accessToken: t.access_token, refreshToken: t.refresh_token, expiresIn: t.expires_in, tokenType: 'bearer' } };
  }

  revoke(body: unknown): BrokerAnswer {
    const refreshToken = isObject(body) ? text(body.refreshToken) : null;
    if (!refreshToken) return failure(400, 'BAD_REQUEST', 'refreshToken is required');
    const form = new URLSearchParams({ client_id: this.client.clientId, client_secret: this.client.clientSecret, refresh_token: refreshToken });
    return this.oauth.revoke(form, null).ok ? { status: 200, body: { ok: true } } : failure(502, 'OAUTH_UNAVAILABLE', 'Supabase did not accept the broker');
  }

  // The broker's own call to the Management API's token endpoint, logged and open to that endpoint's faults
  // like a call over the network; null when no usable answer came back.
  private async callTokenEndpoint(form: URLSearchParams): Promise<Result<TokenSet, OAuthError> | null> {
    const url = new URL(`https://${MANAGEMENT_HOST}/v1/oauth/token`);
    this.log.record(MANAGEMENT_HOST, 'POST', url, { 'content-type': 'application/x-www-form-urlencoded' }, Buffer.from(form.toString()));
    const fault = this.faults.take('POST', url.pathname, MANAGEMENT_HOST);
    if (fault?.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
    if (fault && (fault.drop || fault.stall || fault.redirect || fault.oversize || (fault.status ?? 0) >= 500)) return null;
    if (fault?.status) return err({ status: fault.status, error: 'invalid_grant', description: fault.body });
    return this.oauth.token(form, null);
  }

  // Where the browser goes after the authorisation page: only the host's loopback listener over plain HTTP on
  // 127.0.0.1, at the port the state names, carrying the authorisation server's code, state and error.
  redirectTarget(query: URLSearchParams): Result<string> {
    const state = query.get('state') ?? '';
    const port = Number(STATE_PORT.exec(state)?.[1] ?? 0);
    if (port < 1 || port > 65535) return err('the state does not name a loopback port');
    const target = new URL(`http://127.0.0.1:${port}/oauth/callback`);
    for (const name of ['code', 'state', 'error']) {
      for (const value of query.getAll(name)) target.searchParams.append(name, value);
    }
    return ok(target.toString());
  }
}
