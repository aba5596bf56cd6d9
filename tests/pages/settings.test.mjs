// The settings page against a fake core that stores the settings record as the core's save does:
// the load and the Save with the whole record, re-loading on show, the tabs' edge cases, the
// offline download, the sign-in polling and the update card.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, describe, test } from "node:test";
import { delay, launch, reject, snapshot } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const CORE_DEFAULT_BACKEND = fs.readFileSync(path.join(here, "..", "..", "src", "core", "config.h"), "utf8")
  .match(/kDefaultBackendUrl = "([^"]+)"/)[1];
const CREDENTIALS = ["soniox_key", "anthropic_key", "groq_key", "auth_token"];

const DEFAULTS = {
  hotkey: "F8", language: "cs", cleanup: true, soniox_key: "", anthropic_key: "", provider: "groq", groq_key: "",
  autostart: true, asr: "groq", tone: "informal", paragraphs: false, accent: "#D81E2B", auto_learn: true,
  onboarded: false, privacy: "balanced",
  style: { email: { tone: "formal", length: "natural" }, work: { tone: "casual", length: "natural" },
           casual: { tone: "extra_casual", length: "natural" }, dev: { tone: "casual", length: "natural" },
           other: { tone: "casual", length: "natural" } },
  interaction_sounds: true, auto_duck: false, mute_notifications: false, command_mode: false, ui_language: "cs",
  backend_url: CORE_DEFAULT_BACKEND, auth_token: "", auth_email: "", last_server_stats: null, stats_seeded: false,
  input_device: "", hotkey_mode: "hold", overlay_scale: 1.0, overlay_opacity: 1.0, device_id: "d-1",
};
const clampDock = (v, low, high) => (Number.isFinite(v) ? Math.min(high, Math.max(low, v)) : 1);

/** The core's settings as get_config and save_config treat them; `replies` for the harness. */
function fakeCore(stored = {}, { devices = ["Built-in Audio", "USB Mic"] } = {}) {
  const core = {
    stored: { ...structuredClone(DEFAULTS), ...structuredClone(stored) },
    events: [],
    getFails: null,
    saveFails: null,
  };
  core.replies = {
    get_config: () => core.getFails ? reject(core.getFails)
      : { ...structuredClone(core.stored), ...Object.fromEntries(CREDENTIALS.map((k) => [k, ""])) },
    save_config: ({ cfg }) => {
      for (const key of ["hotkey", "language", "cleanup", "soniox_key", "anthropic_key"]) {
        if (!(key in cfg)) return reject(`missing field \`${key}\``);
      }
      if (core.saveFails) return reject(core.saveFails);
      const next = structuredClone(cfg);
      for (const key of ["soniox_key", "anthropic_key", "groq_key"]) if (next[key] === "") next[key] = core.stored[key];
      if (String(next.auth_token ?? "").trim() === "") {
        next.auth_token = core.stored.auth_token;
        if (!next.auth_email) next.auth_email = core.stored.auth_email;
      }
      if (core.stored.onboarded) next.onboarded = true;
      next.overlay_scale = clampDock(next.overlay_scale, 0.6, 1.4);
      next.overlay_opacity = clampDock(next.overlay_opacity, 0.45, 1);
      core.stored = next;
      core.events.push(["dunra://config", next.accent], ["dunra://ui-language", next.ui_language]);
      return null;
    },
    list_input_devices: devices,
  };
  return core;
}

let app;
before(async () => { app = await launch(); });
afterEach(async () => { try { app.check(); } finally { await app.closePages(); } });
after(() => app.close());

/** Waits (in real time, bounded) until `fn` is true in the page: the bridge answers asynchronously. */
async function until(page, fn, arg) {
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate(fn, arg)) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error("the page never reached: " + fn);
}
const settle = () => new Promise((r) => setTimeout(r, 60));
const loaded = (page) => until(page, () => typeof loadSucceeded !== "undefined" && loadSucceeded && !loadRunning);
const text = (page, selector) => page.textContent(selector);
const value = (page, id) => page.evaluate((i) => el(i).value, id);
const checked = (page, id) => page.evaluate((i) => el(i).checked, id);

async function openSettings(core, { tab, ...options } = {}) {
  const page = await app.open("settings.html", { ...options, replies: { ...core.replies, ...options.replies } });
  page.setDefaultTimeout(5000);
  if (!core.getFails) await loaded(page);
  if (tab) await page.click(`.navitem[data-tab=${tab}]`);
  return page;
}
async function saveAndWait(page) {
  const before = app.callsOf("save_config").length;
  await page.click("#save");
  await until(page, () => el("ok").textContent !== "");
  return app.callsOf("save_config").slice(before);
}

