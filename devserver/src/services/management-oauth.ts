import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import { err, ok, type Result } from '../result.js';

// The Management API's OAuth authorisation server for one registered application (the maker's broker holds its
// secret): authorisation codes bound to a PKCE S256 challenge and the redirect address, access tokens with a
// lifetime, refresh tokens that rotate on every use, and revocation of a whole grant.
export interface OAuthClient {
  clientId: string;
  clientSecret: string;
  redirectUris: string[];
}

export interface OAuthError {
  status: number;
  error: string;
  description: string;
}

export interface TokenSet {
  access_token: string;
  refresh_token: string;
  expires_in: number;
  token_type: 'Bearer';
}

interface Grant { accountId: string; revoked: boolean }
interface PendingCode { grant: Grant; redirectUri: string; challenge: string; expiresAt: number }

const CODE_SECONDS = 600;
const CHALLENGE = /^[A-Za-z0-9_-]{43,128}$/;
const oauthError = (status: number, error: string, description: string): OAuthError => ({ status, error, description });
const newToken = (prefix: string) => `${prefix}${randomBytes(20).toString('hex')}`;

function sameText(a: string, b: string): boolean {
  const left = Buffer.from(a);
  const right = Buffer.from(b);
  return left.length === right.length && timingSafeEqual(left, right);
}

export class ManagementOAuth {
  accessTokenSeconds = 3600;
  // The browser's next consent decision; tests turn it to a refusal.
  denyNext = false;
  private codes = new Map<string, PendingCode>();
  private accessTokens = new Map<string, { grant: Grant; expiresAt: number }>();
  private refreshTokens = new Map<string, { grant: Grant; used: boolean }>();

  constructor(readonly client: OAuthClient) {}

  // The authorisation page, consented to at once by the signed-in account: the redirect address to send the
  // browser to, or a refusal shown on the page itself when the redirect address cannot be trusted.
  authorize(query: URLSearchParams, accountId: string): Result<string, OAuthError> {
    const redirectUri = query.get('redirect_uri') ?? '';
    if (query.get('client_id') !== this.client.clientId) return err(oauthError(400, 'invalid_client', 'Unknown OAuth application'));
    if (!this.client.redirectUris.includes(redirectUri)) return err(oauthError(400, 'invalid_request', 'redirect_uri is not registered for this application'));
    const state = query.get('state');
    const back = (member: 'code' | 'error', value: string) => {
      const url = new URL(redirectUri);
      url.searchParams.set(member, value);
      if (state !== null) url.searchParams.set('state', state);
      return ok(url.toString());
    };
    if (query.get('response_type') !== 'code') return back('error', 'unsupported_response_type');
    const challenge = query.get('code_challenge') ?? '';
    if (query.get('code_challenge_method') !== 'S256' || !CHALLENGE.test(challenge)) return back('error', 'invalid_request');
    if (this.denyNext) {
      this.denyNext = false;
      return back('error', 'access_denied');
    }
    const code = randomBytes(24).toString('base64url');
    this.codes.set(code, {
      grant: { accountId, revoked: false }, redirectUri, challenge,
      expiresAt: Date.now() + CODE_SECONDS * 1000,
    });
    return back('code', code);
  }

  // The token endpoint, for the registered application authenticated by its secret.
  token(form: URLSearchParams, basic: { id: string; secret: string } | null): Result<TokenSet, OAuthError> {
    if (!this.authenticates(form, basic)) return err(oauthError(401, 'invalid_client', 'Client authentication failed'));
    const grantType = form.get('grant_type');
    if (grantType === 'authorization_code') return this.exchangeCode(form);
    if (grantType === 'refresh_token') return this.refresh(form.get('refresh_token') ?? '');
    return err(oauthError(400, 'unsupported_grant_type', 'grant_type must be authorization_code or refresh_token'));
  }

  private exchangeCode(form: URLSearchParams): Result<TokenSet, OAuthError> {
    const code = form.get('code') ?? '';
    const pending = this.codes.get(code);
    // A code is used once, whatever the outcome.
    this.codes.delete(code);
    if (!pending || pending.expiresAt < Date.now()) return err(oauthError(400, 'invalid_grant', 'The authorization code is invalid or expired'));
    if (form.get('redirect_uri') !== pending.redirectUri) return err(oauthError(400, 'invalid_grant', 'redirect_uri does not match'));
    const verifier = form.get('code_verifier') ?? '';
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    if (!sameText(challenge, pending.challenge)) return err(oauthError(400, 'invalid_grant', 'code_verifier does not match the code challenge'));
    return ok(this.issue(pending.grant));
  }

  private refresh(token: string): Result<TokenSet, OAuthError> {
    const found = this.refreshTokens.get(token);
    if (!found || found.grant.revoked) return err(oauthError(400, 'invalid_grant', 'Invalid refresh token'));
    if (found.used) {
      // A rotated token presented again means it leaked: the grant ends.
      found.grant.revoked = true;
      return err(oauthError(400, 'invalid_grant', 'Refresh token already used'));
    }
    found.used = true;
    return ok(this.issue(found.grant));
  }

  // Revocation as RFC 7009 answers it: an unknown token is no error.
  revoke(form: URLSearchParams, basic: { id: string; secret: string } | null): Result<null, OAuthError> {
    if (!this.authenticates(form, basic)) return err(oauthError(401, 'invalid_client', 'Client authentication failed'));
    const found = this.refreshTokens.get(form.get('refresh_token') ?? '');
    if (found) found.grant.revoked = true;
    return ok(null);
  }

  // The application authenticates by HTTP Basic or by the form members, as OAuth allows both.
  private authenticates(form: URLSearchParams, basic: { id: string; secret: string } | null): boolean {
    const clientId = basic?.id ?? form.get('client_id') ?? '';
    const clientSecret = basic?.secret ?? form.get('client_secret') ?? '';
    return clientId === this.client.clientId && sameText(clientSecret, this.client.clientSecret);
  }

  // The account an OAuth access token acts for, while it is valid.
  accountOf(accessToken: string): string | null {
    const found = this.accessTokens.get(accessToken);
    return found && !found.grant.revoked && found.expiresAt > Date.now() ? found.grant.accountId : null;
  }

  private issue(grant: Grant): TokenSet {
    const access = newToken('sbp_oauth_');
    const refresh = randomBytes(32).toString('base64url');
    this.accessTokens.set(access, { grant, expiresAt: Date.now() + this.accessTokenSeconds * 1000 });
    this.refreshTokens.set(refresh, { grant, used: false });
    return { access_token: access, refresh_token: refresh, expires_in: this.accessTokenSeconds, token_type: 'Bearer' };
  }
}
