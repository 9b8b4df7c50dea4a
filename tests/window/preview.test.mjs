// The dock's engines in the real window: pdf.js from the page's own files (in memory and by ranges through the
// host's preview cache), raw-deflate streams, and an SVG picture drawn onto a canvas. Run under xvfb-run.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateRawSync } from "node:zlib";
import { Driver } from "../webdriver/driver.mjs";

const binary = process.env.CVA_APP_BINARY;
if (!binary) throw new Error("set CVA_APP_BINARY to the test build of corvane-ai");
const dist = process.env.CVA_PAGE_DIST ?? new URL("../../web/dist", import.meta.url).pathname;

const home = mkdtempSync(join(tmpdir(), "cva-preview-window-"));
const env = {
  PATH: process.env.PATH,
  DISPLAY: process.env.DISPLAY,
  XAUTHORITY: process.env.XAUTHORITY ?? "",
  HOME: home,
  XDG_CONFIG_HOME: join(home, "config"),
  XDG_DATA_HOME: join(home, "data"),
  XDG_CACHE_HOME: join(home, "cache"),
  XDG_RUNTIME_DIR: join(home, "runtime"),
  WEBKIT_DISABLE_COMPOSITING_MODE: "1",
  LIBGL_ALWAYS_SOFTWARE: "1",
};

/** A one-page PDF: a blue box and a line of text in a standard font. */
function onePagePdf() {
  const content = "0.2 0.4 0.8 rg 72 500 300 200 re f BT /F1 36 Tf 72 400 Td (Preview) Tj ET";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let text = "%PDF-1.7\n";
  const offsets = objects.map((body, index) => {
    const at = text.length;
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((at) => `${String(at).padStart(10, "0")} 00000 n \n`).join("")}`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, "latin1");
}

// Draws page 1 with the page's own pdf.js module, from bytes or from a preview-cache entry read by ranges; the
// number of pixels that are not white, and how many bytes were read from the cache.
const drawPdf = `
  const [moduleUrl, base64, fromCache] = args;
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const { openPdf } = await import(moduleUrl);
  let source = { bytes };
  let cacheRead = 0;
  if (fromCache) {
    const ipc = window.__CVA_IPC__;
    const hash = [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map((b) => b.toString(16).padStart(2, "0")).join("");
    const handle = await ipc.invoke("preview_cache_begin", { sizeBytes: bytes.length, sha256: hash });
    await ipc.invoke("preview_cache_append", bytes, { headers: { "x-handle": handle, "x-offset": "0" } });
    await ipc.invoke("preview_cache_finish", { handle });
    source = { reader: { sizeBytes: bytes.length, async read(offset, length) {
      const piece = new Uint8Array(await ipc.invoke("preview_cache_read", { handle, offset, length }));
      cacheRead += piece.length;
      return piece;
    } } };
  }
  const pdf = await openPdf(source);
  const page = await pdf.document.getPage(1);
  const viewport = page.getViewport({ scale: 1 });
  const canvas = document.createElement("canvas");
  canvas.width = viewport.width;
  canvas.height = viewport.height;
  await page.render({ canvas, viewport }).promise;
  const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  let drawn = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] < 200 && data[i + 3] > 0) drawn += 1;
  const pages = pdf.document.numPages;
  await pdf.close();
  return { drawn, pages, cacheRead };`;

describe("the dock's engines in the real window", () => {
  let driver;
  let bus;

  before(async () => {
    for (const dir of ["config", "data", "cache", "runtime"]) mkdirSync(join(home, dir), { recursive: true });
    chmodSync(join(home, "runtime"), 0o700);
    bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
    const address = await new Promise((resolve, reject) => {
      let out = "";
      bus.stdout.on("data", (chunk) => {
        out += chunk;
        if (out.includes("\n")) resolve(out.trim());
      });
      bus.once("exit", () => reject(new Error("the session bus did not start")));
    });
    driver = await Driver.start({ env: { ...env, DBUS_SESSION_BUS_ADDRESS: address } });
    await driver.newSession(binary, ["--automation"]);
    await driver.run(`while (document.readyState !== "complete" || !window.__CVA_IPC__) await new Promise((r) => setTimeout(r, 20));`);
  });

  after(async () => {
    await driver?.deleteSession().catch(() => {});
    await driver?.stop();
    bus?.kill();
    rmSync(home, { recursive: true, force: true });
  });

  test("pdf.js draws a page from bytes and from the preview cache read by ranges", async () => {
    const chunk = readdirSync(join(dist, "assets")).find((name) => /^pdf-document-[\w-]+\.js$/.test(name));
    assert.ok(chunk, "the build holds the PDF module");
    const pdf = onePagePdf().toString("base64");
    const fromBytes = await driver.run(drawPdf, `/assets/${chunk}`, pdf, false);
    assert.equal(fromBytes.pages, 1);
    assert.ok(fromBytes.drawn > 1000, `drawn pixels: ${fromBytes.drawn}`);
    const fromCache = await driver.run(drawPdf, `/assets/${chunk}`, pdf, true);
    assert.ok(fromCache.drawn > 1000 && fromCache.cacheRead > 0, JSON.stringify(fromCache));
  });

  test("raw-deflate streams decompress in the page", async () => {
    const text = "sheet data ".repeat(2_000);
    const packed = deflateRawSync(Buffer.from(text)).toString("base64");
    const unpacked = await driver.run(
      `const bytes = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
       const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
       return await new Response(stream).text();`,
      packed,
    );
    assert.equal(createHash("sha256").update(unpacked).digest("hex"), createHash("sha256").update(text).digest("hex"));
  });

  test("an SVG picture is drawn onto a canvas", async () => {
    const pixel = await driver.run(`
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#ff0000"/></svg>';
      const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = 40;
      canvas.height = 40;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      URL.revokeObjectURL(url);
      return [...context.getImageData(20, 20, 1, 1).data];`);
    assert.deepEqual(pixel, [255, 0, 0, 255]);
  });
});
