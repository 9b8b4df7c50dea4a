import { createClient } from "@supabase/supabase-js";
import { SIGN_IN_TIME_KEY } from "../src/auth/sign-in";
import type { CompanyServer } from "./company-server";
import type { FakeHost } from "./fake-host/fake-host";
import { createUser, signInSigned, type SignInAnswer } from "./server-accounts";

class NoSocket {
  constructor() {
    throw new Error("the sign-in client opens no channels");
  }
}

/**
 * Leaves the fake host as the application leaves a PC whose user signed in and then closed it: the connection
 * saved, the PC registered with its own device key, the session and the sign-in time in the session store, and
 * the notices accepted. Opening the page then restores the session at start-up, as a restart does.
 */
export async function signInOnServer(
  server: CompanyServer,
  host: FakeHost,
  user: { username: string; domainId?: string | null; role?: string; level2Password?: string },
): Promise<{ profile: SignInAnswer["profile"]; accessToken: string }> {
  const { backendUrl, publishableKey } = server;
  host.connection = { backendUrl, publishableKey };
  await createUser(server, user.username, user);
  await server.control("POST", "devices", { publicKey: host.device.info().devicePublicKey, adminAllowed: true });
  const signedIn = await signInSigned(server, user.username, {
    deviceId: host.device.info().deviceId,
    sign: (message) => host.device.sign(message),
  });
  // The page's client keeps its session in the host's store; a client of the same version writes it there.
  const client = createClient(backendUrl, publishableKey, {
    auth: {
      storage: { getItem: (key) => host.sessions.get(key), setItem: (key, value) => host.sessions.set(key, value), removeItem: (key) => host.sessions.remove(key) },
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
    global: { fetch: server.send },
    // Node 20 has no WebSocket of its own, and this client never opens a channel.
    realtime: { transport: NoSocket as never },
  });
  const { error } = await client.auth.setSession(signedIn.session);
  if (error) throw error;
  host.sessions.set(SIGN_IN_TIME_KEY, String(Math.floor(Date.now() / 1000)));
  if (signedIn.needsEula) {
    // What an administrator's acceptance of the agreement writes, with the administrator's own session.
    const accepted = await client.from("profiles").update({ eula_accepted_at: new Date().toISOString() }).eq("id", signedIn.profile.id).select("id");
    if (accepted.error || accepted.data.length !== 1) throw new Error(`the agreement was not accepted: ${accepted.error?.message ?? "no row"}`);
  }
  return { profile: signedIn.profile, accessToken: signedIn.session.access_token };
}
