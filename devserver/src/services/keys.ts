import { randomBytes } from 'node:crypto';
import { TokenSigner } from './tokens.js';

// The keys of one project: the new-style publishable and secret keys, and legacy JWT keys of the same roles
// for functions written against older runtimes.
export interface ProjectKeys {
  publishableKey: string;
  secretKey: string;
  anonKey: string;
  serviceRoleKey: string;
  signer: TokenSigner;
}

const TEN_YEARS = 10 * 365 * 24 * 3600;

export function makeProjectKeys(): ProjectKeys {
  const signer = new TokenSigner();
  const iat = Math.floor(Date.now() / 1000);
  const legacy = (role: string) => signer.sign({ iss: 'supabase', role, iat, exp: iat + TEN_YEARS });
  return {
    publishableKey: `sb_publishable_${randomBytes(18).toString('base64url')}`,
    secretKey: `sb_secret_${randomBytes(24).toString('base64url')}`,
    anonKey: legacy('anon'),
    serviceRoleKey: legacy('service_role'),
    signer,
  };
}
