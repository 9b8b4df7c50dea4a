import { json, type HttpAnswer } from '../http/errors.js';
import { isObject, parseJson } from '../http/body.js';
import type { ControlService } from '../services/control.js';
import type { AiProviderStandIn } from '../services/ai-provider.js';
import type { Faults } from '../services/faults.js';
import type { FunctionsHost } from '../services/functions.js';
import type { RealtimeService } from '../services/realtime.js';
import { err, ok, type Result } from '../result.js';
import type { RouteRequest } from './route.js';

const LOOPBACK = /^(127\.\d+\.\d+\.\d+|::1|::ffff:127\.\d+\.\d+\.\d+)$/;

export const isLoopback = (address: string) => LOOPBACK.test(address);

const answer = (result: Result<unknown>): HttpAnswer =>
  result.ok ? json(200, result.value ?? { ok: true }) : json(400, { message: result.error });

// A broadcast to a private channel topic, as the server's functions send "branding_changed" and "force_logout".
function broadcast(realtime: RealtimeService, fields: unknown): HttpAnswer {
  if (!isObject(fields) || typeof fields.topic !== 'string' || fields.topic === '' || typeof fields.event !== 'string' || fields.event === '') {
    return json(400, { message: 'topic and event are required' });
  }
  const payload = fields.payload ?? {};
  if (!isObject(payload)) return json(400, { message: 'payload must be a JSON object' });
  return json(200, { delivered: realtime.broadcast(fields.topic, fields.event, payload) });
}

export interface ControlServices {
  control: ControlService;
  faults: Faults;
  realtime: RealtimeService;
  aiProvider: AiProviderStandIn;
  functions: FunctionsHost;
}

function setFunctionSettings(functions: FunctionsHost, fields: unknown): Result<null> {
  if (!isObject(fields) || !Object.values(fields).every((value) => typeof value === 'string')) {
    return err('settings map names to texts');
  }
  for (const [name, value] of Object.entries(fields as Record<string, string>)) {
    const set = functions.setSetting(name, value);
    if (!set.ok) return set;
  }
  return ok(null);
}

export async function controlRoute({ control, faults, realtime, aiProvider, functions }: ControlServices, request: RouteRequest): Promise<HttpAnswer> {
  const body = parseJson(request.body);
  if (!body.ok) return json(400, { message: 'the body must be JSON' });
  const route = `${request.method} ${request.path}`;
  switch (route) {
    case 'GET info': return json(200, control.info());
    case 'POST users': return answer(await control.createUser(body.value));
    case 'POST devices': return answer(await control.createDevice(body.value));
    case 'POST connection-codes': return json(200, await control.issueConnectionCode());
    case 'POST recovery-codes': return answer(await control.addRecoveryCodes(body.value));
    case 'POST setup': return answer(await control.setup(body.value));
    case 'PUT branding': return answer(await control.setBranding(body.value));
    case 'PUT settings': return answer(await control.setSettings(body.value));
    case 'POST faults': {
      const added = faults.add(body.value);
      return added.ok ? json(200, { id: added.value }) : json(400, { message: added.error });
    }
    case 'POST ai-routes': return answer(await control.addAiRoute(body.value));
    case 'PUT ai-provider': return answer(aiProvider.setScript(body.value));
    case 'GET ai-provider': return json(200, { calls: aiProvider.calls });
    case 'DELETE ai-provider':
      aiProvider.clear();
      return json(200, { ok: true });
    case 'PUT function-settings': return answer(setFunctionSettings(functions, body.value));
    case 'POST broadcast': return broadcast(realtime, body.value);
    case 'DELETE faults':
      faults.clear();
      return json(200, { ok: true });
    default:
      return json(404, { message: `no control request ${route}` });
  }
}
