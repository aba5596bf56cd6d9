// Every interface language at the windows' smallest sizes: each settings tab, each onboarding
// step and each main window section is laid out in every language, and no interface text may be
// cut off, spill out of its control, or push a control out of view (text_fit.mjs says how).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { launch, snapshot } from "./harness.mjs";
import { textFaults } from "./text_fit.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const windowTable = fs.readFileSync(path.join(here, "..", "..", "src", "context", "window_table.cpp"), "utf8");
/** The smallest size of a window of the window table: its minimum, or its fixed size. */
function smallestSize(label) {
  const spec = windowTable.match(new RegExp(`window\\("${label}", "[^"]+", "[^"]+", (\\d+), (\\d+)\\)`));
  const min = windowTable.match(new RegExp(`${label}\\.min_size = WindowSize\\{(\\d+), (\\d+)\\}`));
  const [, width, height] = min ?? spec;
  return { width: Number(width), height: Number(height) };
}
const codes = JSON.parse(fs.readFileSync(path.join(here, "..", "..", "web", "i18n", "languages.json"), "utf8"))
  .map((entry) => entry.code ?? entry[0]);

let app;
before(async () => { app = await launch(); });
after(() => app.close());

// Each page is opened once and switched through the languages the way the user or the core
// switches it: the settings' language selector, the onboarding's language grid, the core's
// "dunra://ui-language" event in the main window.
const SCREENS = {
  "settings.html": {
    window: "settings",
    replies: {
      get_config: { ui_language: "cs", hotkey: "Ctrl+Shift+Space", asr: "local", language: "cs" },
      list_input_devices: ["Built-in Audio Analog Stereo"],
      local_status: { ready: false },
      // GNOME's shortcut box and a missing paste route: the longest texts of the hotkey section.
      gnome_shortcut_state: { added: true, key: "<Control><Shift>space" },
      chord_route_note: { code: "chord_kwin_launcher", params: {} },
    },
    switchTo: async (page, code) => {
      await page.evaluate(() => document.querySelector('.navitem[data-tab="general"]').click());
      await page.selectOption("#ui_language", code);
    },
    views: ["general", "transcription", "privacy", "appearance", "account"],
    show: (tab) => document.querySelector(`.navitem[data-tab="${tab}"]`).click(),
  },
  "onboarding.html": {
    window: "onboarding",
    replies: {
      get_config: { ui_language: "cs", hotkey: "Ctrl+Shift+Space", language: "cs" },
      gnome_shortcut_state: { added: true, key: "<Control><Shift>space" },
    },
    switchTo: (page, code) => page.evaluate((c) => { go("s0"); document.querySelector(`.lang-btn[data-lang="${c}"]`).click(); }, code),
    views: ["s0", "sLogin", "s1"],
    show: (step) => go(step),
  },
  "menu.html": {
    window: "menu",
    replies: {
      get_config: { ui_language: "cs", hotkey: "Ctrl+Shift+Space" },
      get_stats: { words: 123456, day_streak: 12, avg_wpm: 148, time_saved_minutes: 1234 },
      get_history: "[]", get_dictionary: "[]", get_snippets: "[]",
      auth_status: { logged_in: false, email: "" },
      active_window_info: { context: "casual" },
      failed_count: 2,
    },
    switchTo: async (page, code) => {
      await page.evaluate(() => showSection("home"));
      await app.emit("dunra://ui-language", code);
    },
    views: ["home", "dict", "snippets", "style"],
    show: (section) => showSection(section),
  },
};

test("the fit check finds cut-off, spilled and pushed-out text and passes wrapped and scrolled text", async () => {
  const page = await app.open("index.html", { viewport: { width: 400, height: 300 } });
  const cases = [
    ['<button style="width:60px;white-space:nowrap;overflow:hidden">Einstellungen speichern</button>', "cut off"],
    ['<span style="display:block;width:50px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis">Конфіденційність</span>', "cut off"],
    ['<button style="height:20px;width:120px;overflow:hidden">Ein langer Text, der in zwei Zeilen umbricht</button>', "cut off at the bottom"],
    ['<div style="width:50px;white-space:nowrap">Datenschutzeinstellungen</div>', "text reaches out of its box"],
    ['<div style="width:200px;overflow:hidden"><span style="white-space:nowrap">Zusammenfassung aller Einstellungen des Programms</span></div>', "text cut off by div"],
    ['<span style="display:inline-block;white-space:nowrap">Eine Zeile, die viel breiter ist als das ganze Fenster und nicht umbricht</span>', "text cut off by the window"],
    ['<div style="display:flex;width:300px;overflow:hidden"><span style="flex:none;width:280px">x</span><button style="flex:none">Speichern</button></div>', "control out of view"],
    ['<input style="width:80px" placeholder="max.mustermann@beispiel.de">', "placeholder cut off"],
    ['<p style="width:80px">Ein langer Satz, der in einem schmalen Kasten umbricht</p>', null],
    ['<div style="width:100px;overflow-x:auto"><div style="width:300px">breit</div></div>', "scrolls sideways"],
    ['<div style="height:40px;overflow-y:auto"><div>eins</div><div>zwei</div><div>drei</div><div>vier</div></div>', null],
    ['<div hidden><button style="width:10px;white-space:nowrap">Versteckter Knopf</button></div>', null],
    ['<select style="width:60px"><option>Halten — du sprichst, solange du die Taste hältst</option></select>', null],
    ['<input style="width:80px" placeholder="x" value="eine sehr lange Eingabe des Benutzers">', null],
  ];
  for (const [markup, expected] of cases) {
    await page.setContent(`<!doctype html><body style="margin:0">${markup}</body>`);
    const faults = await page.evaluate(textFaults);
    if (expected) assert.ok(faults.length === 1 && faults[0].includes(expected), `${markup}: ${faults.join("; ") || "no fault"}`);
    else assert.deepEqual(faults, [], markup);
  }
  try { app.check(); } finally { await app.closePages(); }
});

