import type { CompanyServer } from "./company-server";

// Rows a test puts into the stand-in's tables with the secret key, as the server's own functions would.

async function secretKey(server: CompanyServer): Promise<string> {
  return ((await server.control("GET", "info")) as { secretKey: string }).secretKey;
}

async function rest(server: CompanyServer, method: string, path: string, body?: unknown): Promise<unknown> {
  const key = await secretKey(server);
  const response = await server.send(`${server.backendUrl}/rest/v1/${path}`, {
    method,
    headers: { apikey: key, authorization: `Bearer ${key}`, "content-type": "application/json", prefer: "return=representation" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text === "" ? null : JSON.parse(text);
}

export const insertRows = (server: CompanyServer, table: string, rows: readonly object[]) =>
  rest(server, "POST", table, rows) as Promise<Record<string, unknown>[]>;

export const selectRows = (server: CompanyServer, table: string, query: string) =>
  rest(server, "GET", `${table}?${query}`) as Promise<Record<string, unknown>[]>;
