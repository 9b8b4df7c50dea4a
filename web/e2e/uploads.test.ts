import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { installFakeHost } from "./fake-host/install";
import { useHarness } from "./harness";
import { NodePc, PASSWORD } from "./server-accounts";

// The upload dialog in Chromium with the page's real server client, against the stand-in's functions and
// storage. The dialog runs alone on a page of its own (e2e/pages/uploads.html) until a screen opens it.

const WEB = fileURLToPath(new URL("..", import.meta.url));
const LEVEL2 = "second secret 77";
const MIB = 1_048_576;
const RESUMABLE = "/storage/v1/upload/resumable/sign/";

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));
let vite: ViteDevServer;
let users = 0;

beforeAll(async () => {
  vite = await createServer({
    root: WEB,
    configFile: false,
    plugins: [react()],
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, hmr: false },
  });
  await vite.listen();
}, 30_000);
afterAll(() => vite?.close());
afterEach(() => companyServer().control("DELETE", "faults"));

interface Picked {
  fileName: string;
  bytes: Uint8Array;
}

/** A user with a Level-2 password, signed in on a registered PC; the session lies in the host's store. */
async function signedInHost(): Promise<{ host: FakeHost; userId: string }> {
  const { backendUrl, publishableKey, send, control } = companyServer();
  const username = `uploader${++users}`;
  const { userId } = (await control("POST", "users", { username, password: PASSWORD, level2Password: LEVEL2 })) as { userId: string };
  const { session } = await (await new NodePc().register(companyServer())).signInAnswer(companyServer(), username);
  const user = await (await send(`${backendUrl}/auth/v1/user`, {
    headers: { apikey: publishableKey, authorization: `Bearer ${session.access_token}` },
  })).json();
  const host = new FakeHost({ connection: { backendUrl, publishableKey } });
  host.sessions.set(`sb-${new URL(backendUrl).hostname.split(".")[0]}-auth-token`, JSON.stringify({ ...session, user }));
  return { host, userId };
}

async function openDialog(host: FakeHost, query = "types=pdf,docx,txt&maxMb=50"): Promise<Page> {
  const context = await harness().browser.newContext();
  const page = await context.newPage();
  await installFakeHost(page, host);
  await page.goto(`${vite.resolvedUrls!.local[0]}e2e/pages/uploads.html?${query}`);
  await page.locator('[data-screen="upload_dialog"]').waitFor();
  return page;
}

async function pick(page: Page, host: FakeHost, file: Picked) {
  host.files.pickDialog = () => file;
  await page.getByRole("button", { name: "Choose a file…" }).click();
}

async function submit(page: Page, password = LEVEL2) {
  await page.getByLabel("Level-2 password").fill(password);
  await page.getByLabel("Reason for the upload").fill("Audit evidence");
  await page.getByRole("button", { name: "Upload" }).click();
}

const alert = (page: Page) => page.getByRole("alert");

async function secret(): Promise<string> {
  return ((await companyServer().control("GET", "info")) as { secretKey: string }).secretKey;
}

async function uploadsOf(userId: string): Promise<Array<{ id: string; status: string; storage_path: string }>> {
  const { backendUrl, send } = companyServer();
  const key = await secret();
  const answer = await send(`${backendUrl}/rest/v1/upload_log?user_id=eq.${userId}&select=id,status,storage_path&order=created_at`, {
    headers: { apikey: key, authorization: `Bearer ${key}` },
  });
  return (await answer.json()) as Array<{ id: string; status: string; storage_path: string }>;
}

async function requests(path: string) {
  return (await companyServer().control("GET", `requests?path=${encodeURIComponent(path)}`)) as Array<{
    method: string;
    path: string;
    body: string;
  }>;
}

const text = (value: string) => new TextEncoder().encode(value);
/** A PDF head followed by a pattern, `size` bytes in all. */
function pdfOf(size: number): Uint8Array {
  const bytes = new Uint8Array(size).map((_, index) => (index * 31) % 251);
  bytes.set(text("%PDF-1.7\n"));
  return bytes;
}

