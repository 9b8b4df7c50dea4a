// A stand-in for the host's IPC object inside happy-dom: records every call and answers from a function.

export interface RecordedCall {
  command: string;
  payload: unknown;
  options: unknown;
  argCount: number;
}

export type Answer = (command: string, payload: unknown, options: unknown) => unknown;

export interface FakeIpc {
  calls: RecordedCall[];
  deliver(channelId: number, message: unknown): void;
  /** Ids of the channels the page has not closed yet. */
  openChannels(): number[];
}

export function installFakeIpc(answer: Answer = () => null): FakeIpc {
  const calls: RecordedCall[] = [];
  const handlers = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  (window as unknown as { __CVA_IPC__: unknown }).__CVA_IPC__ = {
    invoke(...args: unknown[]) {
      const [command, payload, options] = args as [string, unknown, unknown];
      calls.push({ command, payload, options, argCount: args.length });
      return Promise.resolve().then(() => answer(command, payload, options));
    },
    channel(onMessage: (message: unknown) => void) {
      const id = nextChannel++;
      handlers.set(id, onMessage);
      return { id, toJSON: () => ({ __cvaChannel: id }), close: () => handlers.delete(id) };
    },
  };
  return {
    calls,
    deliver: (channelId, message) => handlers.get(channelId)?.(message),
    openChannels: () => [...handlers.keys()],
  };
}

export function removeFakeIpc(): void {
  delete (window as unknown as { __CVA_IPC__?: unknown }).__CVA_IPC__;
}

/** What the host receives: the payload as JSON, with channels in their serialised form. */
export function asSent(payload: unknown): unknown {
  return payload === undefined ? undefined : JSON.parse(JSON.stringify(payload));
}
