import { randomBytes, randomUUID } from 'node:crypto';
import { isObject } from '../http/body.js';
import { projectUrl } from '../hosts.js';
import { err, ok, type Result } from '../result.js';
import type { Faults } from './faults.js';
import { HostedProject } from './hosted-project.js';
import type { ProjectKeys } from './keys.js';
import { ManagementOAuth, type OAuthClient } from './management-oauth.js';
import type { RequestLog } from './request-log.js';
import { runSql } from './sql-endpoint.js';

// The Supabase Management API's accounts, organisations and projects. A project made here is a real company
// project of the stand-in: its own database on the run's cluster, keys, auth configuration and deployed
// functions, served at its own host name.
export interface ApiError {
  status: number;
  body: Record<string, unknown>;
}

export interface Organization { id: string; name: string }

interface Account {
  id: string;
  organizations: Organization[];
  // Projects an organisation may have before creation is refused with the free-plan limit; null: no limit.
  freeProjectLimit: number | null;
}

type KeyType = 'publishable' | 'secret';
interface KeyRecord { id: string; type: KeyType; name: string; description: string | null; insertedAt: string }

interface FunctionRecord { id: string; slug: string; name: string; version: number; verifyJwt: boolean; entrypoint: string; createdAt: number; updatedAt: number }

export interface ManagedProject {
  ref: string;
  name: string;
  organizationId: string;
  region: string;
  createdAt: string;
  // GETs of this project answer "COMING_UP" this many times, then "ACTIVE_HEALTHY"; a pinned status stays.
  readyAfterPolls: number;
  polls: number;
  pinnedStatus: string | null;
  hosted: HostedProject;
  keys: KeyRecord[];
  functions: Map<string, FunctionRecord>;
}

export interface ManagementOptions {
  socketDir: string;
  bundleDir: string;
  runDir: string;
  faults: Faults;
  requestLog: RequestLog;
  oauthClient: OAuthClient;
  projectReadyAfterPolls: number;
}

const apiError = (status: number, message: string): ApiError => ({ status, body: { message } });
const projectNotFound = () => apiError(404, 'Project not found');
const lowerLetters = (count: number) => [...randomBytes(count)].map((b) => String.fromCharCode(97 + (b % 26))).join('');
const REGIONS = new Set([
  'us-east-1', 'us-east-2', 'us-west-1', 'us-west-2', 'ca-central-1', 'eu-west-1', 'eu-west-2', 'eu-west-3', 'eu-central-1',
  'eu-central-2', 'eu-north-1', 'ap-south-1', 'ap-southeast-1', 'ap-southeast-2', 'ap-northeast-1', 'ap-northeast-2', 'sa-east-1',
]);
const STATUS = /^[A-Z_]{1,40}$/;

export class ManagementService {
  readonly oauth: ManagementOAuth;
  projectReadyAfterPolls: number;
  private accounts = new Map<string, Account>();
  private personalTokens = new Map<string, string>();
  private projects = new Map<string, ManagedProject>();
  // The account signed in to the platform's web pages, which consents to OAuth authorisations.
  private browserAccountId: string | null = null;

  constructor(private readonly options: ManagementOptions) {
    this.oauth = new ManagementOAuth(options.oauthClient);
    this.projectReadyAfterPolls = options.projectReadyAfterPolls;
  }

  // A new account with its organisations and a personal access token; it also becomes the browser's account.
  createAccount(fields: unknown): Result<{ accessToken: string; organizations: Organization[] }> {
    const given = isObject(fields) ? fields : {};
    const list = given.organizations ?? [{ name: 'Corvane Test Organisation' }];
    if (!Array.isArray(list) || !list.every((o) => isObject(o) && typeof o.name === 'string' && (o.slug === undefined || typeof o.slug === 'string'))) {
      return err('organizations must be a list of {name, slug?}');
    }
    const limit = given.freeProjectLimit ?? null;
    if (limit !== null && (!Number.isInteger(limit) || (limit as number) < 0)) return err('freeProjectLimit must be a whole number');
    const organizations = list.map((o: Record<string, unknown>) => ({ id: (o.slug as string | undefined) ?? lowerLetters(20), name: o.name as string }));
    const account: Account = { id: randomUUID(), organizations, freeProjectLimit: limit as number | null };
    this.accounts.set(account.id, account);
    const accessToken = `sbp_${randomBytes(20).toString('hex')}`;
    this.personalTokens.set(accessToken, account.id);
    this.browserAccountId = account.id;
    return ok({ accessToken, organizations });
  }

