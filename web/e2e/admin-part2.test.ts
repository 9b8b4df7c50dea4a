import { afterEach, describe, expect, it, vi } from "vitest";
import { ACTIVITY_TABS, csvText, exportRows } from "../src/admin/activity";
import { recordsApi } from "../src/admin/records-api";
import { runUpdateFlow } from "../src/app/update-flow";
import { sha256Hex } from "../src/lib/sha256";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";
import { PASSWORD, pageClientSignedIn } from "./page-client";
import { currentTotpStep, totpCode } from "./server-accounts";
import { signInOnServer } from "./signed-in";

// The records and appearance actions from the page's own server client against the stand-in: an audit export
// recorded and read back, a deletion that a legal hold refuses, an approved version that the update flow of an
// older PC installs, the authenticator app set up and removed; and in Chromium, branding applied on one PC showing on another signed-in one.

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));
if (typeof WebSocket === "undefined") vi.stubGlobal("WebSocket", class {});

afterEach(async () => {
  await companyServer().control("PUT", "branding", { companyName: "Halvreth", appDisplayName: "Corvane AI", logoVersion: 0, approvedVersion: null });
});

/** A page of its own PC with the user signed in and the application open. */
async function openSignedIn(username: string, fields: { role?: string; domainId?: string | null }) {
  const host = new FakeHost();
  await signInOnServer(companyServer(), host, { username, ...fields });
  const page = await harness().open(host);
  await screen(page, "app");
  return { page, host };
}

describe("records and appearance from the page", () => {
  it("records an audit export of the sign-ins that reads back with the file's digest and row count", async () => {
    const server = await pageClientSignedIn(companyServer(), "asha", { role: "admin" });
    const logins = ACTIVITY_TABS.find((tab) => tab.name === "logins")!;
    const rows = (await server.readAll(logins.read)).map((row) => logins.cells(row as Record<string, unknown>, String));
    expect(rows.map((cells) => cells[1])).toContain("asha");
    const csv = new TextEncoder().encode(csvText(logins.headings, exportRows(rows, "csv")!));
    const record = { p_tab: "logins", p_format: "csv", p_filter: { tab: "logins", search: "" }, p_row_count: rows.length, p_file_name: "activity-logins.csv", p_sha256: await sha256Hex(csv) };
    await server.callProcedure("log_audit_export", record);
    const audit = ACTIVITY_TABS.find((tab) => tab.name === "admin")!;
    const recorded = (await server.readAll(audit.read)) as Array<{ action: string; detail: Record<string, unknown> }>;
    expect(recorded.filter((r) => r.action === "audit.export").map((r) => r.detail)).toEqual([
      { tab: "logins", format: "csv", filter: { tab: "logins", search: "" }, rowCount: rows.length, fileName: "activity-logins.csv", sha256: record.p_sha256 },
    ]);
  });

  it("keeps the sign-ins a legal hold covers and deletes only with the administrator's password", async () => {
    const server = await pageClientSignedIn(companyServer(), "dhruv", { role: "admin" });
    const records = recordsApi(server);
    const everything = { before: new Date(Date.now() + 60_000).toISOString() };
    await records.addLegalHold(["login_events"], {}, "Pending investigation");
    const preview = await records.previewDeletion("login_events", everything);
    expect(preview.matching).toBeGreaterThan(0);
    expect(preview.held).toBe(preview.matching);
    await expect(records.deleteRecords("login_events", everything, "Clean-up", "not the password 1")).rejects.toMatchObject({ code: "INVALID_CREDENTIALS" });
    const done = await records.deleteRecords("login_events", everything, "Clean-up", PASSWORD);
    expect([done.deleted, done.held]).toEqual([0, preview.matching]);
    expect((await records.previewDeletion("login_events", everything)).matching).toBe(preview.matching);
  });

  it("enrols an authenticator app with its code and removes it again, each change in the audit", async () => {
    const server = await pageClientSignedIn(companyServer(), "hema", { role: "admin" });
    const enrolment = await server.enrolTotp("Admin phone");
    expect(enrolment.qrCode).toMatch(/^data:image\/svg\+xml/);
    expect(await server.verifyTotp(enrolment.factorId, "000000")).toBe(false);
    expect(await server.verifyTotp(enrolment.factorId, totpCode(enrolment.secret, currentTotpStep()))).toBe(true);
    await server.callProcedure("log_mfa_change", { p_action: "enrolled" });
    expect(await server.verifiedTotpFactors()).toEqual([enrolment.factorId]);
    await server.removeFactor(enrolment.factorId);
    await server.callProcedure("log_mfa_change", { p_action: "removed" });
    expect(await server.verifiedTotpFactors()).toEqual([]);
    const audit = ACTIVITY_TABS.find((tab) => tab.name === "admin")!;
    const actions = ((await server.readAll(audit.read)) as Array<{ action: string }>).map((r) => r.action);
    expect(actions.filter((a) => a.startsWith("mfa."))).toEqual(["mfa.removed", "mfa.enrolled"]);
  });

  it("has an older PC install the version an administrator approved", async () => {
    const server = await pageClientSignedIn(companyServer(), "esha", { role: "admin" });
    // Approved from a PC that already runs the newer version.
    await recordsApi(server).approveVersion("1.2.0");
    const { approvedVersion } = await server.getBranding();
    expect(approvedVersion).toBe("1.2.0");
    const host = {
      appInfo: async () => ({ version: "1.1.0", osVersion: "Windows 11", deviceName: "Old PC", installKind: "per_user_nsis" }),
      updateCheck: async () => ({ version: "1.2.0", notes: "", serverVersion: null }),
      updateInstall: vi.fn(async () => {}),
    };
    const ticket = { isCurrent: () => true, set: vi.fn() };
    expect(await runUpdateFlow(approvedVersion, host, ticket)).toBe(true);
    expect(host.updateInstall).toHaveBeenCalledWith("1.2.0");
  });

  it("shows new branding on another signed-in PC at once", async () => {
    const admin = await openSignedIn("farah", { role: "admin" });
    const other = await openSignedIn("gopal", { domainId: "QQV" });
    await admin.page.getByRole("button", { name: "Admin Settings", exact: true }).click();
    await admin.page.getByRole("button", { name: "Branding", exact: true }).click();
    const name = admin.page.locator('input[name="appDisplayName"]');
    await expect.poll(() => name.inputValue()).toBe("Corvane AI");
    await name.fill("Acme Works");
    await admin.page.getByRole("button", { name: "Apply branding" }).click();
    await expect.poll(() => admin.page.locator('[data-section="branding"] [role="status"]').textContent())
      .toBe("The branding was applied. Every signed-in PC shows it now.");
    await expect.poll(() => other.page.title(), { timeout: 10_000 }).toBe("Acme Works");
    expect(other.host.desktop.windowTitle).toBe("Acme Works");
  });
});
