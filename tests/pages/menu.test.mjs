// The main window: frame, home with its statistics, history, dictionary and snippets, writing
// style and the update notice, against the fake bridge on the page's own clock.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { ORIGIN, delay, launch, reject, snapshot } from "./harness.mjs";

let app;
before(async () => { app = await launch(); });
afterEach(async () => { try { app.check(); } finally { await app.closePages(); } });
after(() => app.close());

const NOW = Math.floor(Date.parse("2025-03-14T10:00:01Z") / 1000);
const CONFIG = { accent: "#D81E2B", ui_language: "cs", hotkey: "F8", theme_secret: "kept",
                 style: { email: { tone: "formal", length: "natural" } } };
const BASE = {
  get_config: CONFIG,
  get_stats: { words: 0, day_streak: 0, avg_wpm: 0 },
  get_history: "[]",  // the program replies with the history's JSON text
  get_dictionary: "[]",  // the lists too come as their JSON text
  get_snippets: "[]",
  auth_status: { logged_in: false, email: "" },
  active_window_info: { context: "other" },
  failed_count: 0,
};

function openMenu(replies = {}, options = {}) {
  return app.open("menu.html", { ...options, replies: { ...BASE, ...replies } });
}

/** Waits (in real time, bounded) until `probe` in the page returns something truthy. */
async function until(page, probe, arg) {
  for (let i = 0; i < 200; i++) {
    const value = await page.evaluate(probe, arg);
    if (value) return value;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error("timed out waiting for " + probe);
}
const rowCount = (page, count) => page.evaluate((n) => document.querySelectorAll(".hist-item").length === n, count);
const text = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);
const settle = (page) => page.clock.runFor(1);
const calledTimes = (name, page) => app.callsOf(name, page).length;
/** Moves the page's clock in small steps until `done()` (a test-side check) holds. */
async function runUntil(page, done) {
  for (let i = 0; i < 200; i++) {
    if (await done()) return;
    await page.clock.runFor(50);
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error("timed out waiting for " + done);
}
/** Waits for a home load to write its cards, then lets any count-up finish. */
async function homeWritten(page) {
  await until(page, () => _cur.has(el("s-time")));
  await page.clock.runFor(800);
}

describe("frame", () => {
  test("outside text shows literally: history, entries, e-mail", async () => {
    const markup = "<b>tučně</b> & <img src=x onerror=boom()>";
    const page = await openMenu({
      auth_status: { logged_in: true, email: "  <i>eva</i>@example.com" },
      get_history: JSON.stringify([{ id: "h1", text: markup, ts: NOW - 30 }]),
      get_dictionary: JSON.stringify([{ from: "<u>x</u>", to: "&amp;" }]),
      get_snippets: JSON.stringify([{ trigger: "<s>", expansion: "\"quoted\" <br>" }]),
    });
    await until(page, () => document.querySelector(".hist-item"));
    assert.equal(await text(page, ".hist-item .txt"), markup);
    assert.equal(await page.evaluate(() => document.querySelectorAll(".hist-item img, .hist-item b").length), 0);
    assert.equal(await text(page, "#acc-name"), "  <i>eva</i>@example.com");
    assert.equal(await text(page, "#acc-avatar"), "<");
    assert.equal(await page.evaluate(() => el("acc-name").hasAttribute("data-t")), false);
    await until(page, () => document.querySelector("#dictlist .chip"));
    assert.equal(await text(page, "#dictlist .chip .from"), "<u>x</u>");
    assert.equal(await text(page, "#dictlist .chip b"), "&amp;");
    await page.click(".navitem[data-sec=snippets]");
    await until(page, () => document.querySelector("#sniplist .chip"));
    assert.equal(await text(page, "#sniplist .chip"), "<s>\"quoted\" <br>×");
    assert.equal(await page.evaluate(() => document.querySelectorAll("#sniplist br, #sniplist s").length), 0);
  });

  test("the user card: signed in, signed out, empty e-mail; the label follows the language only signed out", async () => {
    let status = { logged_in: true, email: "" };
    const page = await openMenu({ auth_status: () => status });
    await settle(page);
    assert.equal(await text(page, "#acc-avatar"), "D");
    assert.equal(await text(page, "#acc-name"), "Účet");
    status = { logged_in: true, email: " ondra@example.com" };
    await app.emit("dunra://auth", null);
    await until(page, () => el("acc-avatar").textContent === "O");
    await app.emit("dunra://ui-language", "en");
    await settle(page);
    assert.equal(await text(page, "#acc-name"), " ondra@example.com");
    status = { logged_in: false, email: "" };
    await app.emit("dunra://ui-language", "en");
    await until(page, () => el("acc-name").textContent === "Account");
    assert.equal(await text(page, "#acc-avatar"), "D");
  });

  test("a failed first get_config leaves the default accent and Czech, shows nothing, and the page still works", async () => {
    const page = await openMenu({ get_config: reject("config unreadable"), get_stats: { words: 260, day_streak: 2, avg_wpm: 120 } });
    await homeWritten(page);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim()), "#E11D2A");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "cs");
    assert.doesNotMatch(await page.evaluate(() => document.body.innerText), /config unreadable|Chyba/);
    assert.equal(await text(page, "#s-streak"), "2");
    assert.equal(await text(page, "#s-time"), "5 min");
    // The style section then draws the default pairs.
    await page.click(".navitem[data-sec=style]");
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "formal");
    await page.click(".tab[data-ctx=casual]");
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "extra_casual");
    assert.equal(await page.getAttribute("#length-section .active", "data-length"), "natural");
  });

  test("events and focus reload the sections they belong to", async () => {
    const page = await openMenu();
    await settle(page);
    const counts = () => Object.fromEntries(["get_stats", "auth_status", "get_dictionary", "get_snippets"].map((c) => [c, calledTimes(c)]));
    let before = counts();
    await app.emit("dunra://auth", null);
    await until(page, () => true);
    await settle(page);
    let now = counts();
    assert.equal(now.auth_status, before.auth_status + 1);
    assert.equal(now.get_stats, before.get_stats + 1);
    before = now;
    await app.emit("dunra://stats-synced", null);
    await app.emit("dunra://dictionary-synced", []);
    await app.emit("dunra://snippets-synced", []);
    await settle(page);
    now = counts();
    assert.deepEqual(now, { ...before, get_stats: before.get_stats + 1, get_dictionary: before.get_dictionary + 1,
                            get_snippets: before.get_snippets + 1 });
    // Focus reloads the active section only; the style section reloads nothing.
    before = counts();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await settle(page);
    assert.equal(counts().get_stats, before.get_stats + 1);
    await page.click(".navitem[data-sec=dict]");
    await settle(page);
    before = counts();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await app.setVisible(page, true);
    await settle(page);
    assert.equal(counts().get_dictionary, before.get_dictionary + 2);
    assert.equal(counts().get_stats, before.get_stats);
    await page.click(".navitem[data-sec=style]");
    before = counts();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await app.emit("dunra://ui-language", "cs");
    await settle(page);
    assert.deepEqual({ ...counts(), auth_status: 0 }, { ...before, auth_status: 0 });
  });

  test("the home timer runs every 2.5 s only while Home is shown and the page is visible", async () => {
    const page = await openMenu();
    await settle(page);
    let before = calledTimes("get_stats");
    await page.clock.runFor(2500 * 4);
    assert.equal(calledTimes("get_stats") - before, 4);
    await app.setVisible(page, false);
    before = calledTimes("get_stats");
    await page.clock.runFor(2500 * 4);
    assert.equal(calledTimes("get_stats"), before);
    await app.setVisible(page, true);
    await page.click(".navitem[data-sec=dict]");
    before = calledTimes("get_stats");
    await page.clock.runFor(2500 * 4);
    assert.equal(calledTimes("get_stats"), before);
  });

  test("login-required refreshes the card and shows the sign-in toast for 6 s", async () => {
    const page = await openMenu();
    await settle(page);
    const before = calledTimes("auth_status");
    await app.emit("dunra://login-required", null);
    await until(page, () => el("toast").classList.contains("show"));
    assert.equal(calledTimes("auth_status"), before + 1);
    assert.equal(await text(page, "#toast"),
                 "🔒 Přihlas se pro pokračování — Otevři Nastavení → Účet a přihlas se přes e-mail nebo Google.");
    await page.clock.runFor(5990);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), true);
    await page.clock.runFor(20);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), false);
  });

  test("the overlay's focus notice waits for the sign-in notice, then stays 12 s", async () => {
    const page = await openMenu();
    await settle(page);
    await app.emit("dunra://login-required", null);
    await app.emit("dunra://overlay-takes-focus", null);
    await until(page, () => el("toast").classList.contains("show"));
    assert.match(await text(page, "#toast"), /^🔒 /);
    await page.clock.runFor(6010);
    assert.equal(await text(page, "#toast"),
                 "⚠️ Tento desktop neumí ukázat plovoucí dok, aniž by mu dal fokus: chybí mu vrstvy (layer shell) " +
                 "i XWayland. Okno, do kterého diktuješ, tak může ztratit klávesnici. Zapni v kompozitoru XWayland.");
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), true);
    await page.clock.runFor(11980);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), true);
    await page.clock.runFor(20);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), false);
  });

  test("the user card opens the settings, by mouse and by keyboard", async () => {
    const page = await openMenu();
    await page.click("#open-settings");
    await settle(page);
    assert.equal(calledTimes("open_settings"), 1);
    await page.focus(".navitem[data-sec=style]");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "open-settings");
    for (const key of ["Enter", "Space"]) {
      await page.keyboard.press(key);
      await settle(page);
    }
    assert.equal(calledTimes("open_settings"), 3);
  });

  test("at the smallest size the sign-in notice leaves the user card free", async () => {
    const page = await openMenu({}, { viewport: { width: 560, height: 440 } });
    await settle(page);
    await app.emit("dunra://login-required", null);
    await until(page, () => el("toast").classList.contains("show"));
    await page.clock.runFor(400);
    const [toast, card] = await page.evaluate(() => [el("toast"), el("open-settings")].map((n) => n.getBoundingClientRect().toJSON()));
    const apart = toast.left >= card.right || toast.bottom <= card.top;
    assert.ok(apart, `the notice ${JSON.stringify(toast)} covers the card ${JSON.stringify(card)}`);
  });
});

