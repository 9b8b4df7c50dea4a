import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";
import { createUser, PASSWORD } from "./server-accounts";
import { insertRows, selectRows } from "./server-rows";

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));

/** A connected PC on which `username` signs in; the page shows what follows the password. */
async function signIn(username: string, beforeSignIn?: (page: Page) => void) {
  const { backendUrl, publishableKey } = companyServer();
  const host = new FakeHost({ connection: { backendUrl, publishableKey } });
  await companyServer().control("POST", "devices", { publicKey: host.device.info().devicePublicKey, adminAllowed: true });
  const page = await harness().open(host);
  beforeSignIn?.(page);
  const form = await screen(page, "signin");
  await form.locator('input[name="username"]').fill(username);
  await form.locator('input[name="password"]').fill(PASSWORD);
  await form.locator('button[type="submit"]').click();
  return { host, page };
}

const openRoute = (page: Page, label: string) => page.locator("nav button", { hasText: label }).click();
const texts = (page: Page, selector: string) => page.locator(selector).allTextContents();
const minutesAfter = (start: string, minutes: number) => new Date(Date.parse(start) + minutes * 60_000).toISOString();

describe("a user's home and history", () => {
  it("welcomes the user with the current notice, and shows only the user's own prompts by day and uploads 50 at a time", async () => {
    const userId = await createUser(companyServer(), "dana", { displayName: "Dana Iyer" });
    const otherId = await createUser(companyServer(), "eshan");
    await insertRows(companyServer(), "notices", [
      { title: "Office closed", body: "Closed on 1 January." },
      { title: "Old notice", body: "Gone.", ended_at: "2026-12-01T00:00:00Z" },
    ]);
    const prompt = (user: string, text: string, at: string) => ({ user_id: user, prompt: text, decision: "allowed", created_at: at });
    await insertRows(companyServer(), "prompt_log", [
      prompt(userId, "What is the GST rate on services?", "2026-12-29T05:00:00Z"),
      prompt(userId, "Draft a leave letter", "2026-12-30T18:29:00Z"),
      prompt(userId, "Summarise the audit report", "2026-12-30T18:31:00Z"),
      prompt(userId, "Explain TDS on rent", "2026-12-31T08:00:00Z"),
      prompt(otherId, "Someone else's question", "2026-12-31T09:00:00Z"),
    ]);
    const upload = (user: string, name: string, minute: number, fields: object = {}) => ({
      user_id: user, file_name: name, mime_type: "application/pdf", size_bytes: 1_000 + minute, sha256: "ab".repeat(32),
      storage_path: `${user}/${minute}/${name}`, status: "confirmed", reason: "Monthly close", description: null,
      created_at: minutesAfter("2026-12-01T00:00:00Z", minute), ...fields,
    });
    await insertRows(companyServer(), "upload_log", [
      ...Array.from({ length: 60 }, (_, i) =>
        upload(userId, `invoice-${String(i + 1).padStart(2, "0")}.pdf`, i + 1, i === 6 ? { description: "Vendor 50% advance" } : {})),
      upload(userId, "draft.pdf", 100, { status: "prepared" }),
      upload(otherId, "other.pdf", 101),
    ]);

    const { page } = await signIn("dana");
    const home = await screen(page, "home");
    await home.getByRole("heading", { name: "Welcome, Dana Iyer", exact: true }).waitFor();
    await expect.poll(() => texts(page, ".admin-notice strong")).toEqual(["Office closed"]);
    await expect.poll(() => home.locator(".tokens-left").textContent()).toMatch(/ tokens left today$/);

    await openRoute(page, "History");
    const history = await screen(page, "history");
    await expect.poll(() => texts(page, ".history-day h4")).toEqual(["31 December 2026", "30 December 2026", "29 December 2026"]);
    expect(await texts(page, ".history-day .prompt-text")).toEqual([
      "Explain TDS on rent", "Summarise the audit report", "Draft a leave letter", "What is the GST rate on services?",
    ]);
    expect(await history.locator("button", { hasText: "Show older prompts" }).count()).toBe(0);

    await expect.poll(async () => (await texts(page, ".history-upload .file-name")).length).toBe(50);
    expect((await texts(page, ".history-upload .file-name")).slice(0, 2)).toEqual(["invoice-60.pdf", "invoice-59.pdf"]);
    await history.locator("button", { hasText: "Show more uploads" }).click();
    await expect.poll(async () => (await texts(page, ".history-upload .file-name")).length).toBe(60);
    expect((await texts(page, ".history-upload .file-name")).at(-1)).toBe("invoice-01.pdf");
    expect(await history.locator("button", { hasText: "Show more uploads" }).count()).toBe(0);

    // A percent sign is the text itself, not a wildcard that would also find invoice-50.pdf.
    await history.locator('input[name="history-search"]').fill("50%");
    await history.locator('button[type="submit"]').click();
    await expect.poll(() => texts(page, ".history-upload .file-name")).toEqual(["invoice-07.pdf"]);
    expect(await history.locator(".history-prompts .empty").textContent()).toBe("No prompts match your search.");

    await history.locator('input[name="history-search"]').fill("gst");
    await history.locator('button[type="submit"]').click();
    await expect.poll(() => texts(page, ".history-day .prompt-text")).toEqual(["What is the GST rate on services?"]);
    await expect.poll(() => texts(page, ".history-upload .file-name")).toEqual([]);

    await history.locator("button", { hasText: "Ask again" }).click();
    expect(await page.locator('nav button[aria-current="page"]').textContent()).toBe("Chat");
    expect(await page.evaluate(() => document.querySelector("[data-screen=history]"))).toBeNull();
  });

  it("opens an upload from History in the preview dock", async () => {
    const userId = await createUser(companyServer(), "farah");
    await insertRows(companyServer(), "upload_log", [{
      user_id: userId, file_name: "policy.pdf", mime_type: "application/pdf", size_bytes: 10, sha256: "cd".repeat(32),
      storage_path: `${userId}/1/policy.pdf`, status: "confirmed", reason: "Review", description: "HR policy",
    }]);
    const { page } = await signIn("farah");
    await screen(page, "home");
    await openRoute(page, "History");
    const history = await screen(page, "history");
    await expect.poll(() => history.locator(".history-upload p").allTextContents()).toEqual(["Reason: Review", "Description: HR policy"]);
    await history.locator("button", { hasText: "Preview" }).click();
    await page.locator('aside[aria-label="File preview"]').waitFor();
  });
});