  get browserAccount(): string | null {
    return this.browserAccountId;
  }

  accountOf(authorization: string | undefined): Account | null {
    const token = /^Bearer (\S+)$/i.exec(authorization ?? '')?.[1] ?? '';
    const id = this.personalTokens.get(token) ?? this.oauth.accountOf(token);
    return id ? this.accounts.get(id) ?? null : null;
  }

  listOrganizations(account: Account): Organization[] {
    return account.organizations.map((o) => ({ id: o.id, name: o.name }));
  }

  listProjects(account: Account): Record<string, unknown>[] {
    return [...this.projects.values()].filter((p) => this.owns(account, p)).map((p) => this.describe(p));
  }

  async createProject(account: Account, body: unknown): Promise<Result<Record<string, unknown>, ApiError>> {
    if (!isObject(body)) return err(apiError(400, 'the body must be a JSON object'));
    const organization = body.organization_slug ?? body.organization_id;
    for (const [name, value] of [['name', body.name], ['organization_slug', organization], ['db_pass', body.db_pass], ['region', body.region]]) {
      if (typeof value !== 'string' || value === '') return err(apiError(400, `${name} must be a non-empty string`));
    }
    const name = (body.name as string).trim();
    if (name === '' || name.length > 256) return err(apiError(400, 'name must be 1 to 256 characters'));
    if ((body.db_pass as string).length < 8) return err(apiError(400, 'db_pass must be at least 8 characters'));
    if (!REGIONS.has(body.region as string)) return err(apiError(400, `region ${body.region} is not available`));
    if (!account.organizations.some((o) => o.id === organization)) return err(apiError(404, 'Organization not found'));
    const active = [...this.projects.values()].filter((p) => p.organizationId === organization && this.status(p) !== 'REMOVED').length;
    if (account.freeProjectLimit !== null && active >= account.freeProjectLimit) {
      return err(apiError(400, 'The following organization members have reached their maximum limits for the number of active '
        + `free projects within organizations where they are an administrator or owner: admin (${account.freeProjectLimit} project limit). `
        + 'To create a new project, upgrade the organization or pause or delete an existing free project.'));
    }
    const ref = lowerLetters(20);
    const hosted = await HostedProject.start({
      socketDir: this.options.socketDir, bundleDir: this.options.bundleDir, runDir: this.options.runDir, database: `p_${ref}`, publicUrl: projectUrl(ref),
      functions: 'deployed', faults: this.options.faults, requestLog: this.options.requestLog,
    });
    if (!hosted.ok) return err(apiError(500, hosted.error));
    const project: ManagedProject = {
      ref, name, organizationId: organization as string, region: body.region as string, createdAt: new Date().toISOString(),
      readyAfterPolls: this.projectReadyAfterPolls, polls: 0, pinnedStatus: null, hosted: hosted.value, keys: [],
      functions: new Map(),
    };
    this.projects.set(ref, project);
    return ok(this.describe(project));
  }

  project(account: Account, ref: string): Result<ManagedProject, ApiError> {
    const project = this.projects.get(ref);
    return project && this.owns(account, project) ? ok(project) : err(projectNotFound());
  }

  // One poll of a project's status, as the dashboard and provisioning make it.
  pollProject(project: ManagedProject): Record<string, unknown> {
    project.polls += 1;
    return {
      ...this.describe(project),
      database: { host: `db.${project.ref}.supabase.co`, version: '17.4.1.054', postgres_engine: '17', release_channel: 'ga' },
    };
  }

