import { generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import type { Page } from "playwright-core";
import { DEFAULT_SESSION_SETTINGS } from "../src/auth/session-settings";
import type { CompanyServer } from "./company-server";
import type { FakeHost } from "./fake-host/fake-host";

const PASSWORD = "correct horse 42";

class NoSocket {
  constructor() {
    throw new Error("the sign-in client opens no channels");
  }
}

export interface SignedInUser {
  profile: { id: string; username: string; displayName: string; role: string; domainId: string | null };
}

/**
 * Signs a new user in on the stand-in from Node, with a PC registered there, and leaves the session in the
 * fake host's session store under the key the page's client reads, as a sign-in on this PC would.
 */
export async function signInOnServer(
  server: CompanyServer,
  host: FakeHost,
  user: { username: string; domainId?: string | null; role?: string },
): Promise<SignedInUser> {
  await server.control("POST", "users", { password: PASSWORD, displayName: user.username, ...user });
  const keys = generateKeyPairSync("ed25519");
  const publicKey = keys.publicKey.export({ format: "jwk" }).x as string;
  const { deviceId } = (await server.control("POST", "devices", { publicKey, adminAllowed: true })) as { deviceId: string };
  const request = {
    username: user.username, password: PASSWORD, deviceId, ts: Math.floor(Date.now() / 1000),
    nonce: randomBytes(16).toString("base64url"), deviceName: "Test PC", appVersion: "1.1.0", osVersion: "Debian GNU/Linux 12",
  };
  const message = ["CVA-LOGIN-1", user.username, deviceId, request.ts, request.nonce].join("\n");
  const answer = await server.send(`${server.backendUrl}/functions/v1/sign-in`, {
    method: "POST",
    headers: { apikey: server.publishableKey, "content-type": "application/json" },
    body: Buffer.from(JSON.stringify({ ...request, signature: sign(null, Buffer.from(message), keys.privateKey).toString("base64url") })),
  });
  if (!answer.ok) throw new Error(`sign-in failed: ${answer.status} ${await answer.text()}`);
  const signedIn = (await answer.json()) as { session: { access_token: string; refresh_token: string }; profile: SignedInUser["profile"] };
  // The page's client keeps its session in the host's store; a client of the same version writes it there.
  const client = createClient(server.backendUrl, server.publishableKey, {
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
  return { profile: signedIn.profile };
}

/**
 * Enters the application as the signed-in user, through the frame's own session controller.
 * TODO(issue 22): sign in through the sign-in screen (or restore the stored session) once it is built.
 */
export async function enterApplication(page: Page, user: SignedInUser): Promise<void> {
  await page.evaluate(
    ({ profile, sessionSettings }) => {
      type Fiber = { memoizedProps?: { value?: unknown }; child: Fiber | null; sibling: Fiber | null };
      type Services = { session: { enterApplication(entry: object): void } };
      const container = document.getElementById("root") as unknown as Record<string, unknown>;
      const key = Object.keys(container).find((name) => name.startsWith("__reactContainer$"));
      const pending: (Fiber | null)[] = [key ? (container[key] as Fiber) : null];
      while (pending.length > 0) {
        const fiber = pending.pop();
        if (!fiber) continue;
        const value = fiber.memoizedProps?.value as Partial<Services> | undefined;
        if (typeof value?.session?.enterApplication === "function") {
          value.session.enterApplication({ profile, sessionSettings, signedInAt: null });
          return;
        }
        pending.push(fiber.child, fiber.sibling);
      }
      throw new Error("the page's services were not found");
    },
    { profile: user.profile, sessionSettings: DEFAULT_SESSION_SETTINGS },
  );
}
