import { isObject } from "../host/validate";

// What the sign-in function answers, checked before the page relies on any of it.

export interface SignInProfile {
  id: string;
  username: string;
  displayName: string;
  role: string;
  domainId: string | null;
}

export interface SignInAnswer {
  session: { access_token: string; refresh_token: string };
  profile: SignInProfile;
  needsNotice: boolean;
  needsEula: boolean;
  mfa: { enrolled: boolean; required: boolean };
}

const DEPARTMENT_CODE = /^[A-Z]{2,3}$/;

class Malformed extends Error {}

function text(value: unknown, min: number, max: number): string {
  if (typeof value !== "string" || [...value].length < min || [...value].length > max) throw new Malformed();
  return value;
}

function flag(value: unknown): boolean {
  if (typeof value !== "boolean") throw new Malformed();
  return value;
}

function count(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) throw new Malformed();
  return value;
}

function object(value: unknown): Record<string, unknown> {
  if (!isObject(value)) throw new Malformed();
  return value;
}

/** The answer, or a throw that the function caller turns into "BAD_RESPONSE". */
export function readSignInAnswer(answer: unknown): SignInAnswer {
  const body = object(answer);
  if (body.ok !== true) throw new Malformed();
  const session = object(body.session);
  count(session.expires_at);
  count(session.expires_in);
  text(session.token_type, 1, 64);
  const profile = object(body.profile);
  const domainId = profile.domainId;
  if (domainId !== null && (typeof domainId !== "string" || !DEPARTMENT_CODE.test(domainId))) throw new Malformed();
  const mfa = object(body.mfa);
  return {
    session: {
      access_token: text(session.access_token, 1, Number.MAX_SAFE_INTEGER),
      refresh_token: text(session.refresh_token, 1, Number.MAX_SAFE_INTEGER),
    },
    profile: {
      id: text(profile.id, 1, 64),
      username: text(profile.username, 1, 64),
      displayName: text(profile.displayName, 1, 100),
      role: text(profile.role, 1, 64),
      domainId,
    },
    needsNotice: flag(body.needsNotice),
    needsEula: flag(body.needsEula),
    mfa: { enrolled: flag(mfa.enrolled), required: flag(mfa.required) },
  };
}
