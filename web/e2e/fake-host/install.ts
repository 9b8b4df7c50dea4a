import { fileURLToPath } from "node:url";
import type { Frame, Page } from "playwright-core";
import type { FakeHost, HostAnswer } from "./fake-host";

const SHORTCUT_GUARD = fileURLToPath(new URL("../../shell-guard/shortcut-guard.js", import.meta.url));

/** A call or an answer as it crosses the binding: bytes travel as base64, which the binding can carry. */
interface WireCall {
  args?: unknown;
  body?: string;
  headers?: Record<string, string>;
}
type WireAnswer =
  | { ok: true; value?: unknown; bytes?: string; messages: HostAnswer["messages"] }
  | { ok: false; error: string; messages: HostAnswer["messages"] };

/** Runs in every new document before its scripts, as the host's own user script does. */
function installIpc(): void {
  const call = (window as unknown as { __cvaFakeHost: (...args: unknown[]) => Promise<WireAnswer> }).__cvaFakeHost;
  const documentId = crypto.randomUUID();
  const handlers = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  const toBase64 = (bytes: Uint8Array) => {
    let binary = "";
    for (let start = 0; start < bytes.length; start += 8_192) {
      binary += String.fromCharCode(...bytes.subarray(start, start + 8_192));
    }
    return btoa(binary);
  };
  const toBuffer = (base64: string) => Uint8Array.from(atob(base64), (char) => char.charCodeAt(0)).buffer;
  const ipc = {
    async invoke(command: string, payload?: object | Uint8Array, options?: { headers?: Record<string, string> }) {
      const wire: WireCall =
        payload instanceof Uint8Array
          ? { body: toBase64(payload), headers: { ...(options?.headers ?? {}) } }
          : { args: payload === undefined ? {} : JSON.parse(JSON.stringify(payload)) };
      const answer = await call(documentId, command, wire);
      for (const { channel, message } of answer.messages) ipc.__deliver(channel, message);
      if (!answer.ok) throw answer.error;
      return answer.bytes !== undefined ? toBuffer(answer.bytes) : answer.value;
    },
    channel(onMessage: (message: unknown) => void) {
      const id = nextChannel++;
      handlers.set(id, onMessage);
      return Object.freeze({ id, toJSON: () => ({ __cvaChannel: id }), close: () => handlers.delete(id) });
    },
    __deliver(id: number, message: unknown) {
      try {
        handlers.get(id)?.(message);
      } catch {
        // A failing handler must not disturb later messages or the reply.
      }
    },
  };
  Object.defineProperty(window, "__cvaDocument", { value: documentId, writable: false, configurable: false });
  Object.defineProperty(window, "__CVA_IPC__", { value: Object.freeze(ipc), writable: false, configurable: false });
}

async function answerOverWire(
  host: FakeHost,
  frame: Frame,
  documentId: string,
  command: string,
  wire: WireCall,
): Promise<WireAnswer> {
  const answer = await host.answer(documentId, command, {
    args: (wire.args ?? {}) as Record<string, unknown>,
    body: wire.body === undefined ? null : Buffer.from(wire.body, "base64"),
    headers: wire.headers ?? {},
    // Progress reaches the page while the command runs; a page that has gone away gets nothing.
    deliver: async ({ channel, message }) => {
      await frame.evaluate(
        ([document, id, sent]) => {
          const own = window as unknown as { __cvaDocument: string; __CVA_IPC__: { __deliver(i: number, m: unknown): void } };
          if (own.__cvaDocument === document) own.__CVA_IPC__.__deliver(id as number, sent);
        },
        [documentId, channel, message] as const,
      );
    },
  });
  if (answer.ok && answer.value instanceof Uint8Array) {
    return { ok: true, bytes: Buffer.from(answer.value).toString("base64"), messages: answer.messages };
  }
  return answer;
}

export interface InstallOptions {
  /** The host's shortcut guard, which the real window always has; off to test the page's own guards alone. */
  shortcutGuard?: boolean;
}

/** Puts the fake host behind `page`: its calls reach `host` in Node, which outlives every reload. */
export async function installFakeHost(page: Page, host: FakeHost, options: InstallOptions = {}): Promise<void> {
  await page.exposeBinding("__cvaFakeHost", (source, documentId: string, command: string, wire: WireCall) =>
    answerOverWire(host, source.frame, documentId, command, wire),
  );
  await page.addInitScript(installIpc);
  if (options.shortcutGuard ?? true) await page.addInitScript({ path: SHORTCUT_GUARD });
}
