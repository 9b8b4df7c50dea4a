import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import type { AdminHost } from "./admin-host";
import { AdminScreen } from "./AdminScreen";
import { buttonNamed, click, fakeServer, inDialog, query, type, until } from "./screen-kit";

const SELF = "00000000-0000-4000-8000-00000000000a";
const THIS_PC = "a".repeat(32);
const OTHER_PC = "b".repeat(32);
const SETTINGS = {
  id: true, lockout_threshold: 5, idle_timeout_min: 15, session_max_hours: 12, allow_copy: false, upload_max_mb: 50,
  allowed_types: ["pdf", "txt"], admin_approved_pcs_only: false, log_retention_days: 365, answer_retention_days: 0,
};
const device = (device_id: string, device_name: string, admin_allowed: boolean) =>
  ({ device_id, device_name, os_version: "Windows 11", app_version: "1.1.0", last_seen_at: null, admin_allowed, released_at: null });
const TABLES: Record<string, unknown[]> = {
  tenant_settings: [SETTINGS],
  devices: [device(THIS_PC, "Desk PC", false), device(OTHER_PC, "Hall PC", true)],
  login_events: [
    { id: 1, created_at: "2026-01-02T10:00:00Z", username: "=cmd|' /C calc'!A0", device_id: THIS_PC, event: "login_failed" },
    { id: 2, created_at: "2026-01-01T10:00:00Z", username: "bala", device_id: THIS_PC, event: "forced_logout" },
  ],
  admin_audit: [{ id: 7, created_at: "2026-01-03T10:00:00Z", actor_id: SELF, action: "hold.add", target_table: "legal_holds", target_id: "h1", reason: "Dispute", detail: {} }],
  branding: [{ id: true, company_name: "Halvreth", app_display_name: "Corvane AI", logo_version: 3, approved_version: null }],
};

let root: Root;

function fakeHost(overrides: Partial<AdminHost> = {}) {
  const saved: Array<{ bytes: Uint8Array; name: string }> = [];
  const host: AdminHost = {
    appInfo: async () => ({ version: "1.1.0", osVersion: "Windows 11", deviceName: "Desk PC", installKind: "per_user_nsis" }),
    deviceId: async () => THIS_PC,
    updateCheck: async () => null,
    saveFile: vi.fn(async (bytes: Uint8Array, name: string) => (saved.push({ bytes, name }), { path: `/tmp/${name}`, fileName: name, sha256: "c".repeat(64) })),
    ...overrides,
  };
  return { host, saved };
}

async function open(section: string, answers: Record<string, unknown> = {}, options: { host?: AdminHost; tables?: Record<string, unknown[]>; extra?: Record<string, unknown> } = {}) {
  const fake = fakeServer({ "admin-users:list": { ok: true, users: [] }, "admin-users:recoveryStatus": { ok: true, total: 10, unused: 7, createdAt: null }, ...answers },
    options.tables ?? TABLES, { verifiedTotpFactors: async () => [], getBranding: async () => ({ serverVersion: "1.0.2", approvedVersion: null }), ...options.extra });
  await act(async () => root.render(<AdminScreen server={fake.server} selfId={SELF} host={options.host ?? fakeHost().host} />));
  await click(buttonNamed(section));
  return fake;
}

