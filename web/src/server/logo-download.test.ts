import { describe, expect, it } from "vitest";
import type { BackendFetch } from "./backend-fetch";
import { downloadLogo, MAX_LOGO_BYTES } from "./logo-download";

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function png(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  bytes.set(PNG_SIGNATURE.slice(0, length));
  return bytes;
}

const answering =
  (status: number, bytes: Uint8Array): BackendFetch =>
  async () =>
    new Response(bytes as BodyInit, { status });

describe("logo download", () => {
  it("gives a PNG data address for PNG bytes up to 2 MiB", async () => {
    const logo = await downloadLogo(answering(200, png(MAX_LOGO_BYTES)), "https://acme.example/logo.png");
    expect(logo?.startsWith("data:image/png;base64,iVBORw0KGgo")).toBe(true);
  });

  it.each([
    ["one byte over 2 MiB", answering(200, png(MAX_LOGO_BYTES + 1))],
    ["no bytes", answering(200, new Uint8Array())],
    ["bytes that are no PNG", answering(200, new TextEncoder().encode("<svg></svg>"))],
    ["a failed answer", answering(404, png(100))],
  ])("refuses %s", async (_name, fetch) => {
    expect(await downloadLogo(fetch, "https://acme.example/logo.png")).toBeNull();
  });
});
