import { checkConnection, parseConnectionCode, readCodeFile, type Connection } from "./connection";
import { FakeDevice } from "./device";
import { HostFailure, textArg, type Args } from "./failure";
import { FakeSessionStore } from "./session-store";

export interface FakeHostOptions {
  /** Content of the administrator's connection-code file; null when there is none. */
  codeFile?: string | null;
  /** The secret-free setup state that `provision_state_load` answers. */
  setupState?: Record<string, unknown> | null;
}

/** What the page receives: a JSON value or a rejection. */
export type HostAnswer = { ok: true; value: unknown } | { ok: false; error: string };

const COMMANDS = new Set([
  "app_info", "device_info", "device_sign", "connection_parse", "connection_save", "connection_load",
  "connection_clear", "connection_code_file", "provision_state_load", "provision_setup_secret",
  "provision_mark_step", "provision_forget_supabase_access", "provision_clear", "provision_oauth_begin",
  "provision_oauth_cancel", "provision_use_access_token", "provision_list_projects", "provision_run",
  "provision_update_server", "open_guide", "open_provider_site", "update_check", "update_install",
  "session_get", "session_set", "session_remove", "session_clear", "save_file", "show_in_folder",
  "upload_pick", "upload_hash", "upload_read", "upload_cancel", "upload_release", "preview_cache_begin",
  "preview_cache_append", "preview_cache_finish", "preview_cache_read", "preview_cache_save",
  "preview_cache_release", "sync_shortcuts", "set_window_icon",
  "plugin:event|listen", "plugin:event|unlisten", "plugin:notification|is_permission_granted",
  "plugin:notification|request_permission", "plugin:notification|notify", "plugin:window|set_title",
]);

/**
 * The host's side of the command contract, kept in Node. What the real host keeps in files (device key,
 * connection record, session store, setup state) lives as long as this object, so a reload of the page
 * acts as a restart of the application; what the host keeps only in memory starts afresh with each document.
 */
export class FakeHost {
  readonly device = new FakeDevice();
  readonly sessions = new FakeSessionStore();
  connection: Connection | null = null;
  codeFile: string | null;
  setupState: Record<string, unknown> | null;
  windowTitle = "Corvane AI";
  readonly notifications: Array<{ title: string; body: string }> = [];
  private listeners = new Map<number, string>();
  private nextListener = 1;
  private documentId: string | null = null;

  constructor(options: FakeHostOptions = {}) {
    this.codeFile = options.codeFile ?? null;
    this.setupState = options.setupState ?? null;
  }

  /** Answers one call from the document `documentId`; a new document is a new run of the application. */
  answer(documentId: string, command: string, args: Args): HostAnswer {
    if (documentId !== this.documentId) this.restart(documentId);
    try {
      return { ok: true, value: this.run(command, args) };
    } catch (failure) {
      if (failure instanceof HostFailure) return { ok: false, error: failure.value };
      throw failure;
    }
  }

  private restart(documentId: string): void {
    this.documentId = documentId;
    this.windowTitle = "Corvane AI";
    this.listeners = new Map();
  }

  private run(command: string, args: Args): unknown {
    if (!COMMANDS.has(command)) throw new HostFailure(`command ${command} not found`);
    switch (command) {
      case "app_info":
        return { version: "1.1.0", osVersion: "Debian GNU/Linux 12", deviceName: "fake-pc", installKind: "per_user_nsis" };
      case "device_info":
        return this.device.info();
      case "device_sign":
        return this.device.sign(textArg(args, "message", command));
      case "connection_parse":
        return parseConnectionCode(textArg(args, "code", command));
      case "connection_save":
        this.connection = checkConnection(textArg(args, "backendUrl", command), textArg(args, "publishableKey", command));
        return null;
      case "connection_load":
        return this.connection;
      case "connection_clear":
        this.connection = null;
        return null;
      case "connection_code_file":
        return readCodeFile(this.codeFile);
      case "provision_state_load":
        return this.setupState;
      case "update_check":
        return null;
      case "session_get":
        return this.sessions.get(textArg(args, "key", command));
      case "session_set":
        this.sessions.set(textArg(args, "key", command), textArg(args, "value", command));
        return null;
      case "session_remove":
        this.sessions.remove(textArg(args, "key", command));
        return null;
      case "session_clear":
        this.sessions.clear();
        return null;
      case "plugin:window|set_title":
        this.windowTitle = textArg(args, "title", command);
        return null;
      case "plugin:event|listen":
        this.listeners.set(this.nextListener, textArg(args, "event", command));
        return this.nextListener++;
      case "plugin:event|unlisten":
        this.listeners.delete(Number(args.eventId));
        return null;
      case "plugin:notification|is_permission_granted":
        return true;
      case "plugin:notification|request_permission":
        return "granted";
      case "plugin:notification|notify":
        this.notifications.push({ title: textArg(args, "title", command), body: textArg(args, "body", command) });
        return null;
      default:
        throw new HostFailure(`fake host: ${command} is not implemented`);
    }
  }
}