describe("the upload dialog", () => {
  it("refuses each file the checks turn away with its own message", async () => {
    const { host } = await signedInHost();
    const page = await openDialog(host, "types=pdf,docx,txt&maxMb=2");
    const cases: Array<[Picked, string]> = [
      [{ fileName: "plan.docm", bytes: text("x") }, "Macro files (such as .xlsm, .docm, .pptm) and programs cannot be uploaded."],
      [{ fileName: "data.csv", bytes: text("a;b") }, "This file type is not allowed. You can upload: PDF, Word (.docx), Text (.txt)."],
      [{ fileName: "empty.txt", bytes: new Uint8Array(0) }, "This file is empty."],
      [{ fileName: "big.pdf", bytes: new Uint8Array(2 * MIB + 1) }, "This file is larger than the upload limit of 2 MB."],
      [{ fileName: "fake.pdf", bytes: text("hello") }, "This file is not a real PDF file, or it contains macros, so it cannot be uploaded."],
      [{ fileName: "notes.docx", bytes: text("plain words") }, "This file is not a real Word (.docx) file, or it contains macros, so it cannot be uploaded."],
    ];
    for (const [file, message] of cases) {
      await pick(page, host, file);
      await expect.poll(() => alert(page).textContent()).toBe(message);
    }

    host.fail("upload_hash", "IO");
    await pick(page, host, { fileName: "report.pdf", bytes: text("%PDF-1.7 report") });
    await expect.poll(() => alert(page).textContent()).toBe("The file could not be read on this PC. Please choose it again.");
    host.fail("upload_hash", null);

    host.delay("upload_hash", 2_000);
    await pick(page, host, { fileName: "report.pdf", bytes: text("%PDF-1.7 report") });
    await page.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => alert(page).textContent()).toBe("The check of the file was stopped. Choose the file again to upload it.");
    host.delay("upload_hash", 0);

    await pick(page, host, { fileName: "report.pdf", bytes: text("%PDF-1.7 report") });
    await submit(page, "wrong password 1");
    await expect.poll(() => alert(page).textContent()).toBe(
      "The Level-2 password is not correct. 4 attempts are left before uploads are locked.",
    );
  });

  it("sends 20 MiB through the resumable path past two 503 answers, and the server confirms it", async () => {
    const { host, userId } = await signedInHost();
    const page = await openDialog(host);
    const bytes = pdfOf(20 * MIB);
    await companyServer().control("DELETE", "requests");
    await companyServer().control("POST", "faults", { path: RESUMABLE, method: "PATCH", statuses: [null, 503, 503] });
    await pick(page, host, { fileName: "Line 3 report.pdf", bytes });
    await submit(page);
    await page.getByText("The file was uploaded.").waitFor({ timeout: 30_000 });
    const [record] = await uploadsOf(userId);
    expect(record?.status).toBe("confirmed");
    const { backendUrl, send } = companyServer();
    const key = await secret();
    const stored = await send(`${backendUrl}/storage/v1/object/uploads/${record!.storage_path.split("/").map(encodeURIComponent).join("/")}`, {
      headers: { apikey: key, authorization: `Bearer ${key}` },
    });
    const storedBytes = new Uint8Array(await stored.arrayBuffer());
    expect(Buffer.from(storedBytes).equals(Buffer.from(bytes))).toBe(true);
    const tus = await requests(RESUMABLE);
    expect(tus.filter((r) => r.method === "HEAD")).toHaveLength(2);
    expect(await page.evaluate(() => (window as unknown as { __uploaded: Array<{ upload: { id: string } }> }).__uploaded[0]?.upload.id)).toBe(record!.id);
    expect(await page.evaluate(() => document.body.dataset.idleHolds)).toBe("0");
  }, 60_000);

  it("cancelling in the middle removes the server's upload and discards its record", async () => {
    const { host, userId } = await signedInHost();
    const page = await openDialog(host);
    await companyServer().control("DELETE", "requests");
    await companyServer().control("POST", "faults", { path: RESUMABLE, method: "PATCH", delayMs: 3_000, times: 2 });
    await pick(page, host, { fileName: "plan.pdf", bytes: pdfOf(8 * MIB) });
    await submit(page);
    await page.getByText("Sending the file to your company server…").waitFor();
    expect(await page.evaluate(() => document.body.dataset.idleHolds)).toBe("1");
    await page.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => alert(page).textContent()).toBe(
      "The upload was cancelled. Enter your Level-2 password again to upload the file.",
    );
    await expect.poll(async () => (await uploadsOf(userId))[0]?.status).toBe("discarded");
    const tus = await requests(RESUMABLE);
    const patched = tus.find((r) => r.method === "PATCH");
    expect(tus.filter((r) => r.method === "DELETE").map((r) => r.path)).toEqual([patched!.path]);
  }, 60_000);

  it("a file that changed after its check fails the server's fingerprint check at verify", async () => {
    const { host, userId } = await signedInHost();
    const page = await openDialog(host, "types=pdf&maxMb=100");
    await companyServer().control("PUT", "settings", { upload_max_mb: 100 });
    try {
      await companyServer().control("DELETE", "requests");
      const file = { fileName: "scan.pdf", bytes: pdfOf(65 * MIB) };
      await pick(page, host, file);
      await page.getByLabel("Level-2 password").waitFor();
      file.bytes[40 * MIB] ^= 0xff;
      await submit(page);
      await expect.poll(() => alert(page).textContent(), { timeout: 60_000 }).toBe("The upload was damaged. Please try again.");
      const calls = (await requests("/functions/v1/register-upload")).filter((r) => r.method === "POST");
      // Damaged bytes are kept on the server for the administrators: nothing is discarded.
      expect(calls.map((r) => (JSON.parse(r.body) as { action: string }).action)).toEqual(["prepare", "verify"]);
      expect((await uploadsOf(userId))[0]?.status).toBe("damaged");
    } finally {
      await companyServer().control("PUT", "settings", { upload_max_mb: 50 });
    }
  }, 90_000);
});