describe("load and Save", () => {
  const records = [
    ["the defaults", {}],
    ["every member away from its default", {
      hotkey: "Ctrl+Alt+K", language: "de", cleanup: false, provider: "claude", autostart: false, asr: "soniox",
      tone: "formal", paragraphs: true, accent: "#2563EB", auto_learn: false, onboarded: true, privacy: "minimal",
      style: { email: { tone: "casual", length: "direct" }, work: { tone: "formal", length: "thorough" },
               casual: { tone: "casual", length: "natural" }, dev: { tone: "extra_casual", length: "direct" },
               other: { tone: "formal", length: "natural" } },
      interaction_sounds: false, auto_duck: true, mute_notifications: true, command_mode: true, ui_language: "en",
      backend_url: "https://sync.example.test/", auth_email: "jana@example.com", last_server_stats: { words: 12, dictations: 3 },
      stats_seeded: true, input_device: "USB Mic", hotkey_mode: "toggle", overlay_scale: 0.8, overlay_opacity: 0.55,
      device_id: "d-42", soniox_key: "sk-live", anthropic_key: "sk-ant", groq_key: "gsk", auth_token: "tok-1",
    }],
    ["values that no option of the selects has", {
      tone: "casual", language: "xx", hotkey_mode: "press", ui_language: "tlh", input_device: "Unplugged Mic",
      asr: "whisper", privacy: "paranoid", accent: "#abc",
    }],
    ["the offline engine", { asr: "local", language: "sk", ui_language: "sk", privacy: "zero", accent: "#d81e2b" }],
  ];
  for (const [name, stored] of records) {
    test(`every member round-trips: ${name}`, async () => {
      const core = fakeCore(stored);
      const before = structuredClone(core.stored);
      const page = await openSettings(core);
      const [save] = await saveAndWait(page);
      assert.equal(await text(page, "#ok"), await page.evaluate(() => DunraI18n.t("settings.saved")));
      for (const key of CREDENTIALS) assert.equal(save.args.cfg[key], "", key);
      assert.deepEqual(core.stored, before);
      // The credentials never reach the page.
      const html = await page.content();
      for (const key of CREDENTIALS) if (before[key]) assert.ok(!html.includes(before[key]), key);
    });
  }

  test("a value no option has is shown as it is, not as an empty select", async () => {
    const page = await openSettings(fakeCore({ tone: "casual", input_device: "Unplugged Mic" }));
    assert.equal(await value(page, "tone"), "casual");
    assert.equal(await page.evaluate(() => el("tone").selectedOptions[0].textContent), "casual");
    assert.equal(await value(page, "input_device"), "Unplugged Mic");
    // Choosing a listed entry drops the kept one at the next load.
    await page.selectOption("#tone", "formal");
    const [save] = await saveAndWait(page);
    assert.equal(save.args.cfg.tone, "formal");
  });

  test("empty members are saved as the page's defaults", async () => {
    const core = fakeCore({ hotkey: "", backend_url: "  ", asr: "", provider: "", hotkey_mode: "", ui_language: "", language: "", tone: "" });
    const page = await openSettings(core);
    assert.equal(await text(page, "#hotkey"), "F9");
    await saveAndWait(page);
    assert.deepEqual(
      ["hotkey", "backend_url", "asr", "provider", "hotkey_mode", "ui_language", "language", "tone"].map((k) => core.stored[k]),
      ["F9", CORE_DEFAULT_BACKEND, "groq", "groq", "hold", "cs", "cs", "informal"]);
  });

  test("Save reads the settings afresh: members changed elsewhere since the load keep their new values", async () => {
    const core = fakeCore();
    const page = await openSettings(core);
    await page.selectOption("#tone", "formal");
    core.stored.style.email.tone = "casual";
    core.stored.onboarded = true;
    core.stored.auth_email = "new@example.com";
    core.stored.hotkey = "F7";  // shown by the page as F8, which the Save writes back
    await saveAndWait(page);
    assert.equal(core.stored.tone, "formal");
    assert.equal(core.stored.style.email.tone, "casual");
    assert.equal(core.stored.onboarded, true);
    assert.equal(core.stored.auth_email, "new@example.com");
    assert.equal(core.stored.hotkey, "F8");
  });

  test("a successful Save hides the window 600 ms later; a failed one shows the error and stays", async () => {
    const core = fakeCore();
    const page = await openSettings(core);
    core.saveFails = "disk full";
    await saveAndWait(page);
    assert.equal(await text(page, "#ok"), "Chyba: disk full");
    assert.equal(await page.evaluate(() => el("ok").style.color), "var(--accent)");
    await page.clock.runFor(5000);
    assert.equal(app.callsOf("close_settings").length, 0);
    assert.equal(await text(page, "#ok"), "Chyba: disk full");  // the notice stays until a flow writes it

    core.saveFails = null;
    await page.evaluate(() => { el("ok").textContent = ""; });
    await saveAndWait(page);
    assert.equal(await text(page, "#ok"), "Uloženo ✓");
    await page.clock.runFor(599);
    assert.equal(app.callsOf("close_settings").length, 0);
    await page.clock.runFor(1);
    await until(page, () => true);
    assert.equal(app.callsOf("close_settings").length, 1);
  });

  test("a failed fresh read at Save merges the copy held from the load", async () => {
    const core = fakeCore({ auth_email: "held@example.com", device_id: "d-9" });
    const page = await openSettings(core);
    core.getFails = "busy";
    core.stored.device_id = "d-changed";
    const [save] = await saveAndWait(page);
    assert.equal(save.args.cfg.device_id, "d-9");
    assert.equal(save.args.cfg.auth_email, "held@example.com");
  });

  test("Save after a failed load saves nothing until a load has succeeded", async () => {
    const core = fakeCore({ hotkey: "Ctrl+Space", ui_language: "en", tone: "formal" });
    core.getFails = "settings are locked";
    const page = await openSettings(core);
    await until(page, () => el("ok").textContent !== "");
    assert.equal(await text(page, "#ok"), "Chyba: settings are locked");
    assert.equal(await text(page, "#hotkey"), "F9");  // the initial state

    await page.click("#save");  // the load is retried and fails again
    await settle();
    assert.equal(app.callsOf("save_config").length, 0);
    assert.equal(app.callsOf("get_config").filter((c) => c.page === "settings.html").length >= 3, true);
    assert.equal(await text(page, "#ok"), "Chyba: settings are locked");

    core.getFails = null;
    await page.click("#save");  // the retried load succeeds: the stored settings are shown, not overwritten
    await loaded(page);
    assert.equal(app.callsOf("save_config").length, 0);
    assert.equal(await text(page, "#hotkey"), "Ctrl+Space");
    assert.equal(await text(page, "#ok"), "");
    await saveAndWait(page);
    assert.equal(core.stored.hotkey, "Ctrl+Space");
    assert.equal(core.stored.tone, "formal");
  });

  test("showing the window loads again when nothing is edited, and keeps unsaved edits", async () => {
    const core = fakeCore();
    const page = await openSettings(core);
    await app.setVisible(page, false);
    core.stored.hotkey = "F7";          // the onboarding chose another hotkey and language meanwhile
    core.stored.ui_language = "en";
    await app.setVisible(page, true);
    await until(page, () => el("hotkey").textContent === "F7");
    assert.equal(await value(page, "ui_language"), "en");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await saveAndWait(page);
    assert.equal(core.stored.hotkey, "F7");

    await page.selectOption("#tone", "verbatim");   // an unsaved edit
    await app.setVisible(page, false);
    core.stored.hotkey = "F6";
    const gets = app.callsOf("get_config").length;
    await app.setVisible(page, true);
    await settle();
    assert.equal(app.callsOf("get_config").length, gets);
    assert.equal(await value(page, "tone"), "verbatim");
    assert.equal(await text(page, "#hotkey"), "F7");
  });

  test("Save after a failed load keeps the controls the user changed and shows the rest as stored", async () => {
    const core = fakeCore({ hotkey: "Ctrl+Space", tone: "formal", cleanup: false, accent: "#2563EB" });
    core.getFails = "settings are locked";
    const page = await openSettings(core);
    await until(page, () => el("ok").textContent !== "");
    await page.selectOption("#tone", "informal");
    await page.click(".navitem[data-tab=appearance]");
    await page.click('.sw[data-hex="#16A34A"]');
    core.getFails = null;
    await page.click("#save");
    await loaded(page);
    assert.equal(app.callsOf("save_config").length, 0);
    assert.deepEqual([await text(page, "#hotkey"), await value(page, "tone"), await checked(page, "cleanup"), await value(page, "accent")],
                     ["Ctrl+Space", "informal", false, "#16a34a"]);
    await saveAndWait(page);
    assert.deepEqual([core.stored.hotkey, core.stored.tone, core.stored.cleanup, core.stored.accent],
                     ["Ctrl+Space", "informal", false, "#16A34A"]);
  });

  test("edits that a re-show must not load over: a captured hotkey, a swatch, the picker, a select", async () => {
    const edits = [
      ["captured hotkey", async (page) => { await page.click("#hotkey"); await app.emit("dunra://hotkey-captured", "Ctrl+K"); },
       (page) => text(page, "#hotkey"), "Ctrl+K"],
      ["accent swatch", (page) => page.evaluate(() => document.querySelector('.sw[data-hex="#7C3AED"]').click()),
       (page) => value(page, "accent"), "#7c3aed"],
      ["accent picker", (page) => page.evaluate(() => { el("accent").value = "#123456"; el("accent").dispatchEvent(new Event("input")); }),
       (page) => value(page, "accent"), "#123456"],
      ["privacy card", (page) => page.evaluate(() => document.querySelector('.pcard[data-priv="zero"]').click()),
       (page) => page.evaluate(() => privacyValue), "zero"],
    ];
    for (const [name, edit, shown, expected] of edits) {
      const core = fakeCore();
      const page = await openSettings(core);
      await edit(page);
      const loads = app.callsOf("get_config").length;
      await app.setVisible(page, false);
      await app.setVisible(page, true);
      await settle();
      assert.equal(app.callsOf("get_config").length, loads, name);
      assert.equal(await shown(page), expected, name);
      await app.closePages();
    }
  });

  test("a notice written over a passing status line stays past that line's 2.2 s", async () => {
    const core = fakeCore();
    const page = await openSettings(core, { tab: "transcription", replies: { local_status: { ready: false } } });
    await page.click("#offline_mode");
    await until(page, () => el("ok").textContent !== "");
    core.saveFails = "disk full";
    await page.click("#save");
    await until(page, () => el("ok").textContent === "Chyba: disk full");
    await page.clock.runFor(3000);
    assert.equal(await text(page, "#ok"), "Chyba: disk full");
  });

  test("a tabbed-to control is never left under the sticky action bar", async () => {
    const page = await openSettings(fakeCore(), { viewport: { width: 500, height: 420 } });
    const hidden = [];
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press("Tab");
      const under = await page.evaluate(() => {
        const focused = document.activeElement;
        if (!focused || !focused.closest("main") || focused.closest(".actions")) return null;
        const box = focused.getBoundingClientRect();
        const bar = document.querySelector(".actions").getBoundingClientRect();
        return box.bottom > bar.top + 0.5 ? focused.id || focused.className : null;
      });
      if (under) hidden.push(under);
    }
    assert.deepEqual(hidden, []);
  });

  test("an edit made while a re-show's load is on its way stays when the load arrives", async () => {
    const core = fakeCore();
    let slow = false;
    const page = await openSettings(core, { replies: { get_config: () => (slow ? delay(3000, core.replies.get_config()) : core.replies.get_config()) } });
    slow = true;
    core.stored.accent = "#2563EB";
    await app.setVisible(page, false);
    await app.setVisible(page, true);
    await until(page, () => loadRunning !== null);
    await page.evaluate(() => document.querySelector('.sw[data-hex="#16A34A"]').click());
    await page.clock.runFor(3000);
    await until(page, () => !loadRunning);
    assert.equal(await value(page, "accent"), "#16a34a");
    slow = false;
    await saveAndWait(page);
    assert.equal(core.stored.accent, "#16A34A");
  });

  test("tab switching only switches", async () => {
    const page = await openSettings(fakeCore());
    const calls = app.calls.length;
    for (const tab of ["transcription", "privacy", "appearance", "account", "general"]) {
      await page.click(`.navitem[data-tab=${tab}]`);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(".navitem.active, .tab-content.active")].map((e) => e.id || e.dataset.tab)),
                       [tab, "tab-" + tab]);
    }
    assert.equal(app.calls.length, calls);
  });
});

