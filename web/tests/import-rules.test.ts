// @vitest-environment node
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";

// The page's doors and feature boundaries, as the lint configuration enforces them on real file paths.

const WEB = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd: WEB });

async function ruleBreaks(path: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${WEB}/${path}` });
  return (result?.messages ?? []).map((message) => message.ruleId ?? message.message);
}

describe("the page's import rules", () => {
  // Loading the configuration and the TypeScript parser is the slow part; it happens once, here.
  beforeAll(() => ruleBreaks("src/lib/first.ts", "export {};"), 60_000);

  it.each([
    ["a feature importing the transport statically", "src/chat/leak.ts", 'import { invoke } from "../host/transport";\nvoid invoke;', "no-restricted-imports"],
    ["a feature importing the transport with its extension", "src/chat/leak.ts", 'export { invoke } from "../host/transport.ts";', "no-restricted-imports"],
    ["a feature loading the transport lazily", "src/chat/leak.ts", 'void import("../host/transport");', "no-restricted-syntax"],
    ["the frame importing the transport", "src/app/screens/Leak.tsx", 'import type { HostChannel } from "../../host/transport";\nexport type C = HostChannel;', "no-restricted-imports"],
    ["a feature reading the host's object", "src/chat/leak.ts", "export const ipc = (window as unknown as { __CVA_IPC__: unknown }).__CVA_IPC__;", "no-restricted-syntax"],
    ["a feature calling fetch", "src/chat/leak.ts", 'void fetch("https://example.com");', "no-restricted-globals"],
    ["a feature calling window.fetch", "src/chat/leak.ts", 'void window.fetch("https://example.com");', "no-restricted-properties"],
    ["the frame opening a socket", "src/app/leak.ts", 'export const socket = new WebSocket("wss://example.com");', "no-restricted-globals"],
    ["a feature importing another feature", "src/chat/leak.ts", 'export { DEFAULT_SESSION_SETTINGS } from "../auth/session-settings";', "no-restricted-imports"],
    ["a nested feature file importing another feature", "src/chat/parts/leak.ts", 'export { newSetup } from "../../setup/setup-progress";', "no-restricted-imports"],
    ["a feature loading another feature lazily", "src/chat/leak.ts", 'void import("../setup/setup-progress");', "no-restricted-syntax"],
    ["the host door importing the frame", "src/host/leak.ts", 'export { APP_VERSION } from "../app/version";', "no-restricted-imports"],
    ["a helper importing a feature", "src/lib/leak.ts", 'export { newConversation } from "../chat/conversation";', "no-restricted-imports"],
    ["a shared control importing the frame", "src/ui/Leak.tsx", 'export { useAppState } from "../app/app-context";', "no-restricted-imports"],
  ])("refuses %s", async (_name, path, code, rule) => {
    expect(await ruleBreaks(path, code)).toContain(rule);
  });

  it.each([
    ["the host door loading its transport", "src/host/leak.ts", 'void import("./transport");'],
    ["the server door calling fetch", "src/server/leak.ts", 'void fetch("https://example.com");'],
    ["a feature using the host's wrappers, a helper and the frame", "src/chat/leak.ts", 'export { appInfo } from "../host/commands";\nexport { toHex } from "../lib/hex";\nexport { APP_VERSION } from "../app/version";'],
    ["a feature importing within its own folder", "src/chat/parts/leak.ts", 'export { newConversation } from "../conversation";'],
    ["the frame composing features", "src/app/leak.ts", 'export { newConversation } from "../chat/conversation";'],
    ["a test stubbing the transport", "src/chat/leak.test.ts", 'import { invoke } from "../host/transport";\nvoid invoke;'],
  ])("allows %s", async (_name, path, code) => {
    expect(await ruleBreaks(path, code)).toEqual([]);
  });
});