describe("home", () => {
  test("fmtDuration", async () => {
    const page = await openMenu();
    const cases = [[0, "0 min"], [0.49, "0 min"], [0.5, "1 min"], [59.4, "59 min"], [59.5, "1 h"], [60, "1 h"],
                   [61, "1 h 1 m"], [119.6, "2 h"], [196.49, "3 h 16 m"], [600, "10 h"]];
    for (const [min, shown] of cases) {
      const html = await page.evaluate((m) => fmtDuration(m), min);
      assert.equal(html.replace(/<[^>]+>/g, ""), shown, String(min));
      assert.equal((html.match(/class="unit"/g) || []).length, shown.split(" ").length / 2, String(min));
    }
  });

  // local stats, service reply, language -> words, time, streak, speed as shown
  const STATS = [
    [{ words: 0, day_streak: 0, avg_wpm: 0 }, null, "cs", ["0", "0 min", "0", "0"]],
    [{ words: 25, day_streak: 1, avg_wpm: 90 }, null, "cs", ["25", "0 min", "1", "90"]],
    [{ words: 26, day_streak: 1, avg_wpm: 90 }, null, "cs", ["26", "1 min", "1", "90"]],
    [{ words: 3028, day_streak: 3, avg_wpm: 131 }, null, "en", ["3,028", "59 min", "3", "131"]],
    [{ words: 3029, day_streak: 3, avg_wpm: 131 }, null, "en", ["3,029", "1 h", "3", "131"]],
    [{ words: 3100, day_streak: 3, avg_wpm: 131 }, null, "en", ["3,100", "1 h 1 m", "3", "131"]],
    [{ words: 10000, day_streak: 3, avg_wpm: 131 }, null, "de", ["10.000", "3 h 16 m", "3", "131"]],
    [{ words: 12345, day_streak: 3, avg_wpm: 131 }, null, "cs", ["12\u00a0345", "4 h 3 m", "3", "131"]],
    // the service's totals
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, { total_words: 1200, total_seconds: 60 }, "en", ["1,200", "24 min", "2", "100"]],
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, { total_words: 1200, total_seconds: 600 }, "en", ["1,200", "24 min", "2", "120"]],
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, { total_words: 1000, total_seconds: 61 }, "en", ["1,000", "20 min", "2", "220"]],
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, { total_words: 10, total_seconds: 120 }, "en", ["10", "0 min", "2", "60"]],
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, { total_words: "1200", total_seconds: 600 }, "en", ["10", "0 min", "2", "100"]],
    [{ words: 10, day_streak: 2, avg_wpm: 100 }, reject("offline"), "en", ["10", "0 min", "2", "100"]],
  ];
  for (const [stats, service, lang, shown] of STATS) {
    test(`statistics: ${JSON.stringify(stats)} with ${JSON.stringify(service)} in ${lang}`, async () => {
      const page = await openMenu({ get_config: { ...CONFIG, ui_language: lang }, get_stats: stats, fetch_server_stats: service });
      await homeWritten(page);
      const values = await page.evaluate(() => ["s-words", "s-time", "s-streak", "s-wpm"].map((id) => el(id).textContent));
      assert.deepEqual(values, shown);
    });
  }

  // The streak's unit takes the form the count asks for in the language.
  const STREAK_UNITS = [
    ["cs", [[1, "den"], [2, "dny"], [4, "dny"], [5, "dní"], [0, "dní"]]],
    ["en", [[1, "day"], [2, "days"], [0, "days"]]],
    ["ru", [[1, "день"], [3, "дня"], [5, "дней"], [21, "день"]]],
    ["pl", [[1, "dzień"], [2, "dni"], [5, "dni"]]],
    ["de", [[1, "Tag"], [7, "Tage"]]],
    ["ja", [[1, "日"], [2, "日"]]],
  ];
  for (const [lang, counts] of STREAK_UNITS) {
    test(`the streak's unit follows the count in ${lang}`, async () => {
      let streak = 0;
      const page = await openMenu({ get_config: { ...CONFIG, ui_language: lang }, get_stats: () => ({ words: 0, day_streak: streak, avg_wpm: 0 }) });
      await homeWritten(page);
      for (const [count, unit] of counts) {
        streak = count;
        await page.click(".navitem[data-sec=home]");
        await until(page, (n) => el("s-streak").textContent === String(n), count);
        assert.equal(await page.evaluate(() => el("s-streak").nextElementSibling.textContent), unit, `${lang} ${count}`);
      }
    });
  }

  test("only the first load counts up; a later Home click writes at once; a failed get_stats changes nothing", async () => {
    let stats = { words: 1000, day_streak: 10, avg_wpm: 200 };
    const page = await openMenu({ get_stats: () => stats });
    await settle(page);
    await page.clock.runFor(350);
    const mid = Number(await text(page, "#s-streak"));
    assert.ok(mid > 0 && mid < 10, `half-way ${mid}`);
    await page.clock.runFor(400);
    assert.equal(await text(page, "#s-streak"), "10");
    stats = { words: 2000, day_streak: 20, avg_wpm: 100 };
    await page.click(".navitem[data-sec=home]");
    await settle(page);
    assert.equal(await text(page, "#s-streak"), "20");
    await runUntil(page, () => calledTimes("get_history") === 3);
    stats = reject("locked");
    const history = calledTimes("get_history");
    await page.click(".navitem[data-sec=home]");
    await settle(page);
    assert.equal(await text(page, "#s-streak"), "20");
    assert.equal(calledTimes("get_history"), history);
  });

  test("the context chip follows active_window_info", async () => {
    let context = { context: "dev" };
    const page = await openMenu({ active_window_info: () => context });
    await until(page, () => el("ctx-name").textContent === "editoru kódu");
    assert.match(await page.evaluate(() => el("ctx-ico").style.maskImage), /icons\/ui\/code\.svg/);
    for (const [ctx, name, icon] of [[{ context: "email" }, "e-mailu", "mail"], [{ context: "kiosk" }, "libovolné aplikaci", "file-text"],
                                     [{}, "libovolné aplikaci", "file-text"], [{ context: "work" }, "pracovním chatu", "briefcase"]]) {
      context = ctx;
      await page.clock.runFor(2500);
      await until(page, (n) => el("ctx-name").textContent === n, name);
      assert.match(await page.evaluate(() => el("ctx-ico").style.maskImage), new RegExp(`icons/ui/${icon}\\.svg`));
    }
    context = reject("no display");
    await page.clock.runFor(2500);
    await settle(page);
    assert.equal(await text(page, "#ctx-name"), "pracovním chatu");
  });

  test("the strips and the banner: logos, tooltips, no request leaves the origin", async () => {
    const page = await openMenu();
    const tiles = await page.evaluate(() => [...document.querySelectorAll(".integ-tile")].map((t) => t.title));
    assert.equal(tiles.length, 18);
    assert.deepEqual(tiles.slice(0, 2), ["Microsoft Outlook", "Gmail"]);
    assert.equal(tiles[10], "Claude Code");
    assert.equal(await text(page, ".integ-more"), "+ další");
    assert.equal(await page.getAttribute(".banner-card img", "alt"), "Lidé v rozhovoru v kanceláři");
    await page.waitForTimeout(300);  // the image requests are routed asynchronously
  });
});