describe("General tab", () => {
  test("the interface language switches the page at once and carries a Czech dictation language along", async () => {
    const core = fakeCore();
    const page = await openSettings(core);
    await page.selectOption("#ui_language", "de");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "de");
    assert.equal(await value(page, "language"), "de");
    await page.selectOption("#language", "fr");
    await page.selectOption("#ui_language", "en");
    assert.equal(await value(page, "language"), "fr");
    await page.selectOption("#ui_language", "cs");
    assert.equal(await value(page, "language"), "fr");
    assert.equal(core.stored.ui_language, "cs");  // nothing stored before Save
  });

  test("hotkey capture: keys are swallowed, an empty capture waits, a capture of another page is ignored", async () => {
    const core = fakeCore({ hotkey: "F8" });
    const page = await openSettings(core);
    await app.emit("dunra://hotkey-captured", "F2");  // the onboarding's capture
    assert.equal(await text(page, "#hotkey"), "F8");
    await page.click("#hotkey");
    assert.equal(app.callsOf("begin_hotkey_capture").length, 1);
    assert.equal(await text(page, "#hotkey"), "Stiskni klávesu…");
    assert.ok(await page.evaluate(() => el("hotkey").classList.contains("cap")));
    const seen = await page.evaluate(() => {
      let reached = 0;
      document.addEventListener("keydown", () => { reached += 1; });
      const e = new KeyboardEvent("keydown", { key: "Enter", cancelable: true, bubbles: true });
      document.body.dispatchEvent(e);
      return [reached, e.defaultPrevented];
    });
    assert.deepEqual(seen, [0, true]);
    await app.emit("dunra://hotkey-captured", "");
    assert.ok(await page.evaluate(() => capturing));
    // A Save while the capture is pending writes the previous hotkey.
    await saveAndWait(page);
    assert.equal(core.stored.hotkey, "F8");
    await app.emit("dunra://hotkey-captured", "Ctrl+Shift+D");
    assert.equal(await text(page, "#hotkey"), "Ctrl+Shift+D");
    assert.ok(!(await page.evaluate(() => el("hotkey").classList.contains("cap") || capturing)));
    await page.evaluate(() => { el("ok").textContent = ""; });
    await saveAndWait(page);
    assert.equal(core.stored.hotkey, "Ctrl+Shift+D");
  });

  test("Escape while capturing cancels the capture and keeps the hotkey", async () => {
    const core = fakeCore({ hotkey: "F8" });
    const page = await openSettings(core);
    await page.click("#hotkey");
    await app.emit("dunra://hotkey-captured", "Escape");
    assert.equal(await text(page, "#hotkey"), "F8");
    assert.ok(!(await page.evaluate(() => el("hotkey").classList.contains("cap") || capturing || edited)));
    await saveAndWait(page);
    assert.equal(core.stored.hotkey, "F8");
  });

  test("the Paragraphs toggle, reached by Tab, is scrolled whole above the action bar", async () => {
    const page = await openSettings(fakeCore(), { viewport: { width: 560, height: 440 } });
    // The row's top just shows above the bar, the rest is under it; the control before it has the focus.
    await page.evaluate(() => {
      const main = document.querySelector("main");
      const row = el("paragraphs-row").getBoundingClientRect();
      const bar = document.querySelector(".actions").getBoundingClientRect();
      main.scrollTop += row.top - bar.top + 12;
      const controls = [...document.querySelectorAll("#tab-general input, #tab-general select, #tab-general button")];
      controls[controls.indexOf(el("paragraphs")) - 1].focus({ preventScroll: true });
    });
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "paragraphs");
    // The focused box is the row itself (inside its border), so every engine scrolls all of it
    // into view; a 0×0 box counts as shown while the row is still under the bar.
    const [input, row, bar] = await page.evaluate(() => [el("paragraphs"), el("paragraphs-row"), document.querySelector(".actions")]
      .map((n) => n.getBoundingClientRect().toJSON()));
    assert.ok(input.height >= row.height - 4 && input.width >= row.width - 4, `the focused box is ${input.width}×${input.height}`);
    assert.ok(input.bottom <= bar.top + 0.5, `the toggle ends at ${input.bottom}, the bar starts at ${bar.top}`);
    await page.keyboard.press("Space");
    assert.ok(await page.evaluate(() => el("paragraphs-row").classList.contains("on")));
  });

  test("switches and the paragraphs row are saved as shown", async () => {
    const core = fakeCore();
    const page = await openSettings(core);
    await page.click("#paragraphs-row");
    assert.ok(await page.evaluate(() => el("paragraphs-row").classList.contains("on")));
    for (const id of ["cleanup", "autostart", "autolearn", "command_mode"]) await page.click(`#${id}`);
    await page.selectOption("#hotkey_mode", "toggle");
    await saveAndWait(page);
    assert.deepEqual(["paragraphs", "cleanup", "autostart", "auto_learn", "command_mode", "hotkey_mode"].map((k) => core.stored[k]),
                     [true, false, false, false, true, "toggle"]);
  });

  for (const [platform, shown] of [["Linux x86_64", false], ["MacIntel", true]]) {
    test(`the hint on the Fn key alone is shown only on a Mac: ${platform}`, async () => {
      const page = await openSettings(fakeCore());
      await page.addInitScript((p) => Object.defineProperty(Navigator.prototype, "platform", { get: () => p }), platform);
      await page.reload();
      await loaded(page);
      assert.equal(await page.isVisible("#hotkey-mac-hint"), shown);
      assert.ok(await page.isVisible("[data-t='settings.hotkey_hint']"));
    });
  }

  test("a desktop with no route for the hotkey or the paste says so where each is set, in the page's language", async () => {
    const cases = [
      ["hotkey_route_note", { code: "compositor_no_keys", params: {} }, "#hotkey-route-note",
       /^Tento kompozitor Waylandu nedává stisky kláves jiným programům\. .*dunra --hotkey toggle/,
       /^This Wayland compositor does not pass key presses/],
      ["hotkey_route_note", { code: "sway_refused", params: { reason: "sway refused the binding: Unknown key 'XF86Foo'" } },
       "#hotkey-route-note", /^Sway tuto klávesu nepřijal\. .* \(sway refused the binding: Unknown key 'XF86Foo'\)$/,
       /^Sway did not accept this key\. .* \(sway refused/],
      ["hotkey_route_note", { code: "kde_shortcuts_silent", params: {} }, "#hotkey-route-note",
       /^Globální zkratky KDE \(kglobalaccel\) neodpovídají\. Tento kompozitor Waylandu/, /^KDE's global shortcuts .* This Wayland/],
      ["chord_route_note", { code: "chord_kwin_launcher", params: {} }, "#paste-route-note",
       /^KWin dovolí psát klávesy jen Dunře spuštěné z nainstalovaného spouštěče/, /^KWin lets only a Dunra started from its installed launcher/],
      ["chord_route_note", { code: "chord_none", params: {} }, "#paste-route-note",
       /^Tento kompozitor Dunře nedovolí psát klávesy za tebe: .*Ctrl\+V\.$/, /^This compositor does not let Dunra type keys/],
    ];
    for (const [command, note, selector, czech, english] of cases) {
      const page = await openSettings(fakeCore(), { replies: { [command]: note } });
      await page.waitForSelector(`${selector}:not([hidden])`);
      assert.match(await page.textContent(selector), czech, note.code);
      await page.selectOption("#ui_language", "en");
      assert.match(await page.textContent(selector), english, note.code);
      if (command === "chord_route_note") {
        assert.equal(await page.isVisible("#paste-route .label"), true);
        await page.evaluate(() => el("paste-route").scrollIntoView({ block: "center" }));
        await snapshot(page, `settings-paste-route-${note.code}-en`);
      }
      await app.closePages();
    }
    // A route that exists, and a code this page does not know, show nothing.
    for (const note of [null, { code: "from_a_newer_core", params: {} }]) {
      const page = await openSettings(fakeCore(), { replies: { hotkey_route_note: note, chord_route_note: note } });
      await settle();
      assert.deepEqual([await page.isVisible("#hotkey-route-note"), await page.isVisible("#paste-route")], [false, false]);
      await app.closePages();
    }
  });
  test("a missing autostart or auto_learn counts as on, a missing cleanup as off", async () => {
    const core = fakeCore();
    delete core.stored.autostart; delete core.stored.auto_learn; delete core.stored.cleanup;
    const page = await openSettings(core);
    assert.deepEqual([await checked(page, "autostart"), await checked(page, "autolearn"), await checked(page, "cleanup")],
                     [true, true, false]);
  });
});

