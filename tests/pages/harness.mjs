// The page test harness: the built pages in Debian's headless Chromium under a fake origin, with
// a fake bridge that serves the commands and events of contract.json, a fake clock per page, and
// a record of everything a page must not do (network, storage, script errors). See README.md.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const ORIGIN = "https://dunra.test";
export const DIST = process.env.DUNRA_DIST || path.join(here, "..", "..", "build", "dist");
// Screenshots a test leaves for a person to look at (the page tests' output).
export const SHOTS = process.env.DUNRA_PAGE_SHOTS || path.join(DIST, "..", "page-shots");
/** Saves the page as it looks now to SHOTS/name.png. */
export async function snapshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, name + ".png") });
}
export const contract = JSON.parse(fs.readFileSync(path.join(here, "contract.json"), "utf8"));

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".svg": "image/svg+xml",
                ".jpg": "image/jpeg", ".woff2": "font/woff2" };

/** A scripted rejection: the command fails with this error text. */
export function reject(text) {
  return { [REJECT]: text };
}
/** A scripted reply that arrives `ms` milliseconds later on the page's clock. */
export function delay(ms, reply) {
  return { [DELAY]: ms, reply };
}
const START_TIME = Date.parse("2025-03-14T10:00:00Z");
const REJECT = Symbol("reject");
const DELAY = Symbol("delay");