describe("history", () => {
  const ENTRIES = [
    { id: "h1", text: "Dnešní Poznámka", ts: NOW - 60 },
    { id: "h2", text: "včerejší poznámka ", ts: NOW - 86400 },
    { id: "h3", text: "Starší text", ts: NOW - 86400 * 5 },
  ];

  test("day groups, search, copy", async () => {
    const page = await openMenu({ get_history: JSON.stringify(ENTRIES) });
    await until(page, () => document.querySelectorAll(".hist-item").length === 3);
    const seps = await page.evaluate(() => [...document.querySelectorAll(".day-sep")].map((s) => s.textContent));
    assert.deepEqual(seps.slice(0, 2), ["Dnes", "Včera"]);
    assert.equal(seps[2], "neděle 9. března");
    await page.fill("#hist-search", "POZNÁMKA");
    await until(page, () => document.querySelectorAll(".hist-item").length === 2);
    await page.fill("#hist-search", "poznámka ");
    await until(page, () => document.querySelectorAll(".hist-item").length === 1);
    // The search stays applied through the timer's refresh.
    await page.clock.runFor(2500);
    await settle(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll(".hist-item").length), 1);
    await page.fill("#hist-search", "nic takového");
    await until(page, () => document.querySelector("#hist-list .empty")?.textContent === "Nic nenalezeno.");
    await page.fill("#hist-search", "");
    await until(page, () => document.querySelectorAll(".hist-item").length === 3);

    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
    await page.click(".hist-item[data-id=h1] .txt");
    await until(page, () => el("toast").textContent === "Zkopírováno");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Dnešní Poznámka");
  });

  test("an empty history says so", async () => {
    const page = await openMenu();
    await until(page, () => document.querySelector("#hist-list .empty")?.textContent === "Zatím nic. Drž klávesu a něco nadiktuj.");
  });

  for (const accept of [true, false]) {
    test(`delete and clear through the page's own confirmation, ${accept ? "accepted" : "refused"}`, async () => {
      let entries = [...ENTRIES];
      const page = await openMenu({
        get_history: () => JSON.stringify(entries),
        delete_history: ({ id }) => { entries = entries.filter((e) => e.id !== id); return true; },
        clear_history: () => { entries = []; return null; },
      });
      await until(page, () => document.querySelectorAll(".hist-item").length === 3);
      page.on("dialog", () => assert.fail("the engine's own dialog was opened"));
      const asked = [];
      const answer = async () => {
        await until(page, () => !el("confirm").hidden);
        asked.push(await page.evaluate(() => [el("confirm-text").textContent, el("confirm-cancel").textContent,
                                              el("confirm-ok").textContent, document.activeElement.id]));
        if (accept) await page.click("#confirm-ok");
        else await page.keyboard.press("Escape");
        assert.equal(await page.evaluate(() => el("confirm").hidden), true);
      };
      await page.click(".hist-item[data-id=h2] .hist-del");
      await answer();
      await settle(page);
      if (accept) {
        await until(page, () => document.querySelectorAll(".hist-item").length === 2);
        assert.deepEqual(app.callsOf("delete_history").map((c) => c.args), [{ id: "h2" }]);
        assert.equal(await text(page, "#toast"), "Smazáno");
      } else {
        assert.equal(calledTimes("delete_history"), 0);
        assert.equal(await page.evaluate(() => document.querySelectorAll(".hist-item").length), 3);
        assert.equal(await page.evaluate(() => document.activeElement.classList.contains("hist-del")), true);
      }
      assert.equal(calledTimes("clear_history"), 0);
      await page.click("#clear-hist");
      await answer();
      await settle(page);
      if (accept) await until(page, () => document.querySelector("#hist-list .empty"));
      assert.equal(calledTimes("clear_history"), accept ? 1 : 0);
      assert.deepEqual(asked, [["Smazat tuto položku z historie?", "Zrušit", "Smazat", "confirm-cancel"],
                               ["Vymazat celou historii?", "Zrušit", "Vymazat", "confirm-cancel"]]);
    });
  }

  for (const [lang, cancel, yes] of [["de", "Abbrechen", "Löschen"], ["cs", "Zrušit", "Smazat"]]) {
    test(`the confirmation speaks the page's language, ${lang}, at the smallest size`, async () => {
      const page = await openMenu({ get_config: { ...CONFIG, ui_language: lang }, get_history: JSON.stringify(ENTRIES) },
                                  { viewport: { width: 560, height: 440 } });
      await until(page, () => document.querySelectorAll(".hist-item").length === 3);
      await page.click(".hist-item[data-id=h2] .hist-del");
      await until(page, () => !el("confirm").hidden);
      assert.deepEqual(await page.evaluate(() => [el("confirm-cancel").textContent, el("confirm-ok").textContent]), [cancel, yes]);
      await snapshot(page, `menu-confirm-${lang}-560x440`);
      await page.click("#confirm-cancel");
    });
  }

  // What the page shows after a failed write is what the core still holds: the rows stay.
  for (const [what, act] of [
    ["a delete", (page) => page.click(".hist-item[data-id=h2] .hist-del")],
    ["a clear", (page) => page.click("#clear-hist")],
  ]) {
    test(`${what} that cannot be written says so and keeps the rows`, async () => {
      const page = await openMenu({ get_history: JSON.stringify(ENTRIES), delete_history: reject("disk read-only"),
                                    clear_history: reject("disk read-only") });
      await until(page, () => document.querySelectorAll(".hist-item").length === 3);
      await act(page);
      await until(page, () => !el("confirm").hidden);
      await page.click("#confirm-ok");
      await until(page, () => el("toast").textContent === "Chyba: disk read-only");
      await settle(page);
      await snapshot(page, `menu-${what.replace(" ", "-")}-failed-cs`);
      assert.equal(await page.evaluate(() => document.querySelectorAll(".hist-item").length), 3);
    });
  }

  test("keyboard: a history row is reached by Tab and Enter copies it", async () => {
    const page = await openMenu({ get_history: JSON.stringify(ENTRIES) });
    await until(page, () => document.querySelectorAll(".hist-item").length === 3);
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
    await page.focus("#clear-hist");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), "h1");
    await page.keyboard.press("Enter");
    await until(page, () => el("toast").textContent === "Zkopírováno");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Dnešní Poznámka");
    await page.keyboard.press("Tab");  // the row's delete button next
    assert.equal(await page.evaluate(() => document.activeElement.className), "hist-del");
  });

  test("the retry button: shown while recordings wait, disabled during the retry, both outcomes", async () => {
    let failed = 1;
    let outcome = delay(500, "text");
    const page = await openMenu({ failed_count: () => failed, retry_last_failed: () => outcome });
    await until(page, () => el("retry-failed").style.display === "inline-flex");
    await page.click("#retry-failed");
    assert.equal(await page.evaluate(() => el("retry-failed").disabled), true);
    await page.click("#retry-failed", { force: true });
    failed = 0;
    await page.clock.runFor(500);
    await until(page, () => el("toast").textContent === "Přepsáno a zkopírováno do schránky ✓");
    assert.equal(calledTimes("retry_last_failed"), 1);
    await until(page, () => el("retry-failed").style.display === "none");
    failed = 2;
    outcome = reject("login");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await until(page, () => el("retry-failed").style.display === "inline-flex");
    await page.click("#retry-failed");
    await until(page, () => el("toast").textContent === "Přepis se znovu nepovedl — nahrávka zůstává uložená");
    assert.equal(await page.evaluate(() => el("retry-failed").disabled), false);
    assert.equal(await page.evaluate(() => el("retry-failed").style.display), "inline-flex");
  });
  test("the timer leaves an unchanged list alone, keeping a selection; a new reply, search, day or language redraws it", async () => {
    let entries = ENTRIES;
    const page = await openMenu({ get_history: () => JSON.stringify(entries) });
    await until(page, () => document.querySelectorAll(".hist-item").length === 3);
    const select = () => page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector(".hist-item[data-id=h1] .txt"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      window.drawnNodes = [...document.querySelector(".hist-list").children];
    });
    const kept = () => page.evaluate(() => {
      const now = [...document.querySelector(".hist-list").children];
      return now.length === window.drawnNodes.length && now.every((node, i) => node === window.drawnNodes[i]);
    });
    await select();
    const before = calledTimes("get_history", page);
    await page.clock.runFor(2500 * 3);
    await runUntil(page, () => calledTimes("get_history", page) >= before + 3);
    await new Promise((r) => setTimeout(r, 100));
    await settle(page);
    assert.equal(await kept(), true);
    assert.equal(await page.evaluate(() => getSelection().toString()), "Dnešní Poznámka");

    const redraws = [
      ["a new reply", async () => { entries = [{ id: "h0", text: "Nový", ts: NOW }, ...ENTRIES]; await page.clock.runFor(2500); }],
      ["the search", () => page.fill("#hist-search", "p")],
      ["the day", () => page.clock.fastForward(14 * 3600000)],
      ["the language", () => app.emit("dunra://ui-language", "en")],
    ];
    for (const [what, change] of redraws) {
      await select();
      await change();
      await runUntil(page, async () => !(await kept()));
    }
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(".day-sep")].map((s) => s.textContent).slice(0, 1)),
                     ["Yesterday"]);
  });

  test("200 rows are drawn with one date formatter per locale and kind", async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({ id: `h${i}`, text: `záznam ${i}`, ts: NOW - i * 3000 }));
    const page = await openMenu({ get_history: JSON.stringify(many) });
    await runUntil(page, () => rowCount(page, 200));
    await page.evaluate(() => {
      window.built = 0;
      const Format = Intl.DateTimeFormat;
      Intl.DateTimeFormat = function (...args) { window.built += 1; return new Format(...args); };
      for (const name of ["toLocaleTimeString", "toLocaleDateString", "toLocaleString"]) {
        const own = Date.prototype[name];
        Date.prototype[name] = function (...args) { window.built += 1; return own.apply(this, args); };
      }
    });
    await page.fill("#hist-search", "záznam");
    await app.emit("dunra://ui-language", "de");
    await until(page, () => document.querySelector(".day-sep")?.textContent === "Heute");
    await page.fill("#hist-search", "z");
    await runUntil(page, () => rowCount(page, 200));
    assert.equal(await page.evaluate(() => window.built), 2);  // the German clock and day, once each
  });

  test("a long history comes a part a frame in the old rows' places; unchanged rows stay; all of it reachable", async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({ id: `h${i}`, text: `záznam ${i}`, ts: NOW - i * 3000 }));
    let entries = many;
    const page = await openMenu({ get_history: () => JSON.stringify(entries) });
    const rows = () => page.evaluate(() => [...document.querySelectorAll(".hist-item")].map((r) => [r.dataset.id, r.title]));
    await until(page, () => document.querySelector(".hist-item"));
    assert.ok((await rows()).length < 200, "the first frame draws a part");
    await runUntil(page, () => rowCount(page, 200));
    assert.equal(await page.evaluate(() => {
      const last = document.querySelector(".hist-item[data-id=h199]");
      last.scrollIntoView();
      const box = last.getBoundingClientRect();
      return box.bottom <= innerHeight && box.top >= 0;
    }), true);
    await snapshot(page, "menu-history-200-end");

    // Every row changes (the language): the rows are swapped a frame at a time, the list keeps its
    // rows' count and the scroll position all along (give or take the browser's scroll anchoring).
    await page.evaluate(() => { document.querySelector("main").scrollTop = 3000; });
    await app.emit("dunra://ui-language", "en");
    for (let frame = 0; (await rows()).some(([, title]) => title !== "Copy"); frame++) {
      assert.ok(frame < 40, "the redraw ends");
      const [count, scrolled] = await page.evaluate(() => [document.querySelectorAll(".hist-item").length,
                                                           document.querySelector("main").scrollTop]);
      assert.equal(count, 200);
      assert.ok(Math.abs(scrolled - 3000) < 60, `scrolled to ${scrolled}`);
      await page.clock.runFor(16);
    }
    assert.deepEqual((await rows()).map(([id]) => id), many.map((e) => e.id));

    // A new dictation: one row is built, the others stay with a selection in one of them.
    await page.evaluate(() => {
      window.drawnRows = [...document.querySelectorAll(".hist-item")];
      const range = document.createRange();
      range.selectNodeContents(document.querySelector(".hist-item[data-id=h5] .txt"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    entries = [{ id: "h-new", text: "nový", ts: NOW }, ...many];
    await runUntil(page, () => rowCount(page, 201));
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(".hist-item")]
      .filter((r) => !window.drawnRows.includes(r)).map((r) => r.dataset.id)), ["h-new"]);
    assert.equal(await page.evaluate(() => getSelection().toString()), "záznam 5");

    // A key in the search during a redraw stops it: no row of the older drawing comes after.
    await page.fill("#hist-search", "záznam 19");
    await runUntil(page, () => rowCount(page, 11));
    await page.fill("#hist-search", "");
    await until(page, () => document.querySelectorAll(".hist-item").length > 11);
    await page.fill("#hist-search", "z");
    await runUntil(page, () => rowCount(page, 200));
    await page.clock.runFor(500);
    assert.deepEqual((await rows()).map(([id]) => id), many.map((e) => e.id));
    assert.equal(await page.evaluate(() => [...document.querySelectorAll(".day-sep")].map((s) => s.textContent).join()),
                 await page.evaluate(() => [...new Set(history.slice(1).map((e) => dayKey(e.ts)))].join()));
  });
});