describe("GNOME's own shortcut", () => {
  /** The core's toggle shortcut as GNOME keeps it: added for a key, moved, removed. */
  function gnomeShortcut(start = { added: false, key: "" }) {
    const gnome = { state: { ...start }, fail: null };
    gnome.replies = {
      gnome_shortcut_state: () => gnome.state,
      add_gnome_shortcut: ({ hotkey }) => {
        if (gnome.fail) return reject(gnome.fail);
        gnome.state = { added: true, key: hotkey === "Ctrl+Alt+D" ? "<Control><Alt>d" : hotkey };
        return gnome.state;
      },
      remove_gnome_shortcut: () => { gnome.state = { added: false, key: "" }; return gnome.state; },
      hotkey_route_note: { code: "compositor_no_keys", params: {} },
    };
    return gnome;
  }
  const view = (page) => page.evaluate(() => ({
    box: !el("gnome-shortcut").hidden, button: el("gnome-shortcut-btn").textContent,
    status: el("gnome-shortcut-status").hidden ? null : el("gnome-shortcut-status").textContent,
    mode: el("hotkey_mode").value, modeLocked: el("hotkey_mode").disabled,
    holdNote: !el("gnome-hold-note").hidden, routeNote: !el("hotkey-route-note").hidden,
  }));

  test("adds the shortcut for the chosen key, shows the mode as toggle while it is there, and removes it", async () => {
    const gnome = gnomeShortcut();
    const core = fakeCore({ hotkey: "Ctrl+Alt+D", hotkey_mode: "hold" });
    const page = await openSettings(core, { replies: gnome.replies });
    await until(page, () => !el("gnome-shortcut").hidden);
    // GNOME's box stands in for the general note on binding commands.
    assert.deepEqual(await view(page), { box: true, button: "Přidat zkratku do GNOME", status: null, mode: "hold",
                                         modeLocked: false, holdNote: true, routeNote: false });
    await page.click("#gnome-shortcut-btn");
    await until(page, () => el("hotkey_mode").disabled);
    assert.deepEqual(app.callsOf("add_gnome_shortcut").map((c) => c.args), [{ hotkey: "Ctrl+Alt+D" }]);
    assert.deepEqual(await view(page), { box: true, button: "Odebrat zkratku z GNOME",
                                         status: "Zkratka je v GNOME přidaná (Ctrl+Alt+D)", mode: "toggle",
                                         modeLocked: true, holdNote: true, routeNote: false });
    await snapshot(page, "settings-gnome-added-cs");
    await page.evaluate(() => el("gnome-hold-note").scrollIntoView({ block: "center" }));
    await snapshot(page, "settings-gnome-mode-cs");
    await page.selectOption("#ui_language", "de");
    assert.equal((await view(page)).status, "Das Tastenkürzel ist in GNOME eingetragen (Ctrl+Alt+D)");
    await snapshot(page, "settings-gnome-added-de");
    // Save keeps the user's own mode for when the shortcut is gone.
    const [saved] = await saveAndWait(page);
    assert.equal(saved.args.cfg.hotkey_mode, "hold");

    const again = await openSettings(core, { replies: gnome.replies });
    await until(again, () => el("hotkey_mode").disabled);
    await again.click("#gnome-shortcut-btn");
    await until(again, () => !el("hotkey_mode").disabled);
    assert.equal(app.callsOf("remove_gnome_shortcut").length, 1);
    // The page is in German now: that language was saved.
    assert.deepEqual(await view(again), { box: true, button: "Tastenkürzel zu GNOME hinzufügen", status: null,
                                          mode: "hold", modeLocked: false, holdNote: true, routeNote: false });
  });

  test("a key GNOME cannot take and a failed write are said in the box; the shortcut stays as it was", async () => {
    for (const [fail, status] of [
      ["unsupported_key", /^Tuhle klávesu GNOME jako zkratku nepřijme\./],
      ["write_failed", /^Zkratku se do nastavení GNOME nepodařilo zapsat\.$/],
    ]) {
      const gnome = gnomeShortcut();
      gnome.fail = fail;
      const page = await openSettings(fakeCore({ hotkey: "Ctrl" }), { replies: gnome.replies });
      await until(page, () => !el("gnome-shortcut").hidden);
      await page.click("#gnome-shortcut-btn");
      await until(page, () => !el("gnome-shortcut-status").hidden);
      const shown = await view(page);
      assert.match(shown.status, status);
      assert.deepEqual([shown.button, shown.modeLocked], ["Přidat zkratku do GNOME", false]);
      if (fail === "unsupported_key") await snapshot(page, "settings-gnome-unsupported-cs");
      await app.closePages();
    }
  });

  test("elsewhere there is no GNOME box and the mode is free", async () => {
    const page = await openSettings(fakeCore());
    await settle();
    const shown = await view(page);
    assert.deepEqual([shown.box, shown.modeLocked, shown.holdNote], [false, false, false]);
  });
});

