import { parseJson } from '../http/body.js';
import { json, type HttpAnswer } from '../http/errors.js';
import { serviceAddresses } from '../hosts.js';
import type { Result } from '../result.js';
import type { PlatformServices } from '../services/platform.js';
import type { RequestLog } from '../services/request-log.js';
import type { RouteRequest } from './route.js';

// Control requests for the platform's and the maker's services; null for a request that is not theirs.
const answer = (result: Result<unknown>): HttpAnswer =>
  result.ok ? json(200, result.value ?? { ok: true }) : json(400, { message: result.error });

const wholeNumber = (value: unknown) => Number.isInteger(value) && (value as number) >= 0;

export async function platformControlRoute(platform: PlatformServices, log: RequestLog, request: RouteRequest): Promise<HttpAnswer | null> {
  const body = parseJson(request.body);
  if (!body.ok) return json(400, { message: 'the body must be JSON' });
  const fields = body.value as Record<string, unknown>;
  const query = request.url.searchParams;
  const management = platform.management;
  const projectPath = /^management\/projects\/([a-z0-9]+)$/.exec(request.path);
  if (projectPath && request.method === 'PATCH') return answer(management.controlProject(projectPath[1], fields));
  switch (`${request.method} ${request.path}`) {
    case 'GET platform': return json(200, {
      services: serviceAddresses(), oauthClientId: management.oauth.client.clientId, accessToken: platform.defaultAccessToken,
    });
    case 'GET requests': return json(200, log.list({ host: query.get('host'), path: query.get('path'), since: Number(query.get('since') ?? 0) }));
    case 'DELETE requests':
      log.clear();
      return json(200, { ok: true });
    case 'POST management/accounts': return answer(management.createAccount(fields));
    case 'GET management/projects': return json(200, management.projectsForTests());
    case 'PUT management/settings': {
      const { projectReadyAfterPolls, accessTokenSeconds, denyNextAuthorization } = fields;
      if (projectReadyAfterPolls !== undefined && !wholeNumber(projectReadyAfterPolls)) return json(400, { message: 'projectReadyAfterPolls must be a whole number' });
      if (accessTokenSeconds !== undefined && (!wholeNumber(accessTokenSeconds) || accessTokenSeconds === 0)) return json(400, { message: 'accessTokenSeconds must be at least 1' });
      if (projectReadyAfterPolls !== undefined) management.projectReadyAfterPolls = projectReadyAfterPolls as number;
      if (accessTokenSeconds !== undefined) management.oauth.accessTokenSeconds = accessTokenSeconds as number;
      if (denyNextAuthorization !== undefined) management.oauth.denyNext = denyNextAuthorization === true;
      return json(200, { ok: true });
    }
    case 'GET self-hosted': {
      const stack = await platform.selfHosted.stack();
      return stack.ok ? json(200, platform.selfHosted.describe(stack.value)) : json(500, { message: stack.error });
    }
    case 'POST self-hosted': return answer(await platform.selfHosted.reset(fields));
    case 'POST updates/releases': return answer(await platform.updates.publish(fields));
    case 'PUT updates/manifest':
      platform.updates.setManifest(fields.manifest ?? null);
      return json(200, { ok: true });
    case 'DELETE updates':
      platform.updates.clear();
      return json(200, { ok: true });
    default: return null;
  }
}