for (const [file, screen] of Object.entries(SCREENS)) {
  const size = smallestSize(screen.window);
  test(`${file} at ${size.width}×${size.height}: no interface text cut off in any language`, async () => {
    const page = await app.open(file, { viewport: size, replies: screen.replies });
    await page.clock.runFor(1000);
    await page.evaluate(() => document.fonts.ready.then(() => 0));
    const faults = [];
    for (const code of codes) {
      await screen.switchTo(page, code);
      await page.waitForFunction((c) => document.documentElement.lang === c, code);
      const seen = new Set();
      for (const view of screen.views) {
        await page.evaluate(screen.show, view);
        await page.clock.runFor(1000);
        await page.evaluate(() => document.fonts.ready.then(() => 0));
        for (const fault of await page.evaluate(textFaults)) {
          const element = fault.slice(0, fault.indexOf(" \""));
          if (seen.has(element)) continue;
          faults.push(`${code} ${view}: ${fault}`);
          seen.add(element);
        }
      }
    }
    try { app.check(); } finally { await app.closePages(); }
    assert.ok(faults.length === 0, `interface text that does not fit:\n  ${faults.join("\n  ")}`);
  });
}

// The lines the settings' flows write, each filled with its longest text in the language, then
// with a 100-character error (a path without spaces in it, as a failed write reports it).
const ERROR = "/home/jarmila/.config/dunra/nastaveni-a-predvolby/settings.json.tmp: Permission denied (os error 13)";
function fillFlowLines([fill, error]) {
  const longest = (...texts) => texts.reduce((a, b) => (b.length > a.length ? b : a));
  const failed = fill === "error";
  const lines = {
    ok: failed ? failureText(error) : longest(t("settings.saved"), t("settings.offline_need_dl")),
    "update-status-text": failed ? "⚠️ " + t("settings.update_failed") : longest(
      t("settings.update_checking"), "🎉 " + t("settings.update_up_to_date"), "⚠️ " + t("settings.update_failed"),
      "⚠️ " + t("settings.update_unavailable"), "🚀 " + t("settings.update_new") + " (v10.10.100)",
      t("settings.update_downloading") + " 100%", t("settings.update_restart")),
    "check-updates-btn": longest(t("settings.check_updates"), t("settings.update_install_btn")),
    "offline-status": failed ? failureText(error)
      : longest(t("settings.offline_ready"), t("settings.offline_missing"), t("settings.offline_downloading")),
    testout: failed ? warningText(error) : longest(t("settings.test_speak"), "Kontroluji mikrofon… (2 s)"),
    "acc-status": failed ? t("settings.acc_failed") + " " + error
      : longest(t("settings.acc_failed"), t("settings.acc_timeout"), t("settings.acc_check_email"), t("settings.acc_waiting")),
  };
  el("update-card").classList.add("has-update");
  for (const [id, text] of Object.entries(lines)) el(id).textContent = text;
  setNotice(lines.ok, failed ? "var(--accent)" : SAVED_GREEN);
}

test("settings.html at 500×420: the notice, the status lines, the update card and the account status fit with their longest texts and an error", async () => {
  assert.equal(ERROR.length, 100);
  const screen = SCREENS["settings.html"];
  const size = smallestSize(screen.window);
  assert.deepEqual(size, { width: 500, height: 420 });
  const page = await app.open("settings.html", { viewport: size, replies: screen.replies });
  await page.clock.runFor(1000);
  const faults = [];
  for (const code of codes) {
    await screen.switchTo(page, code);
    await page.waitForFunction((c) => document.documentElement.lang === c, code);
    for (const fill of ["longest", "error"]) {
      for (const view of ["general", "transcription", "account"]) {
        await page.evaluate(screen.show, view);
        await page.evaluate(fillFlowLines, [fill, ERROR]);
        await page.evaluate(() => document.fonts.ready.then(() => 0));
        await page.evaluate(() => document.querySelector("main").scrollTo(0, 0));
        for (const fault of await page.evaluate(textFaults)) faults.push(`${code} ${fill} ${view}: ${fault}`);
        if (code === "el") await snapshot(page, `settings-el-${fill}-${view}-500x420`);
      }
    }
  }
  try { app.check(); } finally { await app.closePages(); }
  assert.ok(faults.length === 0, `flow text that does not fit:\n  ${faults.join("\n  ")}`);
});