  apiKeys(project: ManagedProject, reveal: boolean): Record<string, unknown>[] {
    const keys = project.hosted.keys;
    const legacy = (name: string, value: string) => ({
      name, api_key: value, id: name, type: 'legacy', prefix: null, description: `Legacy ${name} API key`, hash: null,
      secret_jwt_template: null, inserted_at: project.createdAt, updated_at: project.createdAt,
    });
    return [
      legacy('anon', keys.anonKey),
      legacy('service_role', keys.serviceRoleKey),
      ...project.keys.map((k) => {
        const value = k.type === 'publishable' ? keys.publishableKey : keys.secretKey;
        const shown = k.type === 'secret' && !reveal ? `${value.slice(0, 'sb_secret_'.length + 4)}${'·'.repeat(16)}` : value;
        return {
          name: k.name, api_key: shown, id: k.id, type: k.type, prefix: value.slice(0, 'sb_secret_'.length + 4),
          description: k.description, hash: null,
          secret_jwt_template: k.type === 'secret' ? { role: 'service_role' } : null, inserted_at: k.insertedAt, updated_at: k.insertedAt,
        };
      }),
    ];
  }

  // The project holds one key of each new kind; creating it makes it usable and gives it its name.
  createApiKey(project: ManagedProject, body: unknown): Result<Record<string, unknown>, ApiError> {
    if (!isObject(body) || (body.type !== 'publishable' && body.type !== 'secret')) return err(apiError(400, 'type must be publishable or secret'));
    if (typeof body.name !== 'string' || !/^[a-z_][a-z0-9_]{0,63}$/.test(body.name)) return err(apiError(400, 'name must be lowercase letters, digits and _'));
    if (body.secret_jwt_template !== undefined && body.secret_jwt_template !== null
      && !(isObject(body.secret_jwt_template) && body.secret_jwt_template.role === 'service_role')) {
      return err(apiError(400, 'secret_jwt_template must name the service_role role'));
    }
    const type = body.type;
    if (project.keys.some((k) => k.type === type)) return err(apiError(409, `this project already has a ${type} key`));
    const record: KeyRecord = {
      id: randomUUID(), type, name: body.name, description: typeof body.description === 'string' ? body.description : null,
      insertedAt: new Date().toISOString(),
    };
    project.keys.push(record);
    project.hosted.enableKeys(type);
    return ok(this.apiKeys(project, true).find((k) => k.id === record.id)!);
  }

  async runSql(project: ManagedProject, body: unknown): Promise<Result<unknown[], ApiError>> {
    if (!isObject(body) || typeof body.query !== 'string' || body.query.trim() === '') return err(apiError(400, 'query must be a non-empty string'));
    const result = await runSql(project.hosted.db, body.query);
    return result.ok ? result : err(apiError(400, `Failed to run sql query: ${result.error.formattedError}`));
  }

  patchAuthConfig(project: ManagedProject, body: unknown): Result<Record<string, unknown>, ApiError> {
    const patched = project.hosted.authConfig.patch(body);
    return patched.ok ? patched : err(apiError(400, patched.error));
  }

  async deployFunction(project: ManagedProject, slug: string, form: FormData): Promise<Result<Record<string, unknown>, ApiError>> {
    if (!/^[A-Za-z][A-Za-z0-9_-]{0,127}$/.test(slug)) return err(apiError(400, 'slug must be letters, digits, _ and -'));
    const metadataText = form.get('metadata');
    let metadata: unknown = null;
    try {
      metadata = typeof metadataText === 'string' ? JSON.parse(metadataText) : null;
    } catch {
      metadata = null;
    }
    if (!isObject(metadata) || typeof metadata.entrypoint_path !== 'string') return err(apiError(400, 'metadata must be JSON with entrypoint_path'));
    const files = form.getAll('file').filter((f): f is Exclude<typeof f, string> => typeof f !== 'string');
    const entry = files.find((f) => f.name === metadata.entrypoint_path) ?? (files.length === 1 ? files[0] : undefined);
    if (!entry) return err(apiError(400, `the entrypoint ${metadata.entrypoint_path} is not among the uploaded files`));
    const verifyJwt = metadata.verify_jwt !== false;
    const deployed = await project.hosted.functions.deploy(slug, Buffer.from(await entry.arrayBuffer()),
      verifyJwt ? (request) => jwtRefusal(project.hosted.keys, request) : undefined);
    if (!deployed.ok) return err(apiError(400, `Failed to bundle the function: ${deployed.error}`));
    const now = Date.now();
    const earlier = project.functions.get(slug);
    const record: FunctionRecord = {
      id: earlier?.id ?? randomUUID(), slug, name: typeof metadata.name === 'string' ? metadata.name : slug,
      version: (earlier?.version ?? 0) + 1, verifyJwt, entrypoint: metadata.entrypoint_path,
      createdAt: earlier?.createdAt ?? now, updatedAt: now,
    };
    project.functions.set(slug, record);
    return ok(describeFunction(record));
  }