describe("dictionary and snippets", () => {
  test("adding: trimmed, only the correct form, duplicates by case, empty fields", async () => {
    let stored = [{ from: "dunra", to: "Dunra" }];
    const page = await openMenu({ get_dictionary: () => JSON.stringify(stored),
                                 save_dictionary: ({ entries }) => { stored = JSON.parse(entries); return null; } });
    await page.click(".navitem[data-sec=dict]");
    await until(page, () => !el("d-add").disabled);
    await page.click("#d-add");
    await settle(page);
    assert.equal(calledTimes("save_dictionary"), 0);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), false);
    await page.fill("#d-from", "kubrnetis");
    await page.click("#d-add");
    await until(page, () => el("toast").textContent === "Vyplň správný tvar");
    assert.equal(await page.inputValue("#d-from"), "kubrnetis");
    await page.fill("#d-from", "  ");
    await page.fill("#d-to", "  Kubernetes ");
    await page.press("#d-to", "Enter");
    await until(page, () => el("toast").textContent === "Přidáno");
    assert.deepEqual(stored, [{ from: "dunra", to: "Dunra" }, { from: "", to: "Kubernetes" }]);
    assert.equal(await page.inputValue("#d-to"), "");
    await until(page, () => document.querySelectorAll("#dictlist .chip").length === 2);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#dictlist .chip")[1].querySelector(".from")), null);
    // A pair that differs only by case adds nothing, empties the fields, no toast.
    await page.clock.runFor(2000);
    await page.fill("#d-from", "DUNRA");
    await page.fill("#d-to", "dunra");
    await page.click("#d-add");
    await until(page, () => el("d-to").value === "");
    assert.equal(calledTimes("save_dictionary"), 1);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), false);
    // Deleting removes the exactly equal entries only.
    await page.click("#dictlist .chip:first-child .x");
    await until(page, () => document.querySelectorAll("#dictlist .chip").length === 1);
    assert.deepEqual(stored, [{ from: "", to: "Kubernetes" }]);
  });

  test("snippets: both fields required, loaded first when shown", async () => {
    let stored = [];
    const page = await openMenu({ get_snippets: () => JSON.stringify(stored),
                                 save_snippets: ({ entries }) => { stored = JSON.parse(entries); return null; } });
    await settle(page);
    assert.equal(calledTimes("get_snippets"), 0);
    await page.click(".navitem[data-sec=snippets]");
    await until(page, () => document.querySelector("#sniplist .empty")?.textContent === "Zatím žádné zkratky. Přidej první výše.");
    await page.fill("#sn-trigger", "adresa");
    await page.click("#sn-add");
    await until(page, () => el("toast").textContent === "Vyplň zkratku i text");
    await page.fill("#sn-exp", " Václavské náměstí 1 ");
    await page.press("#sn-trigger", "Enter");
    await settle(page);
    assert.equal(calledTimes("save_snippets"), 0);
    await page.press("#sn-exp", "Enter");
    await until(page, () => document.querySelectorAll("#sniplist .chip").length === 1);
    assert.deepEqual(stored, [{ trigger: "adresa", expansion: "Václavské náměstí 1" }]);
  });

  test("a list that did not load is never saved: add and delete wait for a successful load", async () => {
    let dictionary = reject("locked");
    const page = await openMenu({ get_dictionary: () => dictionary, get_snippets: reject("locked") });
    await page.click(".navitem[data-sec=dict]");
    await settle(page);
    assert.equal(await page.evaluate(() => el("d-add").disabled), true);
    await page.fill("#d-to", "Praha");
    await page.press("#d-to", "Enter");
    await page.click("#d-add", { force: true });
    await page.click(".navitem[data-sec=snippets]");
    await settle(page);
    assert.equal(await page.evaluate(() => el("sn-add").disabled), true);
    await page.fill("#sn-trigger", "a");
    await page.fill("#sn-exp", "b");
    await page.press("#sn-exp", "Enter");
    await settle(page);
    assert.equal(calledTimes("save_dictionary") + calledTimes("save_snippets"), 0);
    // Once a load succeeds the list can be edited, from the stored entries.
    const brno = [{ from: "", to: "Brno" }];
    dictionary = JSON.stringify(brno);
    await app.emit("dunra://dictionary-synced", brno);
    await page.click(".navitem[data-sec=dict]");
    await until(page, () => !el("d-add").disabled);
    await page.click("#d-add");
    await runUntil(page, () => calledTimes("save_dictionary") === 1);
    assert.deepEqual(JSON.parse(app.callsOf("save_dictionary")[0].args.entries), [{ from: "", to: "Brno" }, { from: "", to: "Praha" }]);
  });
  test("a failed save or delete shows the error, keeps the field's text and the list, and can be tried again", async () => {
    const cases = [
      // section, list, save command, fields to fill, the action, the entries the retried save sends
      ["dict", "dictlist", "save_dictionary", { "#d-to": "Kubernetes" }, "#d-add",
       [{ from: "dunra", to: "Dunra" }, { from: "", to: "Kubernetes" }]],
      ["dict", "dictlist", "save_dictionary", {}, "#dictlist .chip .x", []],
      ["snippets", "sniplist", "save_snippets", { "#sn-trigger": "adresa", "#sn-exp": "Praha 1" }, "#sn-add",
       [{ trigger: "podpis", expansion: "Jana" }, { trigger: "adresa", expansion: "Praha 1" }]],
      ["snippets", "sniplist", "save_snippets", {}, "#sniplist .chip .x", []],
    ];
    for (const [section, list, command, fields, action, retried] of cases) {
      const page = await openMenu({
        get_dictionary: JSON.stringify([{ from: "dunra", to: "Dunra" }]),
        get_snippets: JSON.stringify([{ trigger: "podpis", expansion: "Jana" }]),
        [command]: reject("disk full"),
      });
      const name = `${section} ${action}`;
      await page.click(`.navitem[data-sec=${section}]`);
      await until(page, (id) => document.querySelectorAll(`#${id} .chip`).length === 1, list);
      for (const [field, value] of Object.entries(fields)) await page.fill(field, value);
      await page.click(action);
      await until(page, () => el("toast").classList.contains("show"));
      assert.equal(await text(page, "#toast"), "Chyba: disk full", name);
      for (const [field, value] of Object.entries(fields)) assert.equal(await page.inputValue(field), value, name);
      assert.equal(await page.evaluate((id) => document.querySelectorAll(`#${id} .chip`).length, list), 1, name);
      await page.click(action);
      await runUntil(page, () => calledTimes(command, page) === 2);
      assert.deepEqual(JSON.parse(app.callsOf(command, page)[1].args.entries), retried, name);
      await app.closePages();
    }
  });

  test("the first text of an entry stays whole beside a long second one", async () => {
    const long = "S pozdravem a přáním hezkého dne Jana Nováková, vedoucí oddělení péče o zákazníky, Dunra s. r. o.";
    const page = await openMenu({ get_dictionary: JSON.stringify([{ from: "kubrnetis", to: long }]),
                                  get_snippets: JSON.stringify([{ trigger: "podpis", expansion: long }]) },
                                { viewport: { width: 560, height: 440 } });
    for (const [section, list] of [["dict", "dictlist"], ["snippets", "sniplist"]]) {
      await page.click(`.navitem[data-sec=${section}]`);
      await until(page, (id) => document.querySelector(`#${id} .chip`), list);
      const lines = await page.evaluate((id) => {
        const lineCount = (node) => {
          const range = document.createRange();
          range.selectNodeContents(node);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        };
        const chip = document.querySelector(`#${id} .chip`);
        return [lineCount(chip.querySelector(".from")), lineCount(chip.querySelector("b")) > 1];
      }, list);
      assert.deepEqual(lines, [1, true], section);
    }
  });

  test("a section opens at its top, whatever the last one was scrolled to", async () => {
    const words = Array.from({ length: 120 }, (_, i) => ({ from: "", to: `Slovo${i}` }));
    const page = await openMenu({ get_dictionary: JSON.stringify(words), get_snippets: "[]" }, { viewport: { width: 560, height: 440 } });
    await page.click(".navitem[data-sec=dict]");
    await until(page, () => document.querySelectorAll("#dictlist .chip").length === 120);
    await page.evaluate(() => { document.querySelector("main").scrollTop = 600; });
    for (const section of ["home", "dict"]) {
      await page.click(`.navitem[data-sec=${section}]`);
      assert.equal(await page.evaluate(() => document.querySelector("main").scrollTop), 0, section);
      await page.evaluate(() => { document.querySelector("main").scrollTop = 600; });
    }
  });
});