describe("an administrator's notifications", () => {
  it("accepts the agreement, counts unread, hears a new one live, and marks one and then all read", async () => {
    await createUser(companyServer(), "ravi", { role: "admin", displayName: "Ravi Rao" });
    const earlier = await insertRows(companyServer(), "notifications", [1, 2, 3].map((n) => ({
      type: "upload_flagged", title: `Upload ${n} flagged`, body: null, created_at: minutesAfter("2026-12-31T06:00:00Z", n),
    })));
    let joined = false;
    const { host, page } = await signIn("ravi", (page) =>
      page.on("websocket", (socket) =>
        socket.on("framereceived", (frame) => {
          if (String(frame.payload).includes("Subscribed to PostgreSQL")) joined = true;
        })));

    const notice = await screen(page, "notice");
    const accept = notice.locator('button[type="submit"]');
    expect(await accept.isDisabled()).toBe(true);
    await notice.locator('input[name="eula"]').check();
    await accept.click();
    await screen(page, "app");
    const [profile] = await selectRows(companyServer(), "profiles", "username=eq.ravi&select=eula_accepted_at");
    expect(profile?.eula_accepted_at).not.toBeNull();

    const bell = page.locator("button.bell");
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 3 unread");
    await expect.poll(() => joined, { timeout: 15_000 }).toBe(true);
    await insertRows(companyServer(), "notifications", [{ type: "upload_flagged", title: "<b>Tax</b> & more", body: "Q3 <report>.pdf" }]);
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 4 unread");
    await expect.poll(() => host.desktop.notifications).toEqual([
      { title: "&lt;b&gt;Tax&lt;/b&gt; &amp; more", body: "Q3 &lt;report&gt;.pdf" },
    ]);
    host.desktop.notifications.length = 0;

    await bell.click();
    const inbox = await screen(page, "inbox");
    await expect.poll(() => texts(page, ".inbox-list .title")).toEqual([
      "<b>Tax</b> & more", "Upload 3 flagged", "Upload 2 flagged", "Upload 1 flagged",
    ]);
    expect(await inbox.locator(".inbox-list b").count()).toBe(0);
    await insertRows(companyServer(), "notifications", [{ type: "device_released", title: "PC released", body: null }]);
    await expect.poll(() => texts(page, ".inbox-list .title")).toEqual([
      "PC released", "<b>Tax</b> & more", "Upload 3 flagged", "Upload 2 flagged", "Upload 1 flagged",
    ]);
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 5 unread");
    await expect.poll(() => host.desktop.notifications).toEqual([{ title: "PC released", body: "" }]);

    await inbox.locator(`li[data-id="${earlier[0]!.id}"] button`, { hasText: "Mark read" }).click();
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 4 unread");
    const marked = await selectRows(companyServer(), "notifications", `id=eq.${earlier[0]!.id}&select=read_at`);
    expect(marked[0]?.read_at).not.toBeNull();

    await inbox.locator("button", { hasText: "Mark all read" }).click();
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, none unread");
    expect(await selectRows(companyServer(), "notifications", "read_at=is.null&select=id")).toEqual([]);
    expect(await inbox.locator("button", { hasText: "Mark read" }).count()).toBe(0);
  });
});

describe("display preferences", () => {
  it("apply the text size and contrast to the whole page at once and again after a restart", async () => {
    await createUser(companyServer(), "gita");
    const { page } = await signIn("gita");
    await screen(page, "home");
    await openRoute(page, "General Settings");
    const settings = await screen(page, "settings");
    const root = () =>
      page.evaluate(() => ({
        size: document.documentElement.dataset.textSize,
        contrast: document.documentElement.dataset.contrast,
        fontSize: getComputedStyle(document.documentElement).fontSize,
        background: getComputedStyle(document.documentElement).backgroundColor,
      }));

    await settings.locator('input[name="text-size"][value="130"]').check();
    expect(await root()).toMatchObject({ size: "130", fontSize: "20.8px" });

    await settings.locator('input[name="typed-size"]').fill("90");
    await settings.locator(".typed-size button").click();
    expect(await root()).toMatchObject({ size: "100", fontSize: "14.4px" });

    await settings.locator('input[name="typed-size"]').fill("250");
    await settings.locator(".typed-size button").click();
    expect(await settings.locator('.typed-size [role="alert"]').textContent()).toBe("Enter a whole number from 50 to 200.");
    expect(await root()).toMatchObject({ size: "100", fontSize: "14.4px" });

    const before = (await root()).background;
    await settings.locator('input[name="high-contrast"]').check();
    expect(await root()).toMatchObject({ contrast: "high", background: "rgb(0, 0, 0)" });
    expect(before).not.toBe("rgb(0, 0, 0)");

    await page.reload();
    await screen(page, "home");
    expect(await root()).toMatchObject({ size: "100", contrast: "high", fontSize: "14.4px" });
  });
});
