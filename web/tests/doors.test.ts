// @vitest-environment node
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The page reaches the host through one module and the company server through one folder.

const SRC = fileURLToPath(new URL("../src", import.meta.url));

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [relative(SRC, path)] : [];
  });
}

const FILES = sourceFiles(SRC).map((path) => ({ path, text: readFileSync(join(SRC, path), "utf8") }));

describe("the page's doors", () => {
  it("reads the host's object only in host/transport.ts, and loads that module only from host/call.ts", () => {
    expect(FILES.filter((file) => file.text.includes("__CVA_IPC__")).map((file) => file.path)).toEqual([
      "host/transport.ts",
    ]);
    const importers = FILES.filter((file) => /import\(\s*["'][./]*(host\/)?transport["']\s*\)/.test(file.text));
    expect(importers.map((file) => file.path)).toEqual(["host/call.ts"]);
  });

  it("calls fetch only from server/", () => {
    const callers = FILES.filter((file) => /\bfetch\s*\(/.test(file.text) && !file.path.startsWith("server/"));
    expect(callers.map((file) => file.path)).toEqual([]);
  });
});
