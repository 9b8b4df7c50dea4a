import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeIpc, removeFakeIpc } from "../../tests/fake-ipc";
import { sha256Hex } from "../lib/sha256";
import { saveExport, type SaveRequest } from "./save-export";

const BYTES = new TextEncoder().encode("PK document");
const REQUEST: SaveRequest = {
  fileName: "Plan 05-01-2026.docx",
  source: { bytes: BYTES },
  filterName: "Word document",
  exportType: "docx",
  promptId: "8b0f5c8e-4a52-4c59-9a59-6c1f1a3b2d10",
};
const LOG_FAILED =
  "The file is saved, but the download could not be recorded on your company server. Please tell your Administrator.";

describe("saving an exported file", () => {
  afterEach(removeFakeIpc);

  it("records the saved file under the name the user gave it", async () => {
    const ipc = installFakeIpc(() => "/home/asha/Documents/Corvane AI/Line 4 plan.docx");
    const logExport = vi.fn(async () => {});
    const outcome = await saveExport(REQUEST, { logExport, deviceId: "0123456789abcdef0123456789abcdef" });
    const sha256 = await sha256Hex(BYTES);
    expect(outcome).toEqual({
      status: "saved",
      path: "/home/asha/Documents/Corvane AI/Line 4 plan.docx",
      fileName: "Line 4 plan.docx",
      sha256,
      logged: true,
      warning: null,
    });
    expect(ipc.calls.map((call) => call.command)).toEqual(["save_file"]);
    expect(ipc.calls[0].payload).toMatchObject({ defaultName: REQUEST.fileName, filterName: "Word document", extensions: ["docx"] });
    expect(logExport).toHaveBeenCalledWith({
      promptId: REQUEST.promptId,
      exportType: "docx",
      fileName: "Line 4 plan.docx",
      sha256,
      deviceId: "0123456789abcdef0123456789abcdef",
    });
  });

  it("still reports the file as saved when the server could not record it", async () => {
    installFakeIpc(() => "/tmp/a.docx");
    const outcome = await saveExport(REQUEST, { logExport: async () => Promise.reject(new Error("down")), deviceId: null });
    expect(outcome).toMatchObject({ status: "saved", fileName: "a.docx", logged: false, warning: LOG_FAILED });
  });

  it.each([
    ["a cancelled dialog", () => null, { status: "cancelled" }],
    ["a folder that cannot be written", () => Promise.reject("IO"), { code: "IO", message: "The file could not be saved there. Please choose another folder and try again." }],
    ["any other failure", () => Promise.reject("INTERNAL"), { code: "INTERNAL", message: "The file could not be saved. Please try again." }],
  ])("records nothing after %s", async (_name, answer, expected) => {
    installFakeIpc(answer);
    const logExport = vi.fn(async () => {});
    const outcome = saveExport(REQUEST, { logExport, deviceId: null });
    await (("status" in expected) ? expect(outcome).resolves.toEqual(expected) : expect(outcome).rejects.toMatchObject(expected));
    expect(logExport).not.toHaveBeenCalled();
  });

  it("refuses 100 MiB and one byte before the host is asked", async () => {
    const ipc = installFakeIpc();
    const request = { ...REQUEST, source: { bytes: new Uint8Array(104_857_601) } };
    await expect(saveExport(request, { logExport: vi.fn(), deviceId: null })).rejects.toMatchObject({ code: "FILE_SIZE" });
    expect(ipc.calls).toHaveLength(0);
  });

  it("saves a preview-cache entry through the host's cache with the entry's fingerprint", async () => {
    const ipc = installFakeIpc(() => "/tmp/scan.jpeg");
    const logExport = vi.fn(async () => {});
    const source = { previewHandle: "a".repeat(32), sha256: "b".repeat(64) };
    const outcome = await saveExport({ ...REQUEST, source, exportType: "jpg", filterName: "JPEG image" }, { logExport, deviceId: null });
    expect(ipc.calls.map((call) => call.command)).toEqual(["preview_cache_save"]);
    expect(ipc.calls[0].payload).toMatchObject({ handle: "a".repeat(32), extensions: ["jpg", "jpeg"] });
    expect(outcome).toMatchObject({ status: "saved", fileName: "scan.jpeg", sha256: "b".repeat(64) });
  });
});