describe("writing style", () => {
  test("drawing: stored choices, defaults, a tone that matches nothing", async () => {
    const page = await openMenu({
      get_config: { ...CONFIG, style: { email: { tone: "loud", length: "direct" }, dev: { tone: "formal" }, work: "x" } },
    });
    await settle(page);
    await page.click(".navitem[data-sec=style]");
    assert.equal(await page.evaluate(() => document.querySelectorAll("#tone-grid .active").length), 0);
    assert.equal(await page.getAttribute("#length-section .active", "data-length"), "direct");
    assert.equal(await text(page, "#ctx-title"), "E-mailové aplikace");
    assert.equal(await page.evaluate(() => [...document.querySelectorAll("#ctx-pills .pill")].map((p) => p.textContent).join("")),
                 "\u{1F4E7}\u2709\uFE0F\u{1F4E8}");
    await page.click(".tab[data-ctx=dev]");
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "formal");
    assert.equal(await page.getAttribute("#length-section .active", "data-length"), "natural");
    await page.click(".tab[data-ctx=work]");
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "casual");
    // The tab stays when the section is left and entered again.
    await page.click(".navitem[data-sec=home]");
    await page.click(".navitem[data-sec=style]");
    assert.equal(await page.getAttribute(".tab.active", "data-ctx"), "work");
  });

  test("saves run one after another on a fresh read and send the whole record", async () => {
    // Another window changes the hotkey while the first save runs; both choices and the hotkey stay.
    let stored = structuredClone(CONFIG);
    const page = await openMenu({
      get_config: () => delay(100, structuredClone(stored)),
      save_config: ({ cfg }) => { stored = structuredClone(cfg); return delay(100, null); },
    });
    await page.clock.runFor(300);
    await page.click(".navitem[data-sec=style]");
    await page.click(".tab[data-ctx=dev]");
    const firstCalls = app.calls.length;
    await page.click("#tone-grid [data-tone=extra_casual]");
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "extra_casual");
    await page.click(".tab[data-ctx=email]");  // the save still goes to the tab of the click
    await page.click("#length-section [data-length=thorough]");
    await runUntil(page, () => calledTimes("save_config") === 1);
    stored = { ...stored, hotkey: "F9" };
    await runUntil(page, async () => calledTimes("save_config") === 2 &&
                                     (await text(page, "#toast")) === "Styl uložen pro e-mailové aplikace");
    const order = app.calls.slice(firstCalls).map((c) => c.command).filter((c) => c === "get_config" || c === "save_config");
    assert.deepEqual(order, ["get_config", "save_config", "get_config", "save_config"]);
    assert.equal(stored.hotkey, "F9");
    assert.equal(stored.theme_secret, "kept");
    assert.deepEqual(stored.style.dev, { tone: "extra_casual", length: "natural" });
    assert.deepEqual(stored.style.email, { tone: "formal", length: "thorough" });
    assert.deepEqual(Object.keys(stored.style), ["email", "work", "casual", "dev", "other"]);
    assert.equal(await text(page, "#toast"), "Styl uložen pro e-mailové aplikace");
  });

  test("the saved toast lower-cases the title by the language's rules, except German nouns", async () => {
    const cases = [
      ["cs", "Styl uložen pro e-mailové aplikace"],
      ["de", "Stil gespeichert für E-Mail-Apps"],
      ["tr", "Stil kaydedildi: e-posta uygulamaları"],
    ];
    for (const [lang, toast] of cases) {
      const page = await openMenu({ get_config: { ...CONFIG, ui_language: lang } });
      await settle(page);
      await page.click(".navitem[data-sec=style]");
      await page.click(".tab[data-ctx=email]");
      await page.click("#tone-grid [data-tone=casual]");
      await runUntil(page, async () => (await text(page, "#toast")) === toast);
      assert.equal(await text(page, "#toast"), toast, lang);
      await app.closePages();
    }
  });

  test("a failed save says so and marks the stored choice again", async () => {
    const page = await openMenu({ save_config: reject("disk full") });
    await settle(page);
    await page.click(".navitem[data-sec=style]");
    await page.click("#tone-grid [data-tone=casual]");
    await until(page, () => el("toast").textContent === "Chyba: disk full");
    assert.equal(calledTimes("save_config"), 1);
    assert.equal(await page.getAttribute("#tone-grid .active", "data-tone"), "formal");
  });
});

