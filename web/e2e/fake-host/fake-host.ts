import { setTimeout as sleep } from "node:timers/promises";
import { checkConnection, parseConnectionCode, readCodeFile, type Connection } from "./connection";
import { FakeDesktop, type AvailableUpdate } from "./desktop";
import { FakeDevice } from "./device";
import { HostFailure, invalidArg, textArg, type Args, type HostCall } from "./failure";
import { FakeFiles, type PickDialog, type SaveDialog } from "./files";
import { FakeProvisioning, type Organisation, type Project, type SetupRecord } from "./provisioning";
import { FakeSessionStore } from "./session-store";

export interface FakeHostOptions {
  /** Content of the administrator's connection-code file; null when there is none. */
  codeFile?: string | null;
  /** The setup state record the host has stored (secrets included); `provision_state_load` shows its view. */
  setupState?: SetupRecord | null;
  /** The saved connection. */
  connection?: Connection | null;
  organizations?: Organisation[];
  projects?: Project[];
  /** The company server a provisioning run ends with. */
  companyServer?: Connection;
  update?: AvailableUpdate | null;
  installKind?: string;
  saveDialog?: SaveDialog;
  pickDialog?: PickDialog;
}

/** One message the host sends on a channel before its reply. */
export interface ChannelMessage {
  channel: number;
  message: unknown;
}

/** What the page receives: a JSON value, bytes (an octet-stream answer) or a rejection; messages come first. */
export type HostAnswer =
  | { ok: true; value: unknown; messages: ChannelMessage[] }
  | { ok: false; error: string; messages: ChannelMessage[] };

/** A call as it crosses from the page: JSON arguments, or raw bytes with headers. */
export interface IncomingCall {
  args?: Args;
  body?: Uint8Array | null;
  headers?: Record<string, string>;
  /** Hands each channel message to the page as it is sent; without it the messages come with the answer. */
  deliver?: (message: ChannelMessage) => Promise<void>;
}

/** The commands of the host's table, in its order, then the shell commands the page is granted. */
export const HOST_COMMANDS = [
  "app_info", "device_info", "device_sign", "connection_parse", "connection_save", "connection_load",
  "connection_clear", "connection_code_file", "provision_state_load", "provision_setup_secret",
  "provision_mark_step", "provision_forget_supabase_access", "provision_clear", "provision_oauth_begin",
  "provision_oauth_cancel", "provision_use_access_token", "provision_list_projects", "provision_run",
  "provision_update_server", "open_guide", "open_provider_site", "update_check", "update_install",
  "session_get", "session_set", "session_remove", "session_clear", "save_file", "show_in_folder",
  "upload_pick", "upload_hash", "upload_read", "upload_cancel", "upload_release", "preview_cache_begin",
  "preview_cache_append", "preview_cache_finish", "preview_cache_read", "preview_cache_save",
  "preview_cache_release", "sync_shortcuts", "set_window_icon",
] as const;
export const SHELL_COMMANDS = [
  "plugin:event|listen", "plugin:event|unlisten", "plugin:notification|is_permission_granted",
  "plugin:notification|request_permission", "plugin:notification|notify", "plugin:window|set_title",
] as const;

type Command = (call: HostCall) => unknown;

/**
 * The host's side of the command contract, kept in Node. What the real host keeps in files (device key,
 * connection record, session store, setup state, saved files) lives as long as this object, so a reload of the
 * page acts as a restart of the application; what the host keeps only in memory starts afresh with each
 * document. A test can make any command fail or answer late.
 */
export class FakeHost {
  readonly device = new FakeDevice();
  readonly sessions = new FakeSessionStore();
  readonly provisioning: FakeProvisioning;
  readonly files: FakeFiles;
  readonly desktop: FakeDesktop;
  connection: Connection | null;
  codeFile: string | null;
  private readonly failures = new Map<string, string>();
  private readonly delays = new Map<string, number>();
  private readonly commands: Record<string, Command>;
  private documentId: string | null = null;

