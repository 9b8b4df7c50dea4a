import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import { createBackendOrigin } from "../src/server/backend-fetch";
import { createCompanyServer } from "../src/server/company-server";
import type { ServerClient } from "../src/server/server-client";
import type { CompanyServer } from "./company-server";

export const PASSWORD = "correct horse 42";

/** A PC and a user signed in through the sign-in function, held by the page's server client. */
export async function pageClientSignedIn(server: CompanyServer, username: string, fields: Record<string, unknown>): Promise<ServerClient> {
  const { backendUrl, publishableKey, send } = server;
  await server.control("POST", "users", { username, password: PASSWORD, ...fields });
  const keys = generateKeyPairSync("ed25519");
  const publicKey = keys.publicKey.export({ format: "jwk" }).x!;
  const deviceId = createHash("sha256").update(Buffer.from(publicKey, "base64url")).digest("hex").slice(0, 32);
  await server.control("POST", "devices", { publicKey, adminAllowed: true });
  const ts = Math.floor(Date.now() / 1000);
  const nonce = randomBytes(16).toString("base64url");
  const message = ["CVA-LOGIN-1", username, deviceId, ts, nonce].join("\n");
  const answer = await send(`${backendUrl}/functions/v1/sign-in`, {
    method: "POST",
    headers: { apikey: publishableKey, "content-type": "application/json" },
    body: JSON.stringify({
      username, password: PASSWORD, deviceId, ts, nonce, deviceName: "Test PC", appVersion: "1.1.0", osVersion: "Test",
      signature: sign(null, Buffer.from(message), keys.privateKey).toString("base64url"),
    }),
  });
  const { session } = (await answer.json()) as { session: { access_token: string; refresh_token: string } };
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
