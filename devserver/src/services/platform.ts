import type { IncomingMessage, RequestListener, ServerResponse } from 'node:http';
import { send, type UpgradeListener } from '../app.js';
import { parseJson, readBody } from '../http/body.js';
import { json, type HttpAnswer } from '../http/errors.js';
import { applyFaultBefore, dropsAnswer, requestHost } from '../http/fault-injection.js';
import { BROKER_HOST, MANAGEMENT_HOST, projectRefOfHost, SELF_HOSTED_HOST, UPDATES_HOST } from '../hosts.js';
import { brokerRoute } from '../routes/broker.js';
import { managementRoute } from '../routes/management.js';
import type { RouteRequest } from '../routes/route.js';
import { updatesRoute } from '../routes/updates.js';
import { BrokerService } from './broker.js';
import { ManagementService, type ManagementOptions } from './management.js';
import { SelfHostedStack } from './self-hosted.js';
import { UpdateFeed } from './update-feed.js';

// The platform's and the maker's services beside the stand-in's own project, each under its own host name on
// the same HTTPS listener: the Management API, the cloud projects it makes, a self-hosted stack's gateway, the
// OAuth broker and the update feed. A request for any other host goes to the stand-in's own project.
export type PlatformOptions = ManagementOptions;

export class PlatformServices {
  readonly management: ManagementService;
  readonly broker: BrokerService;
  readonly updates = new UpdateFeed();
  readonly selfHosted: SelfHostedStack;
  // The personal access token of the account that exists from the start.
  readonly defaultAccessToken: string;

  constructor(private readonly options: PlatformOptions) {
    this.management = new ManagementService(options);
    this.broker = new BrokerService(this.management.oauth, options.oauthClient, options.faults, options.requestLog);
    this.selfHosted = new SelfHostedStack(options);
    const account = this.management.createAccount({});
    this.defaultAccessToken = account.ok ? account.value.accessToken : '';
  }

  listener(ownProject: RequestListener): RequestListener {
    return (req, res) => {
      this.dispatch(req, res, ownProject).catch((error) => {
        console.error('devserver request failed:', error);
        if (!res.headersSent) send(req, res, json(500, { message: 'the stand-in failed on this request' }));
        else res.destroy();
      });
    };
  }

  // Realtime sockets go to the project their host name names, as requests do.
  upgradeListener(ownProject: UpgradeListener): UpgradeListener {
    return (req, socket, head) => {
      const host = requestHost(req);
      const ref = projectRefOfHost(host);
      const hosted = ref === null ? null : this.management.hostedProject(ref);
      if (hosted) return hosted.upgrade(req, socket, head);
      if (host === SELF_HOSTED_HOST) {
        this.selfHosted.stack().then((stack) => (stack.ok ? stack.value.upgrade(req, socket, head) : socket.destroy()),
          () => socket.destroy());
        return;
      }
      if (ref === null && ![MANAGEMENT_HOST, BROKER_HOST, UPDATES_HOST].includes(host)) return ownProject(req, socket, head);
      socket.destroy();
    };
  }

  private async dispatch(req: IncomingMessage, res: ServerResponse, ownProject: RequestListener): Promise<void> {
    const host = requestHost(req);
    const ref = projectRefOfHost(host);
    const hosted = ref === null ? null : this.management.hostedProject(ref);
    // Projects log, fault and answer their own requests.
    if (hosted) return hosted.listener(req, res);
    if (host === SELF_HOSTED_HOST && !(req.url ?? '').startsWith('/pg/')) {
      const stack = await this.selfHosted.stack();
      if (stack.ok) return stack.value.listener(req, res);
    }
    if (ref === null && ![MANAGEMENT_HOST, BROKER_HOST, UPDATES_HOST, SELF_HOSTED_HOST].includes(host)) return ownProject(req, res);
    const url = new URL(req.url ?? '/', `https://${host}`);
    const method = req.method ?? 'GET';
    const body = await readBody(req);
    if (!body.ok) return send(req, res, json(413, { message: 'the request body is too large' }));
    this.options.requestLog.record(host, method, url, req.headers, body.value);
    const fault = this.options.faults.take(method, url.pathname, host);
    if (await applyFaultBefore(fault, req, res)) return;
    const request: RouteRequest = { method, path: url.pathname, url, headers: req.headers, body: body.value, remoteAddress: req.socket.remoteAddress ?? '' };
    const answer = await this.route(host, ref, request);
    if (dropsAnswer(fault, req)) return;
    send(req, res, answer);
  }

  private async route(host: string, ref: string | null, request: RouteRequest): Promise<HttpAnswer> {
    if (ref !== null) return json(404, { message: 'no project answers at this address' });
    if (host === MANAGEMENT_HOST) return managementRoute(this.management, request);
    if (host === BROKER_HOST) return brokerRoute(this.broker, request);
    if (host === UPDATES_HOST) return updatesRoute(this.updates, request);
    if (request.url.pathname === '/pg/query' && request.method === 'POST') {
      const body = parseJson(request.body);
      const answer = await this.selfHosted.query(String(request.headers.apikey ?? ''), body.ok ? body.value : null);
      return json(answer.status, answer.body);
    }
    return json(404, { message: 'no Route matched with those values' });
  }

  async stop(): Promise<void> {
    await Promise.all([this.management.stop(), this.selfHosted.stop()]);
  }
}
