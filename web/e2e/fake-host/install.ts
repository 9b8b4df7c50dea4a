import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import type { FakeHost } from "./fake-host";

const SHORTCUT_GUARD = fileURLToPath(new URL("../../shell-guard/shortcut-guard.js", import.meta.url));

/** Runs in every new document before its scripts, as the host's own user script does. */
function installIpc(): void {
  type Answer = { ok: true; value: unknown } | { ok: false; error: string };
  const call = (window as unknown as { __cvaFakeHost: (...args: unknown[]) => Promise<Answer> }).__cvaFakeHost;
  const documentId = crypto.randomUUID();
  const handlers = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  const ipc = {
    async invoke(command: string, payload?: object) {
      const args = payload === undefined ? {} : (JSON.parse(JSON.stringify(payload)) as unknown);
      const answer = await call(documentId, command, args);
      if (answer.ok) return answer.value;
      throw answer.error;
    },
    channel(onMessage: (message: unknown) => void) {
      const id = nextChannel++;
      handlers.set(id, onMessage);
      return Object.freeze({ id, toJSON: () => ({ __cvaChannel: id }), close: () => handlers.delete(id) });
    },
    __deliver(id: number, message: unknown) {
      handlers.get(id)?.(message);
    },
  };
  Object.defineProperty(window, "__CVA_IPC__", { value: Object.freeze(ipc), writable: false, configurable: false });
}

export interface InstallOptions {
  /** The host's shortcut guard, which the real window always has; off to test the page's own guards alone. */
  shortcutGuard?: boolean;
}

/** Puts the fake host behind `page`: its calls reach `host` in Node, which outlives every reload. */
export async function installFakeHost(page: Page, host: FakeHost, options: InstallOptions = {}): Promise<void> {
  await page.exposeBinding("__cvaFakeHost", (_source, documentId: string, command: string, args) =>
    host.answer(documentId, command, args as Record<string, unknown>),
  );
  await page.addInitScript(installIpc);
  if (options.shortcutGuard ?? true) await page.addInitScript({ path: SHORTCUT_GUARD });
}