describe("update card", () => {
  const card = (page) => page.evaluate(() => ({
    classes: [...el("update-card").classList].filter((c) => c !== "update-card"),
    icon: el("update-card-icon").textContent, status: el("update-status-text").textContent,
    button: el("check-updates-btn").textContent, disabled: el("check-updates-btn").disabled,
    progress: !el("update-progress").hidden, fill: el("update-progress-fill").style.width,
  }));

  test("version, up to date, failed, and no updater in the shell", async () => {
    const results = [null, reject("feed down")];
    const page = await openSettings(fakeCore(), { version: "1.2.3", updater: { check: () => results.shift() } });
    await until(page, () => el("app-version").textContent === "v1.2.3");
    await page.click("#check-updates-btn");
    await until(page, () => !el("check-updates-btn").disabled);
    assert.deepEqual(await card(page), { classes: [], icon: "✓", status: "🎉 Máš nejnovější verzi",
                                         button: "Zkontrolovat aktualizace", disabled: false, progress: false, fill: "" });
    await page.click("#check-updates-btn");
    await until(page, () => !el("check-updates-btn").disabled);
    assert.equal((await card(page)).status, "⚠️ Aktualizace selhala — zkus to znovu nebo stáhni z webu.");

    const old = await app.open("settings.html", { replies: fakeCore().replies, updater: false });
    await old.click("#check-updates-btn");
    const state = await card(old);
    assert.ok(state.status.startsWith("⚠️ Automatické aktualizace"));
    assert.deepEqual([state.classes, state.disabled], [[], false]);
  });

  test("a copy that cannot update itself says who updates it, not that it is the latest", async () => {
    for (const [reason, status] of [
      ["package_manager", "Tuto kopii aktualizuje správce balíčků (apt) spolu se systémem — sama se aktualizovat nemůže."],
      ["not_own_installation", "Tuto kopii aktualizuje ten, kdo ji nainstaloval — sama se aktualizovat nemůže."],
      [undefined, "Tuto kopii aktualizuje ten, kdo ji nainstaloval — sama se aktualizovat nemůže."],
    ]) {
      const page = await openSettings(fakeCore(), { updater: { check: { available: false, self_update: false, reason } } });
      await page.click("#check-updates-btn");
      await until(page, () => !el("check-updates-btn").disabled);
      const state = await card(page);
      assert.equal(state.status, status, String(reason));
      assert.deepEqual([state.icon, state.classes, state.button], ["ℹ", [], "Zkontrolovat aktualizace"]);
      if (reason === "package_manager") {
        await page.selectOption("#ui_language", "en");
        assert.equal((await card(page)).status, "This copy is updated by the package manager (apt) along with the system — it cannot update itself.");
        await snapshot(page, "settings-update-package-manager-en");
      }
      await app.closePages();
    }
  });

  test("checking spins and disables the button until the answer", async () => {
    const page = await openSettings(fakeCore(), { updater: { check: delay(3000, null) } });
    await page.click("#check-updates-btn");
    await until(page, () => el("update-card").classList.contains("checking"));
    assert.deepEqual([(await card(page)).status, (await card(page)).disabled], ["Kontroluji…", true]);
    await page.clock.runFor(3000);
    await until(page, () => !el("check-updates-btn").disabled);
    assert.deepEqual((await card(page)).classes, []);
  });

  test("found update: install with progress, relaunch; a failed install keeps the update for the next click", async () => {
    let finishInstall;
    const installs = [reject("bad signature"), () => new Promise((resolve) => { finishInstall = resolve; })];
    const page = await openSettings(fakeCore(), { updater: {
      check: { available: true, version: "2.0.0", body: "<b>notes</b>" },
      downloadAndInstall: () => installs.shift(),
    } });
    await page.click("#check-updates-btn");
    await until(page, () => el("update-card").classList.contains("has-update"));
    assert.deepEqual(await card(page), { classes: ["has-update"], icon: "🚀", status: "🚀 Nová verze je k dispozici! (v2.0.0)",
                                         button: "Stáhnout a nainstalovat", disabled: false, progress: false, fill: "" });
    // Another language keeps the found update's texts, in that language.
    await page.selectOption("#ui_language", "en");
    assert.equal((await card(page)).button, await page.evaluate(() => DunraI18n.t("settings.update_install_btn")));
    await page.selectOption("#ui_language", "cs");

    await page.click("#check-updates-btn");
    await until(page, () => !el("check-updates-btn").disabled);
    assert.equal((await card(page)).status, "⚠️ Aktualizace selhala — zkus to znovu nebo stáhni z webu.");
    assert.equal((await card(page)).progress, true);
    assert.equal(app.callsOf("dunra.relaunch").length, 0);

    await page.click("#check-updates-btn");  // installs again, no new check
    await until(page, () => el("check-updates-btn").disabled);
    assert.equal(app.callsOf("dunra.check").length, 1);
    await app.reportDownload(page, { event: "Started", data: { contentLength: 2000 } });
    assert.equal((await card(page)).status, "Stahuji…");
    for (const [chunk, shown] of [[333, "17"], [667, "50"], [1500, "100"]]) {
      await app.reportDownload(page, { event: "Progress", data: { chunkLength: chunk } });
      assert.deepEqual([(await card(page)).status, (await card(page)).fill], [`Stahuji ${shown}%`, `${shown}%`]);
    }
    await app.reportDownload(page, { event: "Finished", data: {} });
    assert.equal((await card(page)).status, "Restartuji…");
    assert.equal(app.callsOf("dunra.relaunch").length, 0);
    finishInstall(null);
    await until(page, () => true);
    await settle();
    assert.equal(app.callsOf("dunra.relaunch").length, 1);
  });

  test("a download without a length shows no percentage", async () => {
    const page = await openSettings(fakeCore(), { updater: {
      check: { available: true, version: "2.0.0" }, downloadAndInstall: () => new Promise(() => {}),
    } });
    await page.click("#check-updates-btn");
    await until(page, () => el("update-card").classList.contains("has-update"));
    await page.click("#check-updates-btn");
    await until(page, () => el("check-updates-btn").disabled);
    await app.reportDownload(page, { event: "Started", data: {} });
    await app.reportDownload(page, { event: "Progress", data: { chunkLength: 500 } });
    assert.deepEqual([(await card(page)).status, (await card(page)).fill], ["Stahuji…", ""]);
  });
});

