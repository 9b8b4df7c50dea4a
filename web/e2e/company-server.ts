import { spawn, type ChildProcess } from "node:child_process";
import { createHash, type KeyObject } from "node:crypto";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { connect } from "node:tls";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { afterAll, beforeAll } from "vitest";

const DEVSERVER = fileURLToPath(new URL("../../devserver", import.meta.url));
const START_TIMEOUT_MS = 60_000;

/** The stand-in company server of one test file, with its control API. */
export interface CompanyServer {
  backendUrl: string;
  publishableKey: string;
  /** The Chromium flag that trusts this run's certificate authority, and nothing else. */
  trustFlag: string;
  /** A fetch from Node that trusts this run's authority, for requests the page itself does not make. */
  send: typeof fetch;
  control(method: string, path: string, body?: unknown): Promise<unknown>;
  stop(): Promise<void>;
}

interface StartLine {
  backendUrl: string;
  publishableKey: string;
  caFile: string;
  control: string;
}

export async function startCompanyServer(): Promise<CompanyServer> {
  const child = spawn(process.execPath, ["node_modules/tsx/dist/cli.mjs", "src/bin.ts", "--port", "0", "--control"], {
    cwd: DEVSERVER,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const start = await firstJsonLine(child);
  const ca = readFileSync(start.caFile);
  // Chromium matches the certificates the server presents, which do not include the authority itself.
  const spki = (await serverKey(start.backendUrl, ca)).export({ type: "spki", format: "der" });
  const trustFlag = `--ignore-certificate-errors-spki-list=${createHash("sha256").update(spki).digest("base64")}`;
  return {
    backendUrl: start.backendUrl,
    publishableKey: start.publishableKey,
    trustFlag,
    send: trustingFetch(ca),
    control: (method, path, body) => controlCall(start.control, ca, method, path, body),
    stop: () => stopChild(child),
  };
}

/** One stand-in for the test file, started before the tests that use it. */
export function useCompanyServer(): () => CompanyServer {
  let server: CompanyServer | undefined;
  beforeAll(async () => {
    server = await startCompanyServer();
  }, START_TIMEOUT_MS);
  afterAll(() => server?.stop());
  return () => {
    if (!server) throw new Error("the company server did not start");
    return server;
  };
}

function firstJsonLine(child: ChildProcess): Promise<StartLine> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => reject(new Error("the stand-in did not start in time")), START_TIMEOUT_MS);
    lines.on("line", (line) => {
      if (!line.startsWith("{")) return;
      clearTimeout(timer);
      lines.removeAllListeners("line");
      child.stdout!.resume();
      resolve(JSON.parse(line) as StartLine);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in ended with ${code} before it started`));
    });
  });
}

/** The public key of the certificate the server presents, checked against this run's authority. */
function serverKey(backendUrl: string, ca: Buffer): Promise<KeyObject> {
  const { hostname, port } = new URL(backendUrl);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: hostname, port: Number(port), ca }, () => {
      resolve(socket.getPeerX509Certificate()!.publicKey);
      socket.end();
    });
    socket.once("error", reject);
  });
}

function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once("exit", () => resolve());
    child.kill("SIGTERM");
  });
}

function trustingFetch(ca: Buffer): typeof fetch {
  return (address, init = {}) =>
    new Promise((resolve, reject) => {
      const headers = Object.fromEntries(new Headers(init.headers).entries());
      const call = request(
        new URL(String(address)),
        { method: init.method ?? "GET", ca, headers, signal: init.signal ?? undefined },
        (answer) => {
          const chunks: Buffer[] = [];
          answer.on("data", (chunk: Buffer) => chunks.push(chunk));
          answer.on("end", () => {
            const answerHeaders = new Headers();
            for (const [name, value] of Object.entries(answer.headers)) {
              if (typeof value === "string") answerHeaders.set(name, value);
            }
            const status = answer.statusCode ?? 500;
            const body = status === 204 || status === 304 || init.method === "HEAD" ? null : Buffer.concat(chunks);
            resolve(new Response(body, { status, headers: answerHeaders }));
          });
        },
      );
      call.on("error", reject);
      call.end(init.body === undefined || init.body === null ? undefined : Buffer.from(init.body as Uint8Array));
    });
}

function controlCall(base: string, ca: Buffer, method: string, path: string, body?: unknown): Promise<unknown> {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const call = request(
      new URL(path, base),
      { method, ca, headers: payload ? { "content-type": "application/json" } : {} },
      (answer) => {
        const chunks: Buffer[] = [];
        answer.on("data", (chunk: Buffer) => chunks.push(chunk));
        answer.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          if ((answer.statusCode ?? 500) >= 300) reject(new Error(`${method} ${path}: ${answer.statusCode} ${text}`));
          else resolve(text === "" ? null : JSON.parse(text));
        });
      },
    );
    call.on("error", reject);
    call.end(payload);
  });
}