// The asset server's lookup: the path, then with ".html", then with "/index.html", then the
// placeholder page.
function assetFile(urlPath) {
  let rel = decodeURIComponent(urlPath).replace(/^\//, "").replace(/\/$/, "") || "index.html";
  for (const candidate of [rel, rel + ".html", rel + "/index.html", "index.html"]) {
    const file = path.join(DIST, candidate);
    if (file.startsWith(DIST + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) return file;
  }
  return null;
}

// Runs in the page before its own scripts: the same window.dunra as the shell's, answered by the
// test, and traps on storage and on network calls of the page's own.
function pageSide({ withBridge, withUpdater }) {
  const report = (what) => window.__dunraForbidden(what);
  for (const name of ["localStorage", "sessionStorage"]) {
    const store = window[name];
    for (const method of ["setItem", "getItem", "removeItem", "clear", "key"]) {
      const original = store[method].bind(store);
      Object.defineProperty(store, method, { value: (...args) => { report(`${name}.${method}`); return original(...args); } });
    }
  }
  const cookie = Object.getOwnPropertyDescriptor(Document.prototype, "cookie");
  Object.defineProperty(document, "cookie", {
    get() { report("document.cookie"); return cookie.get.call(document); },
    set(v) { report("document.cookie"); cookie.set.call(document, v); },
  });
  const idb = indexedDB.open.bind(indexedDB);
  indexedDB.open = (...args) => { report("indexedDB.open"); return idb(...args); };
  const fetchOriginal = window.fetch;
  window.fetch = (...args) => { report("fetch " + args[0]); return fetchOriginal(...args); };
  const xhrOpen = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (...args) { report("XMLHttpRequest " + args[1]); return xhrOpen.apply(this, args); };
  for (const name of ["WebSocket", "EventSource"]) {
    const Original = window[name];
    window[name] = function (...args) { report(name + " " + args[0]); return new Original(...args); };
  }
  navigator.sendBeacon = (url) => { report("sendBeacon " + url); return false; };

  if (!withBridge) return;
  const listeners = new Map();
  Object.defineProperty(window, "__dunraDeliver", {
    value(event, payload) {
      for (const handler of [...(listeners.get(event) || [])]) {
        try { handler({ event, payload }); } catch (e) { console.error(e); }
      }
    },
  });
  const call = (op, command, args) =>
    window.__dunraFakeCall(op, command, args).then((r) => new Promise((resolve, rejectCall) => {
      const finish = () => ("error" in r ? rejectCall(r.error) : resolve(r.ok));
      if (r.delay) setTimeout(finish, r.delay); else finish();
    }));
  let downloadReport = null;
  Object.defineProperty(window, "__dunraDownloadReport", {
    value(event) { if (downloadReport) downloadReport(event); },
  });
  const updaterCalls = withUpdater ? {
    check: () => call("updater", "check", {}),
    downloadAndInstall(report) {
      downloadReport = typeof report === "function" ? report : null;
      return call("updater", "downloadAndInstall", {}).finally(() => { downloadReport = null; });
    },
    relaunch: () => call("updater", "relaunch", {}),
  } : {};
  Object.defineProperty(window, "dunra", {
    value: Object.freeze({
      ...updaterCalls,
      invoke: (command, args) => call("invoke", String(command), args === undefined ? {} : args),
      listen(event, handler) {
        const name = String(event);
        if (!listeners.has(name)) listeners.set(name, new Set());
        const entry = (e) => handler(e);
        listeners.get(name).add(entry);
        return Promise.resolve(() => { listeners.get(name).delete(entry); });
      },
      version: () => call("version"),
    }),
  });
}

/** One browser for a test file; open pages with `open`, end with `close`. */
export async function launch() {
  const browser = await chromium.launch({
    executablePath: process.env.DUNRA_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
  return new App(browser);
}

class App {
  constructor(browser) {
    this.browser = browser;
    this.pages = [];
    /** Every command call of every page: { page, command, args }. */
    this.calls = [];
    /** What no page may do: foreign requests, missing assets, storage, own network calls, script
   *  errors. */
    this.problems = [];
  }

  /**
   * Loads `file` ("menu.html") from the built folder in a fresh context with a fake clock.
   * `replies`: command name -> reply; a reply is a JSON value, reject(text), delay(ms, reply), or
   * a function (args) returning one of those (or a promise of one). An unscripted command replies
   * null. `bridge: false` opens the page as outside the application. `version` answers version().
   * `locale` is the web view's language (navigator.language).
   */
  async open(file, { replies = {}, updater = {}, bridge = true, version = "0.1.0",
                     viewport = { width: 1000, height: 700 }, locale = "cs-CZ" } = {}) {
    const context = await this.browser.newContext({ viewport, locale, serviceWorkers: "block" });
    const page = await context.newPage();
    page.file = file;
    await context.route("**/*", (route) => this.#serve(route));
    await context.routeWebSocket(/.*/, (ws) => { this.problems.push(`${file}: websocket ${ws.url()}`); ws.close(); });
    page.on("pageerror", (e) => this.problems.push(`${file}: script error ${e.message}`));
    await page.exposeBinding("__dunraForbidden", (_, what) => { this.problems.push(`${file}: ${what}`); });
    await page.exposeBinding("__dunraFakeCall", (_, op, command, args) =>
      this.#answer(page, op === "updater" ? updater : replies, version, op, command, args));
    await page.addInitScript(pageSide, { withBridge: bridge, withUpdater: !!updater });
    // Page time stands still until the test moves it (page.clock.runFor, fastForward ...).
    // Installed a minute early: on a loaded machine the real clock may run past the pause point
    // before pauseAt is reached, and pausing in the past fails. No page is loaded yet.
    await page.clock.install({ time: START_TIME + 1000 - 60_000 });
    await page.clock.pauseAt(START_TIME + 1000);
    this.pages.push(page);
    await page.goto(`${ORIGIN}/${file}`);
    return page;
  }

  /** Sends an event to every open page, as the core does. */
  async emit(event, payload) {
    if (!contract.events.includes(event)) throw new Error(`${event} is not an event of contract.json`);
    for (const page of this.pages) {
      await page.evaluate(([e, p]) => window.__dunraDeliver && window.__dunraDeliver(e, p), [event, payload]);
    }
  }

  /** Hands the page's running `downloadAndInstall` one progress event ({ event, data }). */
  async reportDownload(page, event) {
    await page.evaluate((e) => window.__dunraDownloadReport(e), event);
  }

  /** Hides or shows the page's window as the shell does: the page's visibility changes. */
  async setVisible(page, visible) {
    await page.evaluate((v) => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (v ? "visible" : "hidden") });
      Object.defineProperty(document, "hidden", { configurable: true, get: () => !v });
      document.dispatchEvent(new Event("visibilitychange"));
    }, visible);
  }

  /** The calls of `command` (of every page, or of `page`). */
  callsOf(command, page) {
    return this.calls.filter((c) => c.command === command && (!page || c.page === page.file));
  }

  /** Throws when anything a page must not do happened; call it after each test. */
  check() {
    const problems = this.problems.splice(0);
    if (problems.length) throw new Error("the pages did what they must not:\n  " + problems.join("\n  "));
  }

  /** Closes the pages opened so far, keeping the browser. */
  async closePages() {
    for (const page of this.pages.splice(0)) await page.context().close();
    this.calls = [];
  }

  async close() {
    await this.closePages();
    await this.browser.close();
  }

  async #answer(page, replies, version, op, command, args) {
    if (op === "version") return { ok: version };
    if (op === "updater") {
      this.calls.push({ page: page.file, command: "dunra." + command, args });
      return this.#reply(replies, command, args);
    }
    this.calls.push({ page: page.file, command, args });
    const argNames = contract.commands[command] ?? contract.pending?.[command];
    if (!argNames) return { error: `Command ${command} not found` };
    const given = Object.keys(args ?? {});
    const wrong = given.filter((a) => !argNames.includes(a)).concat(argNames.filter((a) => !given.includes(a)));
    if (wrong.length) this.problems.push(`${page.file}: ${command} called with arguments ${JSON.stringify(given)}, the core takes ${JSON.stringify(argNames)}`);
    return this.#reply(replies, command, args);
  }

  async #reply(replies, command, args) {
    let reply = command in replies ? replies[command] : null;
    let waited = 0;
    for (;;) {
      if (typeof reply === "function") reply = await reply(args);
      else if (reply && reply[DELAY] !== undefined) { waited += reply[DELAY]; reply = reply.reply; }
      else break;
    }
    if (reply && reply[REJECT] !== undefined) return { error: reply[REJECT], delay: waited };
    return { ok: reply === undefined ? null : reply, delay: waited };
  }

  async #serve(route) {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      this.problems.push(`request to ${url.href}`);
      return route.abort();
    }
    const file = assetFile(url.pathname);
    if (!file) return route.fulfill({ status: 404, body: "" });
    // The asset server answers a missing file with the placeholder page; for a script, font or
    // image that is a broken reference.
    if (route.request().resourceType() !== "document" && file !== path.join(DIST, decodeURIComponent(url.pathname))) {
      this.problems.push(`no asset ${url.pathname}`);
    }
    return route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] || "application/octet-stream",
                           body: fs.readFileSync(file) });
  }
}