describe("Transcription tab", () => {
  test("the microphone list: the devices after the default, a failed list offers the default only", async () => {
    const page = await openSettings(fakeCore({ input_device: "USB Mic" }), { tab: "transcription" });
    assert.deepEqual(await page.evaluate(() => [...el("input_device").options].map((o) => o.value)), ["", "Built-in Audio", "USB Mic"]);
    assert.equal(await value(page, "input_device"), "USB Mic");
    const core = fakeCore();
    const bare = await openSettings(core, { tab: "transcription", replies: { list_input_devices: reject("no audio") } });
    assert.deepEqual(await bare.evaluate(() => [...el("input_device").options].map((o) => o.value)), [""]);
    await bare.selectOption("#input_device", "");
    await saveAndWait(bare);
    assert.equal(core.stored.input_device, "");
  });

  test("the engine checkboxes mirror one value", async () => {
    const core = fakeCore({ asr: "soniox" });
    const page = await openSettings(core, { replies: { local_status: { ready: false } } });
    await page.click(".navitem[data-tab=transcription]");
    const state = () => page.evaluate(() => [el("soniox_mode").checked, el("offline_mode").checked, !el("offline-row").hidden, asrValue]);
    assert.deepEqual(await state(), [true, false, false, "soniox"]);
    await page.click("#offline_mode");
    await until(page, () => el("offline-status").textContent !== "");
    assert.deepEqual(await state(), [false, true, true, "local"]);
    assert.equal(await text(page, "#offline-status"), "Jádro zatím nestažené");
    assert.equal(await text(page, "#ok"), "Klikni na Stáhnout offline jádro.");
    await page.clock.runFor(2200);
    assert.equal(await text(page, "#ok"), "");
    await page.click("#offline_mode");
    assert.deepEqual(await state(), [false, false, false, "groq"]);
    await page.click("#soniox_mode");
    await page.click("#offline_mode");
    await page.click("#soniox_mode");
    assert.deepEqual(await state(), [true, false, false, "soniox"]);
    await saveAndWait(page);
    assert.equal(core.stored.asr, "soniox");
  });

  test("stored offline engine: the row is shown and its status read at once", async () => {
    const page = await openSettings(fakeCore({ asr: "local" }), { replies: { local_status: { ready: true } } });
    await until(page, () => el("offline-status").textContent !== "");
    assert.equal(await text(page, "#offline-status"), "Jádro připraveno ✓");
    assert.equal(await page.evaluate(() => el("offline-row").hidden), false);
  });

  test("the offline download shows the progress texts, then the status or the error", async () => {
    let finish;
    const downloads = [() => new Promise((_, no) => { finish = no; }), () => new Promise((yes) => { finish = yes; })];
    let ready = false;
    const page = await openSettings(fakeCore({ asr: "local" }), { tab: "transcription", replies: {
      local_status: () => ({ ready }), local_download: () => downloads.shift()(),
    } });
    await until(page, () => el("offline-status").textContent === "Jádro zatím nestažené");
    await page.click("#offline-download");
    assert.equal(await text(page, "#offline-status"), "Stahuji…");
    assert.ok(await page.evaluate(() => el("offline-download").disabled));
    await app.emit("dunra://local-progress", { step: "model", msg: "<b>Model</b> 40 %", pct: 40 });
    assert.equal(await text(page, "#offline-status"), "<b>Model</b> 40 %");
    for (const payload of [{ step: "x", msg: "", pct: 50 }, { step: "x", pct: 60 }, null]) await app.emit("dunra://local-progress", payload);
    assert.equal(await text(page, "#offline-status"), "<b>Model</b> 40 %");
    finish(new Error("disk full"));
    await until(page, () => !el("offline-download").disabled);
    assert.equal(await text(page, "#offline-status"), "Chyba: disk full");
    ready = true;
    await page.click("#offline-download");
    finish(null);
    await until(page, () => el("offline-status").textContent === "Jádro připraveno ✓");
    assert.equal(await page.evaluate(() => el("offline-download").disabled), false);
  });

  test("showing the window during a download keeps its progress line", async () => {
    let finish;
    const page = await openSettings(fakeCore({ asr: "local" }), { tab: "transcription", replies: {
      local_status: { ready: false }, local_download: () => new Promise((yes) => { finish = yes; }),
    } });
    await until(page, () => el("offline-status").textContent === "Jádro zatím nestažené");
    await page.click("#offline-download");
    await app.emit("dunra://local-progress", { step: "model", msg: "Model 40 %", pct: 40 });
    const loads = app.callsOf("get_config").length;
    await app.setVisible(page, false);
    await app.setVisible(page, true);
    await until(page, () => !loadRunning);
    await settle();
    assert.equal(app.callsOf("get_config").length, loads + 1);
    assert.equal(await text(page, "#offline-status"), "Model 40 %");
    finish(null);
    await until(page, () => el("offline-status").textContent === "Jádro zatím nestažené");
  });

  test("microphone check and test dictation write plain text in their colours", async () => {
    const results = [reject("Dunra už nahrává."), "<b>ahoj</b> & čau"];
    const page = await openSettings(fakeCore(), { tab: "transcription", replies: {
      mic_check: "Mikrofon: USB Mic\nÚroveň: 42 %", test_record: () => results.shift(),
    } });
    await page.click("#miccheck");
    await until(page, () => el("testout").textContent.startsWith("Mikrofon"));
    assert.equal(await page.evaluate(() => el("testout").innerText), "Mikrofon: USB Mic\nÚroveň: 42 %");
    await page.click("#test");
    await until(page, () => el("testout").textContent.startsWith("⚠"));
    assert.equal(await page.evaluate(() => [el("testout").textContent, el("testout").style.color].join("|")), "⚠ Dunra už nahrává.|var(--accent)");
    await page.click("#test");
    await until(page, () => el("testout").textContent.startsWith("✅"));
    assert.equal(await text(page, "#testout"), "✅ Výsledek: <b>ahoj</b> & čau");
    assert.equal(await page.evaluate(() => el("testout").querySelectorAll("b").length), 1);
  });
});

