import { AppError } from "../host/app-error";
import type { AppInfo, Connection, DeviceInfo, ParsedConnectionCode } from "../host/commands";
import { isObject } from "../host/validate";
import type { ServerClient, ServerSlot } from "../server/server-client";
import { connectionProof } from "./connection-proof";
import { APP_VERSION, describeDevice, freshNonce, nowSeconds } from "./request-fields";
import { registrationMessage } from "./signed-messages";

export const CONNECT_STEPS = ["check", "reach", "register"] as const;
export type ConnectStep = (typeof CONNECT_STEPS)[number];
export type StepStatus = "active" | "done" | "failed";
export type OnConnectStep = (step: ConnectStep, status: StepStatus) => void;

export interface ConnectPcDeps {
  connectionParse(code: string): Promise<ParsedConnectionCode>;
  deviceInfo(): Promise<DeviceInfo>;
  appInfo(): Promise<AppInfo>;
  deviceSign(message: string): Promise<string>;
  connectionSave(connection: Connection): Promise<void>;
  server: ServerSlot;
  openClient(connection: Connection): Promise<ServerClient>;
  now?: () => number;
}

/**
 * Connects this PC to the company server named by a connection code: checks the code, reaches the server,
 * registers the PC with a proof of the code's secret and its device signature, then saves the connection.
 * A failure drops the client made on the way; one in the first step always reads as an invalid code.
 */
export async function connectThisPc(code: string, deps: ConnectPcDeps, onStep: OnConnectStep = () => {}): Promise<Connection> {
  let step: ConnectStep = "check";
  let client: ServerClient | null = null;
  try {
    onStep("check", "active");
    const parsed = await parseCode(code, deps);
    const connection = { backendUrl: parsed.backendUrl, publishableKey: parsed.publishableKey };
    onStep("check", "done");

    step = "reach";
    onStep("reach", "active");
    client = await deps.openClient(connection);
    deps.server.replace(client);
    await client.getBranding();
    onStep("reach", "done");

    step = "register";
    onStep("register", "active");
    const registration = await registrationRecord(parsed.secret, deps);
    await client.callFunction("register-device", registration, readRegistered(registration.deviceId), { auth: "none" });
    await deps.connectionSave(connection);
    onStep("register", "done");
    return connection;
  } catch (failure) {
    if (client && deps.server.current() === client) deps.server.replace(null);
    onStep(step, "failed");
    throw failure;
  }
}

async function parseCode(code: string, deps: ConnectPcDeps): Promise<ParsedConnectionCode> {
  const trimmed = code.trim();
  if (trimmed === "") throw new AppError("INVALID_CODE");
  try {
    return await deps.connectionParse(trimmed);
  } catch {
    throw new AppError("INVALID_CODE");
  }
}

/** This PC's device-registration record, its proof keyed with `secret` (a connection code's, or the setup secret). */
export async function registrationRecord(
  secret: string,
  deps: Pick<ConnectPcDeps, "deviceInfo" | "appInfo" | "deviceSign" | "now">,
) {
  const [device, info] = await Promise.all([deps.deviceInfo(), deps.appInfo()]);
  const ts = nowSeconds(deps.now);
  const nonce = freshNonce();
  const proof = await connectionProof(secret, device.deviceId, ts);
  const signature = await deps.deviceSign(
    registrationMessage({ deviceId: device.deviceId, devicePublicKey: device.devicePublicKey, ts, nonce, proof }),
  );
  return {
    deviceId: device.deviceId,
    devicePublicKey: device.devicePublicKey,
    ...describeDevice(info),
    appVersion: APP_VERSION,
    ts,
    nonce,
    proof,
    signature,
  };
}

const readRegistered = (deviceId: string) => (answer: unknown) => {
  if (!isObject(answer) || answer.ok !== true || answer.deviceId !== deviceId) throw new AppError("BAD_RESPONSE");
  return null;
};
