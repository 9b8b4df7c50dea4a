import { AppError } from "../host/app-error";
import type { AppInfo, DeviceInfo } from "../host/commands";
import type { ServerClient } from "../server/server-client";
import { AUTH_TEXTS } from "./auth-texts";
import { APP_VERSION, describeDevice, freshNonce, nowSeconds } from "./request-fields";
import { readSignInAnswer, type SignInProfile } from "./sign-in-answer";
import { signInMessage } from "./signed-messages";

/** Where the session store keeps the Unix seconds of the sign-in, for the maximum session length. */
export const SIGN_IN_TIME_KEY = "cva.signInAt.v1";

export interface SignInDeps {
  deviceInfo(): Promise<DeviceInfo>;
  appInfo(): Promise<AppInfo>;
  deviceSign(message: string): Promise<string>;
  sessionSet(key: string, value: string): Promise<void>;
  now?: () => number;
}

/** A user the server let in, before the second factor and the notices. */
export interface SignedIn {
  profile: SignInProfile;
  needsNotice: boolean;
  needsEula: boolean;
  mfaRequired: boolean;
  /** Unix seconds. */
  signedInAt: number;
  deviceId: string;
}

/** Signs the user in with the password and this PC's signature; the server's refusals come as its codes. */
export async function signIn(client: ServerClient, username: string, password: string, deps: SignInDeps): Promise<SignedIn> {
  const typed = username.trim();
  if (typed === "" || password === "") throw new AppError("BAD_REQUEST", AUTH_TEXTS.credentialsRequired);
  const [device, info] = await Promise.all([deps.deviceInfo(), deps.appInfo()]);
  const ts = nowSeconds(deps.now);
  const nonce = freshNonce();
  const signature = await deps.deviceSign(signInMessage({ username: typed, deviceId: device.deviceId, ts, nonce }));
  const body = {
    username: typed,
    password,
    deviceId: device.deviceId,
    ts,
    nonce,
    signature,
    ...describeDevice(info),
    appVersion: APP_VERSION,
  };
  const answer = await client.callFunction("sign-in", body, readSignInAnswer, { auth: "none" });
  await client.setSession(answer.session);
  const signedInAt = nowSeconds(deps.now);
  await deps.sessionSet(SIGN_IN_TIME_KEY, String(signedInAt));
  return {
    profile: answer.profile,
    needsNotice: answer.needsNotice,
    needsEula: answer.needsEula,
    mfaRequired: answer.mfa.required,
    signedInAt,
    deviceId: device.deviceId,
  };
}