describe("Privacy and Appearance tabs", () => {
  test("privacy cards, sounds and the legal buttons", async () => {
    const core = fakeCore({ privacy: "paranoid", interaction_sounds: false });
    const page = await openSettings(core);
    const marked = () => page.evaluate(() => [...document.querySelectorAll(".pcard.active")].map((c) => c.dataset.priv));
    assert.deepEqual(await marked(), []);
    await page.click(".navitem[data-tab=privacy]");
    for (const doc of ["privacy", "eula", "copyright"]) await page.click(`[data-legal=${doc}]`);
    await settle();
    assert.deepEqual(app.callsOf("open_legal").map((c) => c.args.doc), ["privacy", "eula", "copyright"]);
    await page.click(".pcard[data-priv=zero]");
    assert.deepEqual(await marked(), ["zero"]);
    await page.click("#interaction_sounds");
    await page.click("#mute_notifications");
    await saveAndWait(page);
    assert.deepEqual([core.stored.privacy, core.stored.interaction_sounds, core.stored.mute_notifications], ["zero", true, true]);
  });

  test("accent: palette and picker recolour this page at once, the case of a stored value is ignored", async () => {
    const core = fakeCore({ accent: "#d81e2b" });
    const page = await openSettings(core);
    const look = () => page.evaluate(() => [accentValue, getComputedStyle(document.documentElement).getPropertyValue("--accent").trim(),
      document.documentElement.style.getPropertyValue("--on-accent"), [...document.querySelectorAll(".sw.active")].map((s) => s.dataset.hex)]);
    assert.deepEqual(await look(), ["#d81e2b", "#d81e2b", "#ffffff", ["#D81E2B"]]);
    await page.click(".navitem[data-tab=appearance]");
    await page.click(".sw[data-hex='#0D9488']");
    assert.deepEqual(await look(), ["#0D9488", "#0D9488", "#ffffff", ["#0D9488"]]);
    await page.evaluate(() => { el("accent").value = "#ffff00"; el("accent").dispatchEvent(new Event("input", { bubbles: true })); });
    assert.deepEqual(await look(), ["#ffff00", "#ffff00", "#1A0E0E", []]);
    assert.equal(core.stored.accent, "#d81e2b");  // stored only by a Save
    await saveAndWait(page);
    assert.equal(core.stored.accent, "#ffff00");
  });

  test("a three-digit stored accent becomes the accent and marks no swatch", async () => {
    const page = await openSettings(fakeCore({ accent: "#abc" }));
    assert.deepEqual(await page.evaluate(() => [getComputedStyle(document.documentElement).getPropertyValue("--accent").trim(),
      document.querySelectorAll(".sw.active").length]), ["#abc", 0]);
  });

  test("dock sliders: clamped at the load without storing, stored at once while they move", async () => {
    const core = fakeCore({ overlay_scale: 2, overlay_opacity: null });
    const page = await openSettings(core);
    assert.deepEqual(await page.evaluate(() => [el("dock_scale").value, el("dock_scale_val").textContent, el("dock_opacity_val").textContent]),
                     ["1.4", "140 %", "100 %"]);
    assert.equal(app.callsOf("set_overlay_style").length, 0);
    for (const v of ["0.85", "0.6"]) {
      await page.evaluate((x) => { el("dock_scale").value = x; el("dock_scale").dispatchEvent(new Event("input")); }, v);
    }
    await page.evaluate(() => { el("dock_opacity").value = "0.45"; el("dock_opacity").dispatchEvent(new Event("input")); });
    await settle();
    assert.deepEqual(app.callsOf("set_overlay_style").map((c) => c.args), [
      { scale: 0.85, opacity: 1 }, { scale: 0.6, opacity: 1 }, { scale: 0.6, opacity: 0.45 }]);
    assert.deepEqual(await page.evaluate(() => [el("dock_scale_val").textContent, el("dock_opacity_val").textContent]), ["60 %", "45 %"]);
    assert.equal(await page.evaluate(() => pct(0.85)), "85 %");
    // The sliders store on their own: the page still counts as unedited and loads again on show.
    assert.equal(await page.evaluate(() => edited), false);
  });
});

