import { describe, expect, it } from "vitest";
import { checkNameAndSize, type UploadPolicy } from "./local-check";
import { extensionOf, pickerExtensions } from "./upload-types";
import { uploadWindowMs } from "./upload-window";

const ALL: UploadPolicy = { allowedTypes: ["pdf", "docx", "xlsx", "pptx", "txt", "csv", "png", "jpg"], uploadMaxMb: 50 };
const MIB = 1_048_576;

describe("extension of a name", () => {
  it.each([
    ["Report.PDF. ", "pdf"],
    [".pdf", ""],
    ["C:\\Users\\ana\\notes.tar.TXT", "txt"],
    ["folder.v2/README", ""],
    ["photo.jpeg", "jpeg"],
  ])("%j has %j", (name, extension) => {
    expect(extensionOf(name)).toBe(extension);
  });
});

describe("checks before the file is read", () => {
  it.each<[string, string, number, Partial<UploadPolicy>, string | null]>([
    ["a pdf within the limit", "Report.PDF. ", 10, {}, null],
    ["a macro file even when Word is allowed", "plan.docm", 10, {}, "Macro files (such as .xlsm, .docm, .pptm) and programs cannot be uploaded."],
    ["a program", "setup.exe", 10, {}, "Macro files (such as .xlsm, .docm, .pptm) and programs cannot be uploaded."],
    ["a name that is only an extension", ".pdf", 10, { allowedTypes: ["pdf", "png"] }, "This file type is not allowed. You can upload: PDF, PNG."],
    ["a type the company does not allow, listed in the types' order", "a.csv", 10, { allowedTypes: ["jpg", "docx"] }, "This file type is not allowed. You can upload: Word (.docx), JPG."],
    ["any type when none is allowed", "a.pdf", 10, { allowedTypes: [] }, "Your Administrator has not allowed any file types for upload."],
    ["an empty file", "a.txt", 0, {}, "This file is empty."],
    ["one byte over the limit", "a.png", 50 * MIB + 1, {}, "This file is larger than the upload limit of 50 MB."],
    ["exactly the limit", "a.png", 50 * MIB, {}, null],
    ["over a limit of whole gigabytes", "a.jpeg", 1024 * MIB + 1, { uploadMaxMb: 1024 }, "This file is larger than the upload limit of 1 GB."],
  ])("%s", (_name, fileName, size, policy, message) => {
    const checked = checkNameAndSize(fileName, size, { ...ALL, ...policy });
    expect(checked.ok ? null : checked.message).toBe(message);
  });

  it("offers the dialog every extension of the allowed types", () => {
    expect(pickerExtensions(["jpg", "pdf"])).toEqual(["pdf", "jpg", "jpeg"]);
  });
});

describe("upload window", () => {
  it.each([
    ["a 10 MiB file", 10 * MIB, (300 + 60 - 60) * 1000],
    ["a 2 GB file, capped", 2_000_000_000, (6_600 - 60) * 1000],
  ])("%s", (_name, size, ms) => {
    expect(uploadWindowMs(size)).toBe(ms);
  });
});
