import { createPublicKey, generateKeyPairSync, randomBytes, sign, verify, type KeyObject } from 'node:crypto';

export type Claims = Record<string, unknown>;

// The project's token signing key: ES256 access tokens, verifiable by anyone through the published key set.
export class TokenSigner {
  private readonly privateKey: KeyObject;
  private readonly publicKey: KeyObject;
  readonly kid = randomBytes(8).toString('hex');

  constructor() {
    const pair = generateKeyPairSync('ec', { namedCurve: 'P-256' });
    this.privateKey = pair.privateKey;
    this.publicKey = createPublicKey(pair.privateKey);
  }

  sign(claims: Claims): string {
    const header = encode({ alg: 'ES256', typ: 'JWT', kid: this.kid });
    const payload = encode(claims);
    const signature = sign('sha256', Buffer.from(`${header}.${payload}`), { key: this.privateKey, dsaEncoding: 'ieee-p1363' });
    return `${header}.${payload}.${signature.toString('base64url')}`;
  }

  // The claims of a token this key signed and that has not expired, else null.
  verify(token: string, nowSeconds = Math.floor(Date.now() / 1000)): Claims | null {
    const checked = this.check(token, nowSeconds);
    return typeof checked === 'string' ? null : checked;
  }

  // Like verify, but tells an expired token from one that is not this key's.
  check(token: string, nowSeconds = Math.floor(Date.now() / 1000)): Claims | 'expired' | 'invalid' {
    const parts = token.split('.');
    if (parts.length !== 3) return 'invalid';
    const header = decode(parts[0]);
    if (!header || header.alg !== 'ES256' || header.kid !== this.kid) return 'invalid';
    const valid = verify('sha256', Buffer.from(`${parts[0]}.${parts[1]}`),
      { key: this.publicKey, dsaEncoding: 'ieee-p1363' }, Buffer.from(parts[2], 'base64url'));
    if (!valid) return 'invalid';
    const claims = decode(parts[1]);
    if (!claims || typeof claims.exp !== 'number') return 'invalid';
    return claims.exp <= nowSeconds ? 'expired' : claims;
  }

  jwks(): { keys: object[] } {
    return { keys: [{ ...this.publicKey.export({ format: 'jwk' }), kid: this.kid, alg: 'ES256', use: 'sig', key_ops: ['verify'] }] };
  }
}

const encode = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');

function decode(part: string): Claims | null {
  try {
    const value = JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}
