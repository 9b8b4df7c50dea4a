import { createClient } from "@supabase/supabase-js";
import { createBackendOrigin } from "../src/server/backend-fetch";
import { createCompanyServer } from "../src/server/company-server";
import type { ServerClient } from "../src/server/server-client";
import type { CompanyServer } from "./company-server";
import { NodePc, PASSWORD } from "./server-accounts";

export { PASSWORD };

/** A PC and a user signed in through the sign-in function, held by the page's server client. */
export async function pageClientSignedIn(server: CompanyServer, username: string, fields: Record<string, unknown>): Promise<ServerClient> {
  const { backendUrl, publishableKey, send } = server;
  await server.control("POST", "users", { username, password: PASSWORD, ...fields });
  const { session } = await (await new NodePc().register(server)).signInAnswer(server, username);
  // The session goes into the store the page's client reads, as the host's session store would hold it.
  const store = new Map<string, string>();
  const storage = {
    getItem: async (key: string) => store.get(key) ?? null,
    setItem: async (key: string, value: string) => void store.set(key, value),
    removeItem: async (key: string) => void store.delete(key),
  };
  const seeding = createClient(backendUrl, publishableKey, {
    auth: { storage, persistSession: true, autoRefreshToken: false },
    global: { fetch: send },
  });
  const { error } = await seeding.auth.setSession(session);
  if (error) throw error;
  return createCompanyServer(
    { backendUrl, publishableKey },
    {
      origin: createBackendOrigin(),
      sessions: { sessionGet: storage.getItem, sessionSet: storage.setItem, sessionRemove: storage.removeItem },
      send,
    },
  );
}
