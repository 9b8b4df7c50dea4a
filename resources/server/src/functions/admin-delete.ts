import { adminFunction, asCaller, object, text, type AdminRequest } from '../shared/admin.js';
import { failure, serve, success } from '../shared/http.js';
import { isSuccess, storage } from '../shared/platform.js';

// Record deletion: a preview of what a filter matches and how much of it legal holds keep, and the deletion
// itself with the administrator's own password. Deleted uploads take their stored files with them.

const request = (body: Record<string, unknown>) => ({ p_table: text(body.table), p_filter: object(body.filter) });

async function preview({ token, body }: AdminRequest): Promise<Response> {
  const args = request(body);
  if (!args.p_table || !args.p_filter) return failure('BAD_REQUEST');
  const counted = await asCaller(token, 'admin_delete_records', { p_mode: 'preview', ...args, p_reason: null, p_password: null });
  if (!counted.ok) return counted.response;
  const { matching, held } = counted.body as { matching: number; held: number };
  return success({ matching, held });
}

/** Removes stored upload files; answers how many went and how many stayed behind. */
async function removeFiles(paths: string[]): Promise<{ filesRemoved: number; filesFailed: number }> {
  if (paths.length === 0) return { filesRemoved: 0, filesFailed: 0 };
  const removed = await storage('DELETE', 'object/uploads', { prefixes: paths });
  const count = isSuccess(removed) && Array.isArray(removed.body) ? removed.body.length : 0;
  return { filesRemoved: count, filesFailed: paths.length - count };
}

async function remove({ token, body }: AdminRequest): Promise<Response> {
  const args = request(body);
  if (!args.p_table || !args.p_filter || typeof body.reason !== 'string' || typeof body.password !== 'string') return failure('BAD_REQUEST');
  const deleted = await asCaller(token, 'admin_delete_records', { p_mode: 'delete', ...args, p_reason: body.reason, p_password: body.password });
  if (!deleted.ok) return deleted.response;
  const result = deleted.body as { deleted: number; held: number; related: number; paths: string[] };
  return success({ deleted: result.deleted, held: result.held, related: result.related, ...(await removeFiles(result.paths)) });
}

Deno.serve(serve(adminFunction({ preview, delete: remove })));
