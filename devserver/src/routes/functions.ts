import type { FunctionsHost } from '../services/functions.js';
import type { RouteRequest } from './route.js';

// Hands the request to the function named by the first path segment, as a Web-standard Request.
export async function functionsRoute(host: FunctionsHost, publicUrl: string, request: RouteRequest): Promise<Response> {
  const name = request.path.split('/')[0];
  if (!host.has(name)) {
    return Response.json({ code: 'NOT_FOUND', message: 'Requested function was not found' }, { status: 404 });
  }
  const headers = new Headers();
  for (const [key, value] of Object.entries(request.headers)) {
    if (value !== undefined) headers.set(key, Array.isArray(value) ? value.join(', ') : value);
  }
  const hasBody = request.method !== 'GET' && request.method !== 'HEAD';
  return host.invoke(name, new Request(`${publicUrl}${request.url.pathname}${request.url.search}`, {
    method: request.method,
    headers,
    body: hasBody ? request.body : undefined,
  }));
}
