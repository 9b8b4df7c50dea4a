// The one reader of the object the host installs before any page script runs.

export interface HostChannel {
  readonly id: number;
  toJSON(): { __cvaChannel: number };
  /** Drops the handler; messages that still arrive for this channel are ignored. */
  close(): void;
}

export interface CallOptions {
  headers?: Record<string, string>;
}

interface CvaIpc {
  invoke(command: string, payload?: object | Uint8Array, options?: CallOptions): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): HostChannel;
}

function hostIpc(): CvaIpc {
  const ipc = (window as unknown as { __CVA_IPC__?: CvaIpc }).__CVA_IPC__;
  if (!ipc) throw new Error("host transport is missing");
  return ipc;
}

export function invoke(command: string, payload?: object | Uint8Array, options?: CallOptions): Promise<unknown> {
  const ipc = hostIpc();
  if (payload === undefined) return ipc.invoke(command);
  return options === undefined ? ipc.invoke(command, payload) : ipc.invoke(command, payload, options);
}

export function channel(onMessage: (message: unknown) => void): HostChannel {
  return hostIpc().channel(onMessage);
}
