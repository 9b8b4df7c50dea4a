import { failure } from './http.js';
import { isSuccess, rpcAsUser } from './platform.js';

export interface Caller {
  userId: string;
  domainId: string | null;
}

// The signed-in caller of a request, asked of the database with the caller's own token (an enabled account,
// at aal2 when it has a second factor); else the refusal to answer.
export async function signedInCaller(request: Request): Promise<Caller | Response> {
  const token = /^Bearer (\S+)$/i.exec(request.headers.get('authorization') ?? '')?.[1];
  if (!token) return failure('BAD_SIGNATURE');
  const caller = await rpcAsUser(token, 'chat_caller', {});
  if (caller.status === 401) return failure('BAD_SIGNATURE');
  if (caller.status === 403) return failure('FORBIDDEN');
  if (!isSuccess(caller)) return failure('INTERNAL');
  return caller.body as Caller;
}