  listFunctions(project: ManagedProject): Record<string, unknown>[] {
    return [...project.functions.values()].map(describeFunction);
  }

  // Test controls: a project's status pinned or its polling restarted.
  controlProject(ref: string, fields: unknown): Result<Record<string, unknown>> {
    const project = this.projects.get(ref);
    if (!project) return err(`no project ${ref}`);
    if (!isObject(fields)) return err('a JSON object is required');
    if (fields.status !== undefined && fields.status !== null && (typeof fields.status !== 'string' || !STATUS.test(fields.status))) {
      return err('status must be an upper-case status name or null');
    }
    if (fields.readyAfterPolls !== undefined && (!Number.isInteger(fields.readyAfterPolls) || (fields.readyAfterPolls as number) < 0)) {
      return err('readyAfterPolls must be a whole number');
    }
    if (fields.status !== undefined) project.pinnedStatus = fields.status as string | null;
    if (fields.readyAfterPolls !== undefined) {
      project.readyAfterPolls = fields.readyAfterPolls as number;
      project.polls = 0;
    }
    return ok(this.describeForTests(project));
  }

  projectsForTests(): Record<string, unknown>[] {
    return [...this.projects.values()].map((p) => this.describeForTests(p));
  }

  hostedProject(ref: string): HostedProject | null {
    return this.projects.get(ref)?.hosted ?? null;
  }

  async stop(): Promise<void> {
    await Promise.all([...this.projects.values()].map((p) => p.hosted.stop()));
    this.projects.clear();
  }

  private describeForTests(p: ManagedProject): Record<string, unknown> {
    return {
      ...this.describe(p), polls: p.polls, url: projectUrl(p.ref), publishableKey: p.hosted.keys.publishableKey,
      secretKey: p.hosted.keys.secretKey, functions: [...p.functions.keys()],
    };
  }

  private owns(account: Account, project: ManagedProject): boolean {
    return account.organizations.some((o) => o.id === project.organizationId);
  }

  private status(project: ManagedProject): string {
    if (project.pinnedStatus) return project.pinnedStatus;
    return project.polls > project.readyAfterPolls ? 'ACTIVE_HEALTHY' : 'COMING_UP';
  }

  private describe(p: ManagedProject): Record<string, unknown> {
    return {
      id: p.ref, ref: p.ref, organization_id: p.organizationId, organization_slug: p.organizationId, name: p.name, region: p.region,
      created_at: p.createdAt, status: this.status(p),
    };
  }
}

// A function deployed with verify_jwt answers only requests that carry a token this project signed.
function jwtRefusal(keys: ProjectKeys, request: Request): Response | null {
  const token = /^Bearer (\S+)$/i.exec(request.headers.get('authorization') ?? '')?.[1];
  if (!token) return Response.json({ code: 401, message: 'Missing authorization header' }, { status: 401 });
  return keys.signer.verify(token) ? null : Response.json({ code: 401, message: 'Invalid JWT' }, { status: 401 });
}

function describeFunction(f: FunctionRecord): Record<string, unknown> {
  return {
    id: f.id, slug: f.slug, name: f.name, version: f.version, status: 'ACTIVE', created_at: f.createdAt, updated_at: f.updatedAt,
    verify_jwt: f.verifyJwt, import_map: false, entrypoint_path: f.entrypoint,
  };
}