describe("update notice", () => {
  const HOUR = 3600000;

  test("checks 3 s after load and every 6 hours; later hides, the next check offers it again", async () => {
    const page = await openMenu({}, { updater: { check: { available: true, version: "0.2.0", body: "<b>Nové</b>" } } });
    const loaded = await page.evaluate(() => Date.now());
    // Jumps: due timers fire once, as they would after hours of a long-running window.
    const runTo = async (ms) => page.clock.fastForward(loaded + ms - (await page.evaluate(() => Date.now())));
    await page.click(".navitem[data-sec=style]");  // keeps the home timer's loads out of the long runs
    await page.clock.runFor(2999);
    assert.equal(calledTimes("dunra.check"), 0);
    await page.clock.runFor(1);
    assert.equal(calledTimes("dunra.check"), 1);
    await runUntil(page, () => page.evaluate(() => el("update-toast").classList.contains("show")));
    assert.equal(await text(page, "#update-version"), "0.2.0");
    assert.equal(await text(page, "#update-notes"), "<b>Nové</b>");
    assert.equal(await page.evaluate(() => el("update-notes").hidden), false);
    await page.click("#update-later-btn");
    await page.clock.runFor(400);
    assert.equal(await page.evaluate(() => el("update-toast").hidden), true);
    await runTo(6 * HOUR - 1);
    assert.equal(calledTimes("dunra.check"), 1);
    await page.clock.runFor(1);
    assert.equal(calledTimes("dunra.check"), 2);
    await runUntil(page, () => page.evaluate(() => el("update-toast").classList.contains("show")));
    await runTo(12 * HOUR);
    assert.equal(calledTimes("dunra.check"), 3);
  });

  test("no update, a failed check, no updater: nothing shows", async () => {
    for (const updater of [{ check: null }, { check: reject("feed down") }, null]) {
      const page = await openMenu({}, { updater });
      await page.clock.runFor(3100);
      assert.equal(await page.evaluate(() => el("update-toast").hidden), true, JSON.stringify(updater));
    }
  });

  async function install(updater) {
    let finish;
    const done = new Promise((resolve) => { finish = resolve; });
    const page = await openMenu({}, { updater: {
      check: { available: true, version: "0.2.0" },
      downloadAndInstall: () => done,
      relaunch: null,
      ...updater,
    } });
    await page.clock.runFor(3000);
    await runUntil(page, () => page.evaluate(() => el("update-toast").classList.contains("show")));
    assert.equal(await page.evaluate(() => el("update-notes").hidden), true);
    await page.click("#update-install-btn");
    await until(page, () => el("update-actions").hidden && !el("update-progress").hidden);
    const shown = async () => page.evaluate(() => [el("update-progress-text").textContent, el("update-progress-fill").style.width]);
    return { page, finish, shown };
  }

  test("download progress through Started, Progress and Finished, then the relaunch", async () => {
    const { page, finish, shown } = await install({});
    assert.deepEqual(await shown(), ["Instaluji…", ""]);
    await app.reportDownload(page, { event: "Started", data: { contentLength: 1000 } });
    assert.deepEqual(await shown(), ["Stahuji", ""]);
    await app.reportDownload(page, { event: "Progress", data: { chunkLength: 125 } });
    assert.deepEqual(await shown(), ["Stahuji 13%", "13%"]);
    await app.reportDownload(page, { event: "Progress", data: { chunkLength: 875 } });
    await app.reportDownload(page, { event: "Progress", data: { chunkLength: 500 } });
    assert.deepEqual(await shown(), ["Stahuji 100%", "100%"]);
    await app.reportDownload(page, { event: "Finished" });
    assert.deepEqual(await shown(), ["Restartuji…", "100%"]);
    assert.equal(calledTimes("dunra.relaunch"), 0);
    finish(null);
    await until(page, () => true);
    for (let i = 0; i < 50 && calledTimes("dunra.relaunch") === 0; i++) await new Promise((r) => setTimeout(r, 10));
    assert.equal(calledTimes("dunra.relaunch"), 1);
  });

  test("a download of unknown length shows no percentage until it finishes", async () => {
    const { page, shown } = await install({});
    await app.reportDownload(page, { event: "Started", data: {} });
    await app.reportDownload(page, { event: "Progress", data: { chunkLength: 4096 } });
    assert.deepEqual(await shown(), ["Stahuji", ""]);
    await app.reportDownload(page, { event: "Finished" });
    assert.deepEqual(await shown(), ["Restartuji…", "100%"]);
  });

  test("a failed installation says so, keeps the buttons hidden and does not relaunch", async () => {
    const { page, shown } = await install({ downloadAndInstall: reject("signature does not match") });
    await until(page, () => el("update-progress-text").textContent.startsWith("Aktualizace selhala"));
    assert.equal((await shown())[0], "Aktualizace selhala. Zkus to znovu nebo ji stáhni ručně z webu.");
    assert.equal(calledTimes("dunra.relaunch"), 0);
    assert.equal(await page.evaluate(() => el("update-actions").hidden), true);
    await page.click("#update-toast-close");
    await page.clock.runFor(400);
    assert.equal(await page.evaluate(() => el("update-toast").hidden), true);
  });
  test("at start-up the update notice waits until the sign-in notice is gone", async () => {
    const page = await openMenu({}, { updater: { check: { available: true, version: "0.2.0" } } });
    const shown = () => page.evaluate(() => el("update-toast").classList.contains("show"));
    await page.clock.runFor(1800);
    await app.emit("dunra://login-required", null);
    await until(page, () => el("toast").classList.contains("show"));
    await page.clock.runFor(1500);
    await runUntil(page, () => calledTimes("dunra.check", page) === 1);
    await page.clock.runFor(3000);
    assert.equal(await shown(), false);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), true);
    await runUntil(page, shown);
    assert.equal(await page.evaluate(() => el("toast").classList.contains("show")), false);
  });
});

