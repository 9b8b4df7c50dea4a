import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeIpc, removeFakeIpc } from "../../tests/fake-ipc";
import { AppError } from "./app-error";
import {
  FILE_SIZE_MESSAGE,
  MAX_SAVED_FILE_BYTES,
  encodeForSave,
  revealSavedFile,
  saveGeneratedFile,
  savedFileName,
} from "./save-file";

function randomBytes(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let start = 0; start < length; start += 65_536) crypto.getRandomValues(bytes.subarray(start, start + 65_536));
  return bytes;
}

describe("saving a generated file", () => {
  afterEach(() => {
    removeFakeIpc();
    vi.restoreAllMocks();
  });

  it.each([1, 2, 3, 98_303, 98_304, 98_305, 2 * 98_304 + 7])("encodes %i bytes as one base64url text", (length) => {
    const bytes = randomBytes(length);
    expect(encodeForSave(bytes)).toBe(Buffer.from(bytes).toString("base64url"));
  });

  it.each([
    ["no bytes", 0],
    ["100 MiB and one byte", MAX_SAVED_FILE_BYTES + 1],
  ])("refuses %s before calling the host", async (_name, length) => {
    const ipc = installFakeIpc();
    const failure = saveGeneratedFile(new Uint8Array(length), "a.bin", "Files", "bin");
    await expect(failure).rejects.toMatchObject({ code: "FILE_SIZE", message: FILE_SIZE_MESSAGE });
    expect(ipc.calls).toHaveLength(0);
  });

  it("sends exactly 100 MiB", async () => {
    const ipc = installFakeIpc(() => "/home/u/Documents/big.bin");
    const saved = await saveGeneratedFile(new Uint8Array(MAX_SAVED_FILE_BYTES), "big.bin", "Files", "bin");
    expect(saved?.fileName).toBe("big.bin");
    const sent = ipc.calls[0]!.payload as { bytesB64: string };
    expect(sent.bytesB64.length).toBe(Math.ceil((MAX_SAVED_FILE_BYTES * 4) / 3));
  }, 30_000);

  it("widens jpg, returns the saved name and the fingerprint", async () => {
    const ipc = installFakeIpc(() => "C:\\Users\\u\\Documents\\Acme\\photo final.jpg");
    const saved = await saveGeneratedFile(new TextEncoder().encode("abc"), "photo.jpg", "JPEG image", "jpg");
    expect(ipc.calls[0]!.payload).toEqual({
      defaultName: "photo.jpg",
      bytesB64: "YWJj",
      filterName: "JPEG image",
      extensions: ["jpg", "jpeg"],
    });
    expect(saved).toEqual({
      path: "C:\\Users\\u\\Documents\\Acme\\photo final.jpg",
      fileName: "photo final.jpg",
      sha256: "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    });
  });

  it("gives null when the user cancels", async () => {
    installFakeIpc(() => null);
    expect(await saveGeneratedFile(new Uint8Array(1), "a.pdf", "PDF", "pdf")).toBeNull();
  });

  it.each([
    ["IO", "The file could not be saved there. Please choose another folder and try again."],
    ["NOT_ALLOWED", "The file could not be saved. Please try again."],
    ["plugin refused", "The file could not be saved. Please try again."],
  ])("explains a failed save (%s)", async (rejection, message) => {
    installFakeIpc(() => Promise.reject(rejection));
    const failure = saveGeneratedFile(new Uint8Array(1), "a.pdf", "PDF", "pdf");
    await expect(failure).rejects.toBeInstanceOf(AppError);
    await expect(failure).rejects.toMatchObject({ message });
  });

  it("rejects with an AppError when the digest fails, without calling the host", async () => {
    const ipc = installFakeIpc(() => "/tmp/a.pdf");
    vi.spyOn(crypto.subtle, "digest").mockRejectedValue(new DOMException("digest refused", "OperationError"));
    const failure = saveGeneratedFile(new Uint8Array(1), "a.pdf", "PDF", "pdf");
    await expect(failure).rejects.toBeInstanceOf(AppError);
    await expect(failure).rejects.toMatchObject({ code: "INTERNAL", message: "The file could not be saved. Please try again." });
    expect(ipc.calls).toEqual([]);
  });

  it("explains a folder that cannot be shown", async () => {
    installFakeIpc(() => Promise.reject("NOT_ALLOWED"));
    await expect(revealSavedFile("/tmp/a.pdf")).rejects.toMatchObject({
      code: "NOT_ALLOWED",
      message: "The folder could not be opened. The file is saved in the folder you chose.",
    });
  });

  it.each([
    ["/home/u/report.pdf", "report.pdf"],
    ["C:\\Users\\u\\a.docx", "a.docx"],
    ["/home/u/  spaced.pdf  ", "spaced.pdf"],
    ["/home/u/", "suggested.pdf"],
    ["/home/u/bell\u0007.pdf", "suggested.pdf"],
    ["/home/u/next\u0085line.pdf", "suggested.pdf"],
    ["/home/u/what?.pdf", "suggested.pdf"],
    ["/home/u/a|b.pdf", "suggested.pdf"],
    [`/home/u/${"n".repeat(300)}`, "n".repeat(255)],
  ])("names the saved file of %j", (path, name) => {
    expect(savedFileName(path, "suggested.pdf")).toBe(name);
  });
});
