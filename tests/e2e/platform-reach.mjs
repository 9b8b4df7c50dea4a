// How the end-to-end suites reach the stand-in's platform hosts (the Management API, the sign-in broker, cloud
// projects) from outside the application: its control API, a browser for the sign-in, and a proxy that leads
// the window's requests for those host names to the stand-in.
import { createServer, request as httpRequest } from "node:http";
import { request as httpsRequest } from "node:https";
import { connect, isIP } from "node:net";
import { readFileSync } from "node:fs";

// The port every platform host answers on, from the start line's "::127.0.0.1:<port>".
const standInPort = (standIn) => Number(standIn.connectTo.split(":").at(-1));

// One request, never following a redirect: https to a platform host reaches the stand-in under that name,
// plain http (the sign-in's way back to 127.0.0.1) goes where it says.
function fetchOnce(standIn, address, { method = "GET", body } = {}) {
  const url = new URL(address);
  const payload = body === undefined ? undefined : JSON.stringify(body);
  const headers = { host: url.host, ...(payload ? { "content-type": "application/json" } : {}) };
  const options =
    url.protocol === "https:"
      ? { host: "127.0.0.1", port: standInPort(standIn), servername: isIP(url.hostname) ? undefined : url.hostname, ca: readFileSync(standIn.caFile) }
      : { host: url.hostname, port: url.port };
  const send = url.protocol === "https:" ? httpsRequest : httpRequest;
  return new Promise((resolve, reject) => {
    const call = send({ ...options, method, path: url.pathname + url.search, headers }, (answer) => {
      const chunks = [];
      answer.on("data", (chunk) => chunks.push(chunk));
      answer.on("end", () =>
        resolve({ status: answer.statusCode, location: answer.headers.location, text: Buffer.concat(chunks).toString("utf8") }),
      );
    });
    call.on("error", reject);
    call.end(payload);
  });
}

// The stand-in's control API; started with --control.
export async function control(standIn, method, path, body) {
  const answer = await fetchOnce(standIn, new URL(path, standIn.control).href, { method, body });
  if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${answer.text}`);
  return answer.text === "" ? null : JSON.parse(answer.text);
}

// The user's browser at the sign-in: from the authorisation address through the broker back to the
// application's listener; the pages it saw, the last one the listener's.
export async function browseSignIn(standIn, address) {
  const seen = [];
  let next = address;
  while (next && seen.length < 4) {
    const answer = await fetchOnce(standIn, next);
    seen.push({ url: next, status: answer.status });
    next = answer.status === 302 ? new URL(answer.location, next).href : null;
  }
  return seen;
}

// An HTTP proxy for the window: every tunnel it is asked for ends at the stand-in's port, and it writes down
// the hosts asked for.
export async function startPlatformProxy(standIn) {
  const hosts = [];
  const tunnels = new Set();
  const server = createServer((_, answer) => answer.writeHead(405).end());
  server.on("connect", (req, socket, head) => {
    hosts.push(req.url.slice(0, req.url.lastIndexOf(":")));
    tunnels.add(socket);
    socket.once("close", () => tunnels.delete(socket));
    const upstream = connect(standInPort(standIn), "127.0.0.1", () => {
      socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    const close = () => {
      upstream.destroy();
      socket.destroy();
    };
    upstream.on("error", close);
    socket.on("error", close);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    address: `http://127.0.0.1:${server.address().port}`,
    hosts,
    stop: () =>
      new Promise((resolve) => {
        server.close(resolve);
        for (const socket of tunnels) socket.destroy();
      }),
  };
}
