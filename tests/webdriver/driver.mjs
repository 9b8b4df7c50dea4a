// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the application's own window.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

const REQUEST_TIMEOUT_MS = 60_000;
// The W3C name under which an element reference travels.
const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(url, method, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${url}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// One driver process, one session: WebKitWebDriver serves a single session at a time.
export class Driver {
  static async start({ driver = "WebKitWebDriver", env }) {
    const port = await freePort();
    const child = spawn(driver, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    child.stderr.on("data", (chunk) => (log += chunk));
    const base = `http://127.0.0.1:${port}`;
    for (let attempt = 0; ; ++attempt) {
      try {
        await request(`${base}/status`, "GET");
        break;
      } catch (failure) {
        if (attempt > 100 || child.exitCode !== null) throw new Error(`driver did not start: ${failure}\n${log}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    return new Driver(child, base);
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  async newSession(binary, args) {
    const value = await request(`${this.base}/session`, "POST", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    this.session = `${this.base}/session/${value.sessionId}`;
  }

  // Runs `source` as the body of an async function in the page; its arguments are `args`.
  async run(source, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${source} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.stack ?? JSON.stringify(error)) }));`;
    const answer = await request(`${this.session}/execute/async`, "POST", { script, args });
    if (!answer.ok) throw new Error(answer.error);
    return answer.value;
  }

  // The first element that `source` (run as in `run`) returns, as the driver's reference to it.
  async element(source, ...args) {
    const script = `return ((...args) => { ${source} })(...arguments);`;
    const found = await request(`${this.session}/execute/sync`, "POST", { script, args });
    const reference = found?.[ELEMENT_KEY];
    if (!reference) throw new Error(`no element: ${source}`);
    return reference;
  }

  // Types as the user does, key by key into the focused element.
  async type(element, text) {
    await request(`${this.session}/element/${element}/value`, "POST", { text });
  }

  async click(element) {
    await request(`${this.session}/element/${element}/click`, "POST", {});
  }

  // The window as PNG bytes, once the page has painted what it last changed. The engine takes the picture at
  // the view's next paint, and a page at rest does not paint: until the picture is taken, one corner pixel
  // changes by a shade too faint to see on every frame.
  async screenshot() {
    await this.run(`
      for (let frame = 0; frame < 2; ++frame) await new Promise((r) => requestAnimationFrame(r));
      const pixel = document.createElement("div");
      pixel.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
      document.documentElement.append(pixel);
      let frame = 0;
      const tick = () => {
        pixel.style.backgroundColor = ++frame % 2 ? "rgba(0,0,0,0.004)" : "rgba(0,0,0,0.008)";
        window.__repaintFrame = requestAnimationFrame(tick);
      };
      tick();
      window.__stopRepaint = () => { cancelAnimationFrame(window.__repaintFrame); pixel.remove(); };`);
    try {
      return Buffer.from(await request(`${this.session}/screenshot`, "GET"), "base64");
    } finally {
      await this.run(`window.__stopRepaint?.();`);
    }
  }

  async switchToFrame(index) {
    await request(`${this.session}/frame`, "POST", { id: index });
  }

  async switchToParent() {
    await request(`${this.session}/frame/parent`, "POST", {});
  }

  async deleteSession() {
    if (!this.session) return;
    await request(this.session, "DELETE");
    this.session = undefined;
  }

  async stop() {
    if (this.child.exitCode === null) {
      const ended = new Promise((resolve) => this.child.once("exit", resolve));
      this.child.kill("SIGTERM");
      await ended;
    }
  }
}