describe("layout", () => {
  const LONG = "Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenversicherungsanstalt";
  const FULL = {
    get_stats: { words: 123456, day_streak: 365, avg_wpm: 142 },
    get_history: JSON.stringify([{ id: "h1", text: `${LONG} https://example.com/${LONG}`, ts: NOW - 60 }]),
    get_dictionary: JSON.stringify([{ from: LONG, to: LONG.toUpperCase() }]),
    get_snippets: JSON.stringify([{ trigger: LONG, expansion: `${LONG} ${LONG}` }]),
    auth_status: { logged_in: true, email: `${LONG}@example.com` },
    failed_count: 1,
  };
  // What sticks out of the main area's width, and the statistic values that run under their icon.
  const faults = () => {
    const main = document.querySelector("main").getBoundingClientRect();
    const out = [...document.querySelectorAll(".section.active *")]
      .filter((n) => n.getClientRects().length && n.getBoundingClientRect().right > main.right + 0.5)
      .map((n) => n.className || n.tagName);
    const under = [...document.querySelectorAll(".stat")].filter((card) => {
      const icon = card.querySelector(".stat-ico").getBoundingClientRect();
      return [...card.querySelectorAll(".stat-val *")].some((n) => {
        const r = n.getBoundingClientRect();
        return r.right > icon.left && r.bottom > icon.top && r.top < icon.bottom;
      });
    }).map((card) => card.querySelector(".stat-label").textContent);
    return { out, under };
  };

  for (const lang of ["cs", "en", "de", "fi"]) {
    test(`at the minimum size in "${lang}" nothing sticks out and no value runs under its icon`, async () => {
      const page = await openMenu({ ...FULL, get_config: { ...CONFIG, ui_language: lang } },
                                  { viewport: { width: 560, height: 440 } });
      await homeWritten(page);
      for (const section of ["home", "dict", "snippets", "style"]) {
        await page.click(`.navitem[data-sec="${section}"]`);
        await page.clock.runFor(500);
        assert.deepEqual(await page.evaluate(faults), { out: [], under: [] }, section);
      }
    });
  }

  test("on a wide screen the column sits in the middle of the main area", async () => {
    const page = await openMenu(FULL, { viewport: { width: 1920, height: 1080 } });
    await homeWritten(page);
    const [left, right] = await page.evaluate(() => {
      const main = document.querySelector("main").getBoundingClientRect();
      const column = el("sec-home").getBoundingClientRect();
      return [column.left - main.left, main.right - column.right];
    });
    assert.ok(Math.abs(left - right) <= 1 && left > 100, `${left} / ${right}`);
  });
});