describe("the records and appearance sections", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(query("#root"));
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it("shows sign-ins by their results and saves them as CSV that a spreadsheet reads as text, recording the export", async () => {
    const { host, saved } = fakeHost();
    const fake = await open("Activity & Audit", {}, { host });
    await until(() => expect(document.querySelectorAll('[data-table="activity-logins"] tbody tr')).toHaveLength(2));
    expect([...document.querySelectorAll('[data-table="activity-logins"] tbody tr td:last-child')].map((c) => c.textContent))
      .toEqual(["Wrong password", "Signed out by an Administrator"]);
    await click(buttonNamed("Export CSV"));
    const csv = new TextDecoder().decode(saved[0]!.bytes);
    expect(csv.replace(/^\uFEFF/, "").split("\r\n")).toEqual([
      "Time,User,PC,Result",
      `2026-01-02T10:00:00Z,'=cmd|' /C calc'!A0,${THIS_PC},Wrong password`,
      `2026-01-01T10:00:00Z,bala,${THIS_PC},Signed out by an Administrator`,
      "",
    ]);
    expect(fake.calls.find((c) => c.name === "log_audit_export")?.body).toEqual({
      p_tab: "logins", p_format: "csv", p_filter: { tab: "logins", search: "", after: null, before: null }, p_row_count: 2, p_file_name: saved[0]!.name, p_sha256: "c".repeat(64),
    });

    await type(query<HTMLInputElement>('input[name="search"]'), "BALA");
    expect(document.querySelectorAll('[data-table="activity-logins"] tbody tr')).toHaveLength(1);
    await click(buttonNamed("Export Excel"));
    expect(query('[data-section="activity"] [role="status"]').textContent).toBe("Excel files cannot be made here.");
    expect(saved).toHaveLength(1);
  });

  it("names administrators by their user names and reads only the chosen time range", async () => {
    const fake = await open("Activity & Audit", { "admin-users:list": { ok: true, users: [{ id: SELF, username: "asha", displayName: "Asha", role: "admin", domainId: null, dailyTokenLimit: null, disabledAt: null, lockedAt: null, lastSignInAt: null, mfaEnrolled: false }] } });
    await click(buttonNamed("Admin actions"));
    await until(() => expect(query('[data-table="activity-admin"] tbody td:nth-child(2)')?.textContent).toBe("asha"));
    await type(query<HTMLInputElement>('[data-section="activity"] input[name="after"]'), "2026-01-03T00:00");
    await until(() => expect(fake.server.readAll).toHaveBeenLastCalledWith(expect.objectContaining({
      table: "admin_audit", filters: [{ column: "created_at", operator: "gte", value: new Date("2026-01-03T00:00").toISOString() }],
    })));
  });

  it("records the opening of an upload before showing it, and shows nothing for an upload that is gone", async () => {
    const previewUpload = vi.fn();
    const upload = { id: "u1", created_at: "2026-01-04T10:00:00Z", user_id: SELF, file_name: "plan.pdf", mime_type: "application/pdf", size_bytes: 2048, sha256: "d".repeat(64), storage_path: `${SELF}/u1/plan.pdf`, status: "confirmed", reason: "Review" };
    const opened: unknown[] = [];
    let gone = false;
    const callProcedure = vi.fn(async (name: string, args: unknown) => {
      if (gone) throw new AppError("NOT_FOUND");
      opened.push([name, args, previewUpload.mock.calls.length]);
    });
    await open("Activity & Audit", {}, { host: fakeHost({ previewUpload }).host, tables: { upload_log: [upload] }, extra: { callProcedure } });
    await click(buttonNamed("Uploads"));
    await until(() => expect(buttonNamed("Open")).toBeDefined());
    await click(buttonNamed("Open"));
    expect(opened).toEqual([["log_upload_opened", { p_upload_id: "u1" }, 0]]);
    expect(previewUpload).toHaveBeenCalledWith({ id: "u1", fileName: "plan.pdf", sizeBytes: 2048, sha256: "d".repeat(64), storagePath: `${SELF}/u1/plan.pdf` });
    gone = true;
    await click(buttonNamed("Open"));
    expect(previewUpload).toHaveBeenCalledTimes(1);
    expect(query('[data-section="activity"] [role="status"]').textContent).toBe(new AppError("NOT_FOUND").message);
  });

  it("saves every table the administrators read in one JSON file", async () => {
    const { host, saved } = fakeHost();
    await open("Data & Retention", {}, { host });
    await click(buttonNamed("Export all data"));
    await until(() => expect(saved).toHaveLength(1));
    const document = JSON.parse(new TextDecoder().decode(saved[0]!.bytes));
    expect(document.tables.devices).toEqual(TABLES.devices);
    expect(document.tables.admin_audit).toEqual(TABLES.admin_audit);
    expect(Object.keys(document.tables)).toHaveLength(21);
    expect(saved[0]!.name).toMatch(/^company-data-\d{4}-\d{2}-\d{2}\.json$/);
  });

  it("refuses an export with more rows than its format takes and saves nothing", async () => {
    const { host, saved } = fakeHost({ buildTable: vi.fn(async () => new Uint8Array([1])) });
    const many = Array.from({ length: 5_001 }, (_, i) => ({ id: i, created_at: "2026-01-01T00:00:00Z", username: `u${i}`, device_id: null, event: "logout" }));
    const fake = await open("Activity & Audit", {}, { host, tables: { login_events: many } });
    await until(() => expect(query('[data-section="activity"] nav span').textContent).toBe("1 of 51"));
    await click(buttonNamed("Export PDF"));
    expect(query('[data-section="activity"] [role="status"]').textContent).toBe("Too many rows for this format. Narrow the date range or the filters.");
    expect([saved.length, fake.calls.some((c) => c.name === "log_audit_export")]).toEqual([0, false]);
  });

  it("counts the records first, says how many a hold keeps and deletes with the password and a reason", async () => {
    const fake = await open("Data & Retention", {
      "admin-delete:preview": { ok: true, matching: 5, held: 2 },
      "admin-delete:delete": { ok: true, deleted: 3, held: 2, related: 0, filesRemoved: 0, filesFailed: 0 },
    });
    await click(buttonNamed("Count matching records"));
    expect(query('[data-preview="deletion"]').textContent).toContain("5 records match; 2 of them stay under a legal hold.");
    await type(query<HTMLInputElement>('input[name="deleteReason"]'), " Old sign-ins ");
    await type(query<HTMLInputElement>('input[name="password"]'), "correct horse 42");
    await click(buttonNamed("Delete 3 records"));
    expect(fake.calls.find((c) => c.body.action === "delete")?.body).toEqual({ action: "delete", table: "login_events", filter: {}, reason: "Old sign-ins", password: "correct horse 42" });
    expect(query('[data-section="data"] [role="status"]').textContent).toBe("3 records were deleted; 2 stay under a legal hold.");
  });

  it("keeps a wrong password's refusal beside the deletion and sends no deletion without a reason", async () => {
    const fake = await open("Data & Retention", {
      "admin-delete:preview": { ok: true, matching: 1, held: 0 },
      "admin-delete:delete": new AppError("INVALID_CREDENTIALS"),
    });
    await click(buttonNamed("Count matching records"));
    await type(query<HTMLInputElement>('input[name="password"]'), "wrong");
    await click(buttonNamed("Delete 1 records"));
    expect(query('[data-card="deletion"] [role="alert"]').textContent).toBe("A reason needs at least 3 characters.");
    expect(fake.calls.some((c) => c.body.action === "delete")).toBe(false);
    await type(query<HTMLInputElement>('input[name="deleteReason"]'), "Old records");
    await type(query<HTMLInputElement>('input[name="password"]'), "wrong");
    await click(buttonNamed("Delete 1 records"));
    expect(query('[data-card="deletion"] [role="alert"]').textContent).toBe(new AppError("INVALID_CREDENTIALS").message);
    expect(query<HTMLInputElement>('input[name="password"]').value).toBe("");
  });

  it("asks for this PC's approval before administrators are held to approved PCs, and never removes this PC", async () => {
    const fake = await open("Security");
    await until(() => expect(document.querySelector('input[name="adminApprovedPcsOnly"]')).not.toBeNull());
    await click(query('input[name="adminApprovedPcsOnly"]'));
    await click(buttonNamed("Save security settings"));
    expect(query('[data-section="security"] > [role="status"]').textContent).toBe("Approve this PC for Admin sign-in first.");
    expect(fake.calls.some((c) => c.body.action === "setSecurity")).toBe(false);
    await click(buttonNamed("Approve", query(`[data-device="${THIS_PC}"]`)));
    expect(fake.calls.find((c) => c.body.action === "setAdminPc")?.body).toEqual({ action: "setAdminPc", deviceId: THIS_PC, allowed: true });
    expect(query('[data-card="recovery-codes"]').textContent).toContain("7 of 10 codes unused.");
  });

  it("refuses to remove the PC the administrator is signed in on", async () => {
    const tables = { ...TABLES, devices: [device(THIS_PC, "Desk PC", true)] };
    const fake = await open("Security", {}, { tables });
    await until(() => expect(document.querySelector(`[data-device="${THIS_PC}"] button`)).not.toBeNull());
    await click(buttonNamed("Remove", query(`[data-device="${THIS_PC}"]`)));
    expect(query('[data-section="security"] > [role="status"]').textContent).toBe("You cannot remove the PC you are signed in on.");
    expect([document.querySelector('[role="dialog"]'), fake.calls.some((c) => c.body.action === "setAdminPc")]).toEqual([null, false]);
  });

  it("sets up the authenticator app with a code it checks and records the change", async () => {
    const verifyTotp = vi.fn(async (_: string, code: string) => code === "123456");
    const fake = await open("Security", {}, { extra: { enrolTotp: async () => ({ factorId: "f1", secret: "SECRET", qrCode: "data:image/svg+xml;utf-8,<svg/>" }), verifyTotp } });
    await until(() => expect(buttonNamed("Set up an authenticator app")).toBeDefined());
    await click(buttonNamed("Set up an authenticator app"));
    await type(query<HTMLInputElement>('input[name="totpCode"]'), "654321");
    await click(buttonNamed("Confirm"));
    expect(query('[data-card="second-factor"] [role="status"]').textContent).toBe("This code is not correct. Try the next one the app shows.");
    expect(fake.calls.some((c) => c.name === "log_mfa_change")).toBe(false);
    await type(query<HTMLInputElement>('input[name="totpCode"]'), "123456");
    await click(buttonNamed("Confirm"));
    expect(verifyTotp).toHaveBeenLastCalledWith("f1", "123456");
    expect(fake.calls.filter((c) => c.name === "log_mfa_change").map((c) => c.body)).toEqual([{ p_action: "enrolled" }]);
  });

  it("uploads a checked logo to its signed address before applying the branding with that version", async () => {
    const uploadFile = vi.fn(async () => {});
    const fake = await open("Branding", {
      "admin-settings:prepareLogoUpload": { ok: true, logoVersion: 4, path: "logo-v4.png", signedUploadUrl: "https://company.example/x", signedUploadToken: "tok" },
      "admin-settings:applyBranding": { ok: true, logoVersion: 4, appDisplayName: "Asha Works" },
    }, { extra: { uploadFile } });
    await until(() => expect(document.querySelector('input[name="appDisplayName"]')).not.toBeNull());
    await type(query<HTMLInputElement>('input[name="appDisplayName"]'), "Asha Works");
    await click(query('input[value="upload"]'));
    const logo = new Uint8Array(64);
    logo.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 2, 0, 0, 0, 2, 0]);
    const input = query<HTMLInputElement>('input[name="logoFile"]');
    Object.defineProperty(input, "files", { value: [new File([logo], "logo.png", { type: "image/png" })] });
    await act(async () => void input.dispatchEvent(new Event("change", { bubbles: true })));
    await click(buttonNamed("Apply branding"));
    await until(() => expect(fake.calls.some((c) => c.body.action === "applyBranding")).toBe(true));
    expect(uploadFile).toHaveBeenCalledWith(expect.objectContaining({ bucketName: "branding", objectName: "logo-v4.png", signedToken: "tok", size: 64 }));
    expect(fake.calls.find((c) => c.body.action === "applyBranding")?.body).toEqual({ action: "applyBranding", appDisplayName: "Asha Works", companyName: "Halvreth", logoVersion: 4 });
  });

  it("says so when there is no earlier branding to go back to", async () => {
    await open("Branding", { "admin-settings:revertBranding": new AppError("NOT_FOUND") });
    await click(buttonNamed("Go back to the earlier branding"));
    await type(query<HTMLTextAreaElement>('[role="dialog"] textarea'), "Old look");
    await click(inDialog("Go back"));
    expect(query('[data-section="branding"] [role="status"]').textContent).toBe("There is no earlier branding to go back to.");
  });

  it("approves this PC's own version for the company", async () => {
    const fake = await open("System & Updates");
    await until(() => expect(buttonNamed("Approve version 1.1.0 for the company")).toBeDefined());
    expect(query('[data-update="state"]').textContent).toBe("This is the newest version.");
    await click(buttonNamed("Approve version 1.1.0 for the company"));
    expect(fake.calls.find((c) => c.name === "admin-settings")?.body).toEqual({ action: "approveVersion", version: "1.1.0" });
  });

  it("turns this PC's desktop notifications off and on through the preference the app keeps", async () => {
    let enabled = true;
    const set = vi.fn((on: boolean) => (enabled = on));
    await open("Notifications", {}, { host: fakeHost({ desktopNotifications: { enabled: () => enabled, set } }).host });
    const toggle = query<HTMLInputElement>('input[name="toasts"]');
    expect(toggle.checked).toBe(true);
    await click(toggle);
    expect([set.mock.calls, toggle.checked]).toEqual([[[false]], false]);
  });

  it("reads the inbox again when a new notification arrives while the section is open", async () => {
    let arrived: (() => void) | null = null;
    const onNotificationArrived = (listener: () => void) => ((arrived = listener), () => (arrived = null));
    const row = (id: number, title: string) => ({ id, type: "upload", title, body: null, created_at: "2026-01-05T10:00:00Z", read_at: null });
    const tables = { ...TABLES, notifications: [row(1, "First upload")] };
    await open("Notifications", {}, { host: fakeHost({ onNotificationArrived }).host, tables });
    const inbox = () => [...document.querySelectorAll('[data-list="inbox"] li')].map((item) => item.textContent?.split(" ")[0]);
    await until(() => expect(inbox()).toEqual(["First"]));
    tables.notifications = [row(2, "Second upload"), row(1, "First upload")];
    await act(async () => arrived!());
    await until(() => expect(inbox()).toEqual(["Second", "First"]));
    await act(() => root.unmount());
    root = createRoot(query("#root"));
    expect(arrived).toBeNull();
  });
});
