import { decodeStrictBase64Url, invalidArg, notAllowed, textArg, type HostCall } from "./failure";

const GUIDES = [
  "server_supabase", "server_aws", "server_azure", "server_google_cloud", "server_company", "ai_keys",
  "pc_connection", "server_other_cloud",
];
const PROVIDER_SITES = ["aws", "azure", "google_cloud"];
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export interface AvailableUpdate {
  version: string;
  notes: string;
  serverVersion: string | null;
}

function pngArg(call: HostCall): Buffer {
  const bytes = decodeStrictBase64Url(textArg(call, "pngB64"));
  if (!bytes || !bytes.subarray(0, 8).equals(PNG_SIGNATURE)) throw notAllowed();
  return bytes;
}

function oneOf(call: HostCall, key: string, allowed: string[]): string {
  const value = textArg(call, key);
  if (!allowed.includes(value)) throw invalidArg(call, key);
  return value;
}

/** The window, the desktop and the updater: what the page asked for is recorded for the test to read. */
export class FakeDesktop {
  readonly opened: string[] = [];
  readonly installed: string[] = [];
  readonly notifications: Array<{ title: string; body: string }> = [];
  windowTitle = "Corvane AI";
  windowIcon: Buffer | null = null;
  shortcuts: { name: string; png: Buffer } | null = null;
  private listeners = new Map<number, string>();
  private nextListener = 1;

  constructor(
    public installKind = "per_user_nsis",
    public update: AvailableUpdate | null = null,
  ) {}

  restart(): void {
    this.windowTitle = "Corvane AI";
    this.listeners = new Map();
  }

  /** The events the page listens to in this run. */
  listening(): string[] {
    return [...this.listeners.values()];
  }

  readonly commands: Record<string, (call: HostCall) => unknown> = {
    app_info: () => ({
      version: "1.1.0",
      osVersion: "Debian GNU/Linux 12",
      deviceName: "fake-pc",
      installKind: this.installKind,
    }),
    open_guide: (call) => {
      this.opened.push(`guide:${oneOf(call, "guide", GUIDES)}`);
      return null;
    },
    open_provider_site: (call) => {
      this.opened.push(`site:${oneOf(call, "provider", PROVIDER_SITES)}`);
      return null;
    },
    update_check: () => this.update,
    update_install: (call) => {
      const version = textArg(call, "version");
      if (this.installKind !== "per_user_nsis" || this.update?.version !== version) throw notAllowed();
      this.installed.push(version);
      return null;
    },
    sync_shortcuts: (call) => {
      const name = textArg(call, "name").trim();
      const png = pngArg(call);
      if (name === "") throw notAllowed();
      this.shortcuts = { name, png };
      return null;
    },
    set_window_icon: (call) => {
      this.windowIcon = pngArg(call);
      return null;
    },
    "plugin:window|set_title": (call) => {
      this.windowTitle = textArg(call, "title");
      return null;
    },
    "plugin:event|listen": (call) => {
      const event = textArg(call, "event");
      call.channel("handler");
      this.listeners.set(this.nextListener, event);
      return this.nextListener++;
    },
    "plugin:event|unlisten": (call) => {
      this.listeners.delete(Number(call.args.eventId));
      return null;
    },
    "plugin:notification|is_permission_granted": () => true,
    "plugin:notification|request_permission": () => "granted",
    "plugin:notification|notify": (call) => {
      this.notifications.push({ title: textArg(call, "title"), body: textArg(call, "body") });
      return null;
    },
  };
}
