import { describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import type { Organisation, ProgressHandler, SetupStateView } from "../host/commands";
import type { JsonObject } from "../host/validate";
import type { ServerClient } from "../server/server-client";
import type { AdminForm } from "./admin-account";
import { newSetup, type SetupProgress } from "./setup-progress";
import { createSetupWizard, type WizardHost } from "./setup-wizard";
import type { ProvisionTarget } from "./targets";

const ORGS: Organisation[] = [{ slug: "acme-org", name: "Acme" }];
const SERVER = { backendUrl: "https://acme.example", publishableKey: "sb_publishable_1" };
const SERVICE_KEY = "service-key-0123456789";
const SECRET = "s".repeat(43);
const TARGET: ProvisionTarget = { kind: "self_hosted", serverUrl: "https://db.acme.example", serviceKey: SERVICE_KEY, clientSlug: "acme" };
const FORM: AdminForm = {
  username: "admin.one",
  displayName: "Asha Rao",
  password: "first-pass-1",
  passwordAgain: "first-pass-1",
  level2Password: "second-pass-2",
  level2PasswordAgain: "second-pass-2",
};

/** A host that keeps the wizard's step and answers runs with the given messages and outcome. */
function fakeHost(run: { messages?: unknown[]; failWith?: string } = {}) {
  let view: SetupStateView | null = null;
  const host = {
    provisionStateLoad: vi.fn(async () => view),
    provisionMarkStep: vi.fn(async (step: number, options: { adminUsername?: string } = {}) => {
      view = { v: 1, wizardStep: 2, provider: null, backendUrl: null, publishableKey: null, ...view };
      view.wizardStep = Math.max(view.wizardStep, step);
      if (options.adminUsername) view.adminUsername = options.adminUsername;
    }),
    provisionSetupSecret: vi.fn(async () => SECRET),
    provisionClear: vi.fn(async () => {}),
    provisionOauthBegin: vi.fn(async () => ORGS),
    provisionOauthCancel: vi.fn(async () => {}),
    provisionUseAccessToken: vi.fn(async () => ORGS),
    provisionListProjects: vi.fn(async (): Promise<JsonObject[]> => [{ ref: "abc", name: "Acme AI", status: "ACTIVE_HEALTHY" }, { name: "no ref" }]),
    provisionRun: vi.fn(async (_target: JsonObject, onProgress: ProgressHandler) => {
      for (const message of run.messages ?? []) onProgress(message);
      if (run.failWith) throw new AppError(run.failWith);
      view = { ...view!, ...SERVER };
      return SERVER;
    }),
    connectionSave: vi.fn(async () => {}),
    openGuide: vi.fn(async () => {}),
    openProviderSite: vi.fn(async () => {}),
  } satisfies WizardHost;
  return host;
}

function wizardWith(host: WizardHost, initial: SetupProgress = newSetup()) {
  const saved: Array<SetupProgress | null> = [];
  const createAdmin = vi.fn(async () => ({ ok: true, userId: "user-1" }));
  const client = {
    callFunction: vi.fn(async (_n: string, _b: unknown, read: (a: unknown) => unknown) => read(await createAdmin())),
  } as unknown as ServerClient;
  const services = {
    host,
    openServer: vi.fn(async () => client),
    deviceRegistration: vi.fn(async (secret: string) => ({ deviceId: "d1", proofKey: secret })),
    continueSignedIn: vi.fn(),
    signIn: vi.fn(async () => services.continueSignedIn),
    saveProgress: (progress: SetupProgress | null) => saved.push(progress),
  };
  const wizard = createSetupWizard(services, initial);
  return { wizard, services, saved, client };
}

describe("the wizard's way through its steps", () => {
  it("asks for a choice before the first step mark, then makes the state with step 2", async () => {
    const host = fakeHost();
    const { wizard } = wizardWith(host);
    await wizard.continueFromHosting();
    expect(host.provisionMarkStep).not.toHaveBeenCalled();
    expect(wizard.get().message).toBe("Please choose where the server runs.");
    wizard.chooseTile("azure");
    await wizard.openConsole();
    await wizard.openGuide();
    await wizard.continueFromHosting();
    expect(host.openProviderSite).toHaveBeenCalledWith("azure");
    expect(host.openGuide).toHaveBeenCalledWith("server_azure");
    expect(wizard.get().progress).toMatchObject({ step: 2, tile: "azure", view: { wizardStep: 2 } });
  });

  it("goes on to the project step with the organisations of a sign-in; a cancelled sign-in shows nothing", async () => {
    const host = fakeHost();
    const { wizard } = wizardWith(host, { step: 2, tile: "supabase", view: null });
    let endSignIn: (failure: AppError) => void = () => {};
    host.provisionOauthBegin.mockImplementationOnce(() => new Promise((_resolve, reject) => (endSignIn = reject)));
    const waiting = wizard.signInToSupabase();
    expect(wizard.get().waitingForBrowser).toBe(true);
    await wizard.cancelSignIn();
    endSignIn(new AppError("CANCELLED"));
    await waiting;
    expect(host.provisionOauthCancel).toHaveBeenCalled();
    expect(wizard.get()).toMatchObject({ message: null, waitingForBrowser: false, progress: { step: 2 } });

    host.provisionOauthBegin.mockRejectedValueOnce(new AppError("BROKER_BUSY"));
    await wizard.signInToSupabase();
    expect(wizard.get().message).toMatch(/^The Supabase sign-in service is busy/);
    await wizard.signInToSupabase();
    expect(wizard.get()).toMatchObject({ organisations: ORGS, progress: { step: 3 }, message: null });
  });

  it.each([
    ["", "Please paste your personal access token."],
    ["sbp_" + "a".repeat(19), "This is not a Supabase personal access token. Please copy the whole token from your Supabase account."],
    ["sbp-" + "a".repeat(20), "This is not a Supabase personal access token. Please copy the whole token from your Supabase account."],
  ])("refuses the token %j before asking the host", async (token, message) => {
    const host = fakeHost();
    const { wizard } = wizardWith(host, { step: 2, tile: "supabase", view: null });
    await wizard.useAccessToken(token);
    expect(wizard.get().message).toBe(message);
    expect(host.provisionUseAccessToken).not.toHaveBeenCalled();
    await wizard.useAccessToken(` sbp_${"a1".repeat(10)} `);
    expect(host.provisionUseAccessToken).toHaveBeenCalledWith(`sbp_${"a1".repeat(10)}`);
    expect(wizard.get().progress.step).toBe(3);
  });

  it("lists existing projects as name and reference, skipping what is no project", async () => {
    const { wizard } = wizardWith(fakeHost(), { step: 3, tile: "supabase", view: null });
    await wizard.loadProjects();
    expect(wizard.get().projects).toEqual([{ ref: "abc", label: "Acme AI (abc)" }]);
  });

  it("shows a failed run's step and message, and Try again runs the same target, whose finished steps the host skips", async () => {
    const failed = { step: "connect", status: "failed", done: 0, total: 6, detail: null };
    const host = fakeHost({ messages: [{ step: "connect", status: "active", done: 0, total: 6, detail: null }, failed], failWith: "SUPABASE_UNREACHABLE" });
    const { wizard } = wizardWith(host, { step: 2, tile: "company", view: null });
    await wizard.runProvisioning(TARGET);
    expect(wizard.get()).toMatchObject({ failureCode: "SUPABASE_UNREACHABLE", progress: { step: 3 } });
    expect(wizard.get().message).toMatch(/^Supabase could not be reached/);
    expect(wizard.get().run?.rows[0]).toMatchObject({ step: "connect", status: "failed" });

    host.provisionRun.mockImplementationOnce(async () => SERVER);
    host.provisionStateLoad.mockResolvedValueOnce({ v: 1, wizardStep: 3, provider: "self_hosted", ...SERVER });
    await wizard.retryProvisioning();
    expect(host.provisionRun.mock.calls.map((call) => call[0])).toEqual([TARGET, TARGET]);
    expect(wizard.get()).toMatchObject({ message: null, progress: { step: 3, view: SERVER } });
  });
});

describe("the administrator and this PC", () => {
  async function atAdminStep() {
    const host = fakeHost();
    const setup = wizardWith(host, { step: 2, tile: "company", view: null });
    await setup.wizard.runProvisioning(TARGET);
    await setup.wizard.continueToAdministrator();
    return { host, ...setup };
  }

  it("creates the administrator with the setup secret, marks step 5 with the user name, then connects and signs in", async () => {
    const { host, wizard, services, client, saved } = await atAdminStep();
    await wizard.createAdministrator(FORM);
    expect(services.openServer).toHaveBeenCalledWith(SERVER);
    expect(services.deviceRegistration).toHaveBeenCalledWith(SECRET);
    expect(client.callFunction).toHaveBeenCalledWith(
      "setup-company",
      expect.objectContaining({ action: "createAdmin", username: "admin.one", device: { deviceId: "d1", proofKey: SECRET } }),
      expect.any(Function),
      { auth: "none", headers: { "x-corvaneai-setup-secret": SECRET } },
    );
    expect(host.provisionMarkStep).toHaveBeenLastCalledWith(5, { adminUsername: "admin.one" });

    await wizard.connectAndSignIn("");
    expect(host.connectionSave).toHaveBeenCalledWith(SERVER);
    expect(services.signIn).toHaveBeenCalledWith("admin.one", "first-pass-1");
    await wizard.finish();
    expect(host.provisionClear).toHaveBeenCalled();
    expect(services.continueSignedIn).toHaveBeenCalledOnce();
    expect(saved.at(-1)).toBeNull();
  });

  it("shows the problems of the form and sends nothing", async () => {
    const { host, wizard } = await atAdminStep();
    await wizard.createAdministrator({ ...FORM, passwordAgain: "other-pass-1" });
    expect(wizard.get().adminProblems).toEqual({ passwordAgain: "The two passwords are not the same." });
    expect(host.provisionSetupSecret).not.toHaveBeenCalled();
  });

  it("asks for the password again after a refused sign-in", async () => {
    const { wizard, services } = await atAdminStep();
    await wizard.createAdministrator(FORM);
    services.signIn.mockRejectedValueOnce(new AppError("INVALID_CREDENTIALS"));
    await wizard.connectAndSignIn("");
    expect(wizard.get().message).toBe("The username or password is incorrect.");
    expect(wizard.knowsPassword()).toBe(false);
    await wizard.connectAndSignIn("typed-again-1");
    expect(services.signIn).toHaveBeenLastCalledWith("admin.one", "typed-again-1");
  });

  it("keeps every secret out of the position it saves", async () => {
    const { wizard, saved } = await atAdminStep();
    await wizard.createAdministrator(FORM);
    await wizard.connectAndSignIn("");
    const kept = JSON.stringify(saved);
    for (const secret of [SERVICE_KEY, SECRET, FORM.password, FORM.level2Password]) expect(kept).not.toContain(secret);
    expect(saved.at(-1)).toMatchObject({ step: 5, view: { adminUsername: "admin.one" } });
  });
});
