/** The host's session commands, which keep the sign-in session outside the view's own storage. */
export interface HostSessionStore {
  sessionGet(key: string): Promise<string | null>;
  sessionSet(key: string, value: string): Promise<void>;
  sessionRemove(key: string): Promise<void>;
}

/** The storage adapter the server client keeps its session in. */
export interface SessionStorageAdapter {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export function hostSessionStorage(host: HostSessionStore): SessionStorageAdapter {
  return {
    getItem: (key) => host.sessionGet(key),
    setItem: (key, value) => host.sessionSet(key, value),
    removeItem: (key) => host.sessionRemove(key),
  };
}