  constructor(options: FakeHostOptions = {}) {
    this.codeFile = options.codeFile ?? null;
    this.connection = options.connection ?? null;
    this.provisioning = new FakeProvisioning(options.setupState ?? null, {
      organizations: options.organizations ?? [{ slug: "acme-org", name: "Acme" }],
      projects: options.projects ?? [{ ref: "abcdefghijklmnopqrst", name: "Acme AI", status: "ACTIVE_HEALTHY" }],
      server: options.companyServer ?? { backendUrl: "https://acme.supabase.example", publishableKey: "sb_publishable_fake" },
      serverVersion: "1.1.0",
      savedBackendUrl: () => this.connection?.backendUrl ?? null,
    });
    this.files = new FakeFiles(options.saveDialog, options.pickDialog);
    this.desktop = new FakeDesktop(options.installKind, options.update ?? null);
    this.commands = {
      ...this.identityCommands,
      ...this.provisioning.commands,
      ...this.files.commands,
      ...this.desktop.commands,
    };
  }

  /** Every later call of `command` fails with `value` (a code, or the shell's text); null lets it succeed again. */
  fail(command: string, value: string | null): void {
    if (value === null) this.failures.delete(command);
    else this.failures.set(command, value);
  }

  /** Every later call of `command` answers after `ms` milliseconds; 0 answers at once again. */
  delay(command: string, ms: number): void {
    if (ms > 0) this.delays.set(command, ms);
    else this.delays.delete(command);
  }

  /** Answers one call from the document `documentId`; a new document is a new run of the application. */
  async answer(documentId: string, command: string, incoming: IncomingCall = {}): Promise<HostAnswer> {
    if (documentId !== this.documentId) this.restart(documentId);
    const messages: ChannelMessage[] = [];
    let delivered = Promise.resolve();
    const call: HostCall = {
      command,
      args: incoming.args ?? {},
      body: incoming.body ?? null,
      headers: incoming.headers ?? {},
      channel: (key) => {
        const value = call.args[key] as { __cvaChannel?: unknown } | undefined;
        const id = value?.__cvaChannel;
        if (typeof id !== "number") throw invalidArg(call, key);
        return (message) => {
          const sent = { channel: id, message };
          if (!incoming.deliver) messages.push(sent);
          // In order, and all of them before the answer, as the host's channel delivers them.
          else delivered = delivered.then(() => incoming.deliver!(sent)).catch(() => {});
        };
      },
    };
    const delay = this.delays.get(command);
    if (delay !== undefined) await sleep(delay);
    try {
      const failure = this.failures.get(command);
      if (failure !== undefined) throw new HostFailure(failure);
      const run = this.commands[command];
      if (!run) throw new HostFailure(`command ${command} not found`);
      const value = await run(call);
      await delivered;
      return { ok: true, value, messages };
    } catch (failure) {
      await delivered;
      if (failure instanceof HostFailure) return { ok: false, error: failure.value, messages };
      throw failure;
    }
  }

  private restart(documentId: string): void {
    this.documentId = documentId;
    this.provisioning.restart();
    this.files.restart();
    this.desktop.restart();
  }

  private readonly identityCommands: Record<string, Command> = {
    device_info: () => this.device.info(),
    device_sign: (call) => this.device.sign(textArg(call, "message")),
    connection_parse: (call) => parseConnectionCode(textArg(call, "code")),
    connection_save: (call) => {
      this.connection = checkConnection(textArg(call, "backendUrl"), textArg(call, "publishableKey"));
      return null;
    },
    connection_load: () => this.connection,
    connection_clear: () => {
      this.connection = null;
      return null;
    },
    connection_code_file: () => readCodeFile(this.codeFile),
    session_get: (call) => this.sessions.get(textArg(call, "key")),
    session_set: (call) => {
      this.sessions.set(textArg(call, "key"), textArg(call, "value"));
      return null;
    },
    session_remove: (call) => {
      this.sessions.remove(textArg(call, "key"));
      return null;
    },
    session_clear: () => {
      this.sessions.clear();
      this.files.releaseHandles();
      return null;
    },
  };
}