describe("Account tab", () => {
  function accountReplies(overrides = {}) {
    const state = { signedIn: false, email: "", polls: 0, statusReplies: [] };
    state.replies = {
      auth_status: () => ({ logged_in: state.signedIn, email: state.email }),
      auth_request_magic_link: "sess-1",
      auth_google_start: "sess-g",
      auth_poll: () => { state.polls += 1; return { status: "pending" }; },
      auth_logout: () => { state.signedIn = false; return null; },
      ...overrides,
    };
    return state;
  }
  const views = (page) => page.evaluate(() => ({ out: !el("acc-out").hidden, in: !el("acc-in").hidden,
    who: el("acc-who").textContent, status: el("acc-status").textContent, busy: el("acc-magic").disabled }));

  test("the address is trimmed and checked before anything is sent", async () => {
    const account = accountReplies();
    const page = await openSettings(fakeCore(), { replies: account.replies });
    await page.click(".navitem[data-tab=account]");
    for (const bad of ["jana novak@example.com", "jana@@example.com", "a@b@c.cz", "jana@example", "@example.com", "jana@.cz."]) {
      await page.fill("#acc-email", bad);
      await page.click("#acc-magic");
      assert.equal((await views(page)).status, "Zadej platnou e-mailovou adresu.", bad);
    }
    assert.equal(app.callsOf("auth_request_magic_link").length, 0);
    await page.fill("#acc-email", "  jana@mail.example.cz ");
    await page.click("#acc-magic");
    await until(page, () => el("acc-status").textContent.startsWith("Zkontroluj"));
    assert.deepEqual(app.callsOf("auth_request_magic_link").map((c) => c.args), [{ email: "jana@mail.example.cz" }]);
    assert.equal((await views(page)).busy, true);
  });

  test("a refused request shows the error and enables the controls again", async () => {
    const account = accountReplies({ auth_google_start: reject("no browser") });
    const page = await openSettings(fakeCore(), { replies: account.replies });
    await page.click(".navitem[data-tab=account]");
    await page.click("#acc-google");
    await until(page, () => el("acc-status").textContent !== "");
    assert.deepEqual([(await views(page)).status, (await views(page)).busy], ["Přihlášení selhalo. Zkus to prosím znovu. no browser", false]);
  });

  test("polling: every 2 s, never two polls at once, verified shows what auth_status reports", async () => {
    const account = accountReplies();
    let answerPoll = [];
    account.replies.auth_poll = () => new Promise((resolve) => { account.polls += 1; answerPoll.push(resolve); });
    const page = await openSettings(fakeCore(), { replies: account.replies });
    await page.click(".navitem[data-tab=account]");
    await page.click("#acc-google");
    await until(page, () => el("acc-status").textContent !== "");
    assert.equal((await views(page)).status, "Čekám na přihlášení v prohlížeči…");
    await page.clock.runFor(1999);
    await settle();
    assert.equal(account.polls, 0);
    await page.clock.runFor(1);
    await until(page, () => true);
    await settle();
    assert.deepEqual(app.callsOf("auth_poll").map((c) => c.args), [{ sessionId: "sess-g" }]);
    await page.clock.runFor(6000);  // three ticks while the first poll is unanswered
    await settle();
    assert.equal(account.polls, 1);
    answerPoll.shift()({ status: "pending" });
    await settle();
    await page.clock.runFor(2000);
    await settle();
    assert.equal(account.polls, 2);
    account.signedIn = true;
    account.email = "jana@example.com";
    answerPoll.shift()({ status: "verified", email: "someone-else@example.com" });
    await until(page, () => !el("acc-in").hidden);
    assert.deepEqual(await views(page), { out: false, in: true, who: "jana@example.com", status: "", busy: false });
    await page.clock.runFor(10_000);
    await settle();
    assert.equal(account.polls, 2);
  });

  test("a verified poll answered after the time-out still shows the signed-in account", async () => {
    const account = accountReplies();
    let answer;
    account.replies.auth_poll = () => new Promise((resolve) => { account.polls += 1; answer = resolve; });
    const page = await openSettings(fakeCore(), { tab: "account", replies: account.replies });
    await page.click("#acc-google");
    await until(page, () => el("acc-status").textContent !== "");
    for (let tick = 0; tick <= 150; tick++) await page.clock.runFor(2000);
    await until(page, () => el("acc-status").textContent.startsWith("Vypršel"));
    assert.equal(account.polls, 1);
    account.signedIn = true;
    account.email = "jana@example.com";
    answer({ status: "verified", email: "jana@example.com" });
    await until(page, () => !el("acc-in").hidden);
    assert.equal((await views(page)).who, "jana@example.com");
  });

  test("a poll that fails every time ends with the time-out at the 151st tick", async () => {
    const account = accountReplies({ auth_poll: () => { account.polls += 1; return reject("offline"); } });
    const page = await openSettings(fakeCore(), { tab: "account", replies: account.replies });
    await page.fill("#acc-email", "jana@example.com");
    await page.click("#acc-magic");
    await until(page, () => el("acc-status").textContent !== "");
    for (let tick = 0; tick < 150; tick++) {
      await page.clock.runFor(2000);
      await until(page, () => true);
    }
    await settle();
    assert.equal(account.polls, 150);
    assert.equal((await views(page)).busy, true);
    await page.clock.runFor(2000);
    await settle();
    assert.equal(account.polls, 150);
    assert.deepEqual([(await views(page)).status, (await views(page)).busy], ["Vypršel čas. Zkus odeslat odkaz znovu.", false]);
  });

  test("a sign-in that could not be stored says why and stops polling", async () => {
    const why = "Do správce hesel se nepodařilo uložit: přihlášení. Správce hesel je zamčený.";
    const account = accountReplies({ auth_poll: () => { account.polls += 1; return { status: "not_stored", email: "jana@example.com", error: why }; } });
    const page = await openSettings(fakeCore(), { tab: "account", replies: account.replies });
    await page.click("#acc-google");
    await until(page, () => el("acc-status").textContent !== "");
    await page.clock.runFor(2000);
    await until(page, () => el("acc-status").textContent.startsWith("Chyba"));
    assert.deepEqual(await views(page), { out: true, in: false, who: "—", status: "Chyba: " + why, busy: false });
    await snapshot(page, "settings-account-not-stored-cs");
    await page.clock.runFor(10_000);
    await settle();
    assert.equal(account.polls, 1);
  });

  test("expired ends the poll; sign-out and an empty stored e-mail", async () => {
    const account = accountReplies({ auth_poll: { status: "expired" } });
    account.signedIn = true;
    const page = await openSettings(fakeCore(), { replies: account.replies });
    await until(page, () => !el("acc-in").hidden);
    assert.equal((await views(page)).who, "—");
    await page.click(".navitem[data-tab=account]");
    await page.click("#acc-logout");
    await until(page, () => !el("acc-out").hidden);
    await page.click("#acc-google");
    await until(page, () => el("acc-status").textContent !== "");
    await page.clock.runFor(2000);
    await until(page, () => el("acc-status").textContent.startsWith("Vypršel"));
    assert.equal((await views(page)).busy, false);
  });

  test("a failed status keeps the views; the account takes no part in the Save", async () => {
    const core = fakeCore();
    const page = await openSettings(core, { tab: "account", replies: { auth_status: reject("offline") } });
    assert.deepEqual(await views(page), { out: true, in: false, who: "—", status: "", busy: false });
    await page.fill("#acc-email", "typed@example.com");
    assert.equal(await page.evaluate(() => edited), false);
    await saveAndWait(page);
    assert.equal(core.stored.auth_email, "");
  });
});
