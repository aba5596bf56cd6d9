// The overlay: the dock's states and texts, the level meter, the partial text, the badge, the
// tones and the dock style, driven by the core's events on the fake clock.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { launch, reject, snapshot } from "./harness.mjs";

let app;
before(async () => { app = await launch(); });
afterEach(async () => {
  try { app.check(); } finally { await app.closePages(); }
});
after(() => app.close());

const WINDOW = { width: 360, height: 108 };
const open = (cfg, more = {}) =>
  app.open("overlay.html", { viewport: WINDOW, replies: { get_config: cfg }, ...more });

const look = (page) => page.evaluate(() => ({
  dock: el("dock").className,
  text: el("text").textContent,
  textErr: el("text").classList.contains("err"),
  textShown: getComputedStyle(el("text")).display !== "none",
  badge: el("xbadge").classList.contains("show"),
}));

// Tones go to a recording stand-in for the audio interface, installed before the first tone.
const recordTones = (page) => page.evaluate(() => {
  window.tones = [];
  window.AudioContext = class {
    constructor(options) { this.options = options; this.currentTime = 0; this.state = "running"; this.destination = {}; }
    createOscillator() {
      const o = { frequency: { setValueAtTime: (v) => { o.from = v; }, exponentialRampToValueAtTime: (v) => { o.to = v; } },
                  connect: (next) => next, start() {}, stop: (at) => window.tones.push([o.type, o.from, o.to, +at.toFixed(2)]) };
      return o;
    }
    createGain() {
      return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (next) => next };
    }
  };
});
const tones = (page) => page.evaluate(() => window.tones.map(([, from]) => from));
const START = 587, STOP = 740, ERROR = 392;

describe("states", () => {
  test("each state sets the dock's look, the text line and the badge as the table says", async () => {
    const page = await open({ ui_language: "en" });
    const states = [
      // state, dock class, text after it, error look, badge after it
      ["cleanup", "dock work", "", false],
      ["reconnect", "dock work", "🔄 Reconnecting…", false],
      ["recording", "dock", "", false],
      ["done", "dock done", "", false],
      ["error", "dock err", "", false],
      ["somethingelse", "dock", "", false],
    ];
    for (const [state, dock, text, textErr] of states) {
      await app.emit("dunra://state", state);
      const got = await look(page);
      assert.deepEqual([got.dock, got.text, got.textErr, got.textShown], [dock, text, textErr, text !== ""], state);
    }
  });

  test("error codes give their message in the interface language, English where a table has none", async () => {
    const cases = [
      ["cs", "mic", "🎙️ Nezachytili jsme žádný zvuk — zkontroluj mikrofon a nastavení systému → Zvuk."],
      ["cs", "saved", "💾 Přepis selhal — nahrávka je uložená. Otevři Dunru → Zopakovat poslední přepis."],
      ["cs", "copied", "📋 Nevloženo — text je ve schránce, vlož ho klávesami Ctrl+V."],
      ["en", "copied", "📋 Not pasted — the text is on the clipboard: press Ctrl+V."],
      ["sk", "login", "🔑 Prihlás sa vo Dunre — otvor okno Dunry a prihlás sa pre diktovanie."],
      ["de", "server", "⚠️ Der Transkriptionsserver antwortet nicht — bitte versuche es gleich erneut."],
      ["pl", "auth", "🔑 Nieprawidłowy klucz transkrypcji — sprawdź klucz API w Ustawieniach."],
      ["es", "billing", "⚠️ La transcripción en vivo no está disponible temporalmente — inténtalo de nuevo en breve."],
      ["hu", "net", "⚠️ A kapcsolat megszakadt és nem állt helyre — ellenőrizd az internetet."],
      ["fr", "mic", "🎙️ No audio captured — check your microphone and system settings → Sound."],
      ["en", "no-such-code", "⚠️ Connection lost and couldn't be restored — check your internet and try again."],
      ["en", "constructor", "⚠️ Connection lost and couldn't be restored — check your internet and try again."],
    ];
    for (const lang of new Set(cases.map(([l]) => l))) {
      const page = await open({ ui_language: lang });
      for (const [, code, message] of cases.filter(([l]) => l === lang)) {
        await app.emit("dunra://state", "error");
        await app.emit("dunra://error", code);
        const got = await look(page);
        assert.deepEqual([got.dock, got.text, got.textErr], ["dock err", message, true], `${lang} ${code}`);
      }
      await app.closePages();
    }
  });

  // Every dock size the settings' slider offers, 60 % to 140 % in steps of 5.
  const ZOOMS = Array.from({ length: 17 }, (_, i) => +(0.6 + i * 0.05).toFixed(2));
  test("every message keeps two whole lines inside the window at every dock size, in every language of the tables", async () => {
    const codes = ["mic", "net", "server", "saved", "copied", "auth", "login", "billing"];
    const faults = [];
    for (const lang of ["cs", "sk", "en", "de", "pl", "es", "hu"]) {
      const page = await open({ ui_language: lang });
      const fits = () => page.evaluate(() => {
        const line = el("text"), box = line.getBoundingClientRect(), dock = el("dock").getBoundingClientRect();
        return line.scrollHeight <= line.clientHeight && box.top >= dock.bottom && dock.top >= 0 &&
               box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth;
      });
      for (const zoom of ZOOMS) {
        await app.emit("dunra://overlay-style", { overlay_scale: zoom });
        for (const code of codes) {
          await app.emit("dunra://state", "error");
          await app.emit("dunra://error", code);
          if (!(await fits())) faults.push(`${lang} ${zoom} ${code}`);
          if (zoom === 1.4 && code === "saved" && (lang === "de" || lang === "cs")) await snapshot(page, `overlay-${lang}-saved-zoom-1.4`);
        }
        await app.emit("dunra://state", "reconnect");
        if (!(await fits())) faults.push(`${lang} ${zoom} reconnect`);
      }
      await app.closePages();
    }
    assert.deepEqual(faults, []);
  });

  test("a reconnect after a translation badge is set at the usual size", async () => {
    const page = await open({ ui_language: "en" });
    await app.emit("dunra://state", "recording");
    await app.emit("dunra://translate", { code: "de", name: "Němčina", name_en: "German", flag: "DE" });
    await app.emit("dunra://state", "reconnect");
    assert.deepEqual(await page.evaluate(() => [el("text").textContent, getComputedStyle(el("text")).fontSize]),
                     ["🔄 Reconnecting…", "12px"]);
  });

  test("the microphone messages send nobody to another system's settings", async () => {
    const page = await open({});
    const texts = await page.evaluate(() => Object.values(ERR.mic));
    for (const text of texts) assert.doesNotMatch(text, /Windows|Mac/);
  });

  test("an error message stays until the next recording; a reconnect replaces it in the plain look", async () => {
    const page = await open({ ui_language: "sk" });
    await app.emit("dunra://error", "net");  // without the state before it: the dock keeps its look
    assert.deepEqual(await look(page), { dock: "dock", text: "⚠️ Spojenie sa stratilo a nepodarilo sa obnoviť — skontroluj internet a skús to znova.",
                                         textErr: true, textShown: true, badge: false });
    await app.emit("dunra://state", "reconnect");
    assert.deepEqual(await look(page), { dock: "dock work", text: "🔄 Obnovujem spojenie…", textErr: false, textShown: true, badge: false });
    await app.emit("dunra://error", "saved");
    await app.emit("dunra://state", "recording");
    assert.deepEqual(await look(page), { dock: "dock", text: "", textErr: false, textShown: false, badge: false });
  });

  test("the translation badge: shown by a translation, kept by cleanup, hidden by the other states", async () => {
    const badge = (page) => page.evaluate(() => [el("xbadge").classList.contains("show"), el("xflag").textContent,
                                                 el("xverb").textContent, el("xlang").textContent]);
    const info = { code: "uk", name: "Ukrajinština", name_en: "Ukrainian", flag: "UA" };
    for (const [lang, verb, name] of [["cs", "Překládám", "Ukrajinština"], ["sk", "Prekladám", "Ukrajinština"],
                                      ["de", "Übersetze", "Ukrainian"], ["fr", "Translating", "Ukrainian"]]) {
      const page = await open({ ui_language: lang });
      await app.emit("dunra://translate", info);
      assert.deepEqual(await badge(page), [true, "UA", verb, name], lang);
      await app.closePages();
    }
    const page = await open({ ui_language: "en" });
    await app.emit("dunra://translate", { code: "de", name: "Němčina", name_en: "", flag: "" });
    assert.deepEqual(await badge(page), [true, "DE", "Translating", "Němčina"]);
    await app.emit("dunra://state", "cleanup");
    assert.equal((await badge(page))[0], true);
    for (const state of ["recording", "reconnect", "done", "error"]) {
      await app.emit("dunra://translate", { code: "en", name: "Angličtina", name_en: "English", flag: "EN" });
      await app.emit("dunra://state", state);
      assert.equal((await badge(page))[0], false, state);
    }
    await app.emit("dunra://translate", { code: "en", flag: "EN" });
    await app.emit("dunra://translate", {});
    assert.equal((await badge(page))[0], false);
    await app.emit("dunra://translate", { code: "en", flag: "EN" });
    await app.emit("dunra://translate", null);
    assert.equal((await badge(page))[0], false);
  });
});

describe("the level meter", () => {
  const bars = (page) => page.evaluate(() =>
    [...el("bars").children].map((b) => Number(/scaleY\(([\d.]+)\)/.exec(b.style.transform)[1])));
  const dot = (page) => page.evaluate(() => Number(/scale\(([\d.]+)\)/.exec(el("dot").style.transform)[1]));

  test("seven bars idle at rest, rise with the level while recording and fall back after it", async () => {
    const page = await open({});
    await page.clock.runFor(500);
    const idle = await bars(page);
    assert.equal(idle.length, 7);
    for (const h of idle) assert.ok(h >= 0.12 && h <= 0.23, `idle ${h}`);
    assert.ok(await dot(page) <= 1.12);

    await app.emit("dunra://level", 0.8);
    await page.clock.runFor(500);
    const loud = await bars(page);
    assert.ok(Math.max(...loud) > 1.0, `loud ${loud}`);
    assert.ok(await dot(page) > 1.5);

    await app.emit("dunra://state", "cleanup");  // the level counts only while recording
    await page.clock.runFor(1000);
    for (const h of await bars(page)) assert.ok(h <= 0.23, `after ${h}`);
  });

  test("the level is a number at most 1; anything else is 0", async () => {
    const page = await open({});
    for (const [payload, target] of [[0.5, 0.5], [1.7, 1], [null, 0], ["abc", 0], ["0.25", 0.25], [undefined, 0], [0, 0]]) {
      await app.emit("dunra://level", payload);
      assert.equal(await page.evaluate(() => target), target, String(payload));
    }
  });

  test("with reduced motion the bars take their goal at once and keep moving", async () => {
    const page = await app.open("overlay.html", { viewport: WINDOW });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.reload();  // the media query is read once at load
    await app.emit("dunra://level", 1);
    await page.clock.runFor(100);
    assert.equal(await page.evaluate(() => vol), 1);
    const first = await bars(page);
    await page.clock.runFor(100);
    assert.notDeepEqual(await bars(page), first);
  });
});

test("partial text shows only after done, as plain text, the unconfirmed part apart", async () => {
  const page = await open({});
  await app.emit("dunra://partial", { final: "ignored", partial: "while recording" });
  assert.equal((await look(page)).text, "");
  await app.emit("dunra://state", "done");
  await app.emit("dunra://partial", { final: "<b>tučně</b> & ", partial: "<i>x</i>" });
  const line = await page.evaluate(() => ({ text: el("text").textContent, tags: [...el("text").querySelectorAll("*")].map((e) => e.className) ,
                                            partial: el("text").querySelector(".partial").textContent }));
  assert.deepEqual(line, { text: "<b>tučně</b> & <i>x</i>", tags: ["partial"], partial: "<i>x</i>" });
  await app.emit("dunra://partial", { partial: "jen" });
  assert.equal((await look(page)).text, "jen");
});

describe("tones", () => {
  test("start, stop and error tones, never twice for the same state, none for the first recording", async () => {
    const page = await open({ interaction_sounds: true });
    await recordTones(page);
    const sequence = [
      ["recording", []],  // the page starts in "recording"
      ["done", [STOP]],
      ["done", []],
      ["recording", [START]],
      ["reconnect", []],
      ["recording", []],  // connection back
      ["cleanup", []],
      ["error", [ERROR]],
      ["error", []],
      ["recording", [START]],
    ];
    for (const [state, expected] of sequence) {
      const before = (await tones(page)).length;
      await app.emit("dunra://state", state);
      assert.deepEqual((await tones(page)).slice(before), expected, state);
    }
    const played = await page.evaluate(() => window.tones);
    assert.deepEqual(played.slice(0, 3), [["sine", 740, 523, 0.15], ["sine", 587, 740, 0.12], ["sine", 392, 262, 0.22]]);
  });

  test("sounds off in the settings: no tones; a missing setting means on", async () => {
    const off = await open({ interaction_sounds: false });
    await recordTones(off);
    for (const state of ["done", "recording", "error"]) await app.emit("dunra://state", state);
    assert.deepEqual(await tones(off), []);
    await app.closePages();

    const unset = await open({});
    await recordTones(unset);
    await app.emit("dunra://state", "done");
    assert.deepEqual(await tones(unset), [STOP]);
  });

  test("a saved change of the sounds and the language takes effect at the next dunra://config", async () => {
    let cfg = { interaction_sounds: true, ui_language: "cs" };
    const page = await open(() => cfg);
    await recordTones(page);
    await app.emit("dunra://state", "done");
    cfg = { interaction_sounds: false, ui_language: "en" };
    await app.emit("dunra://config", "#2563EB");
    await app.emit("dunra://state", "recording");
    await app.emit("dunra://state", "reconnect");
    assert.deepEqual(await tones(page), [STOP]);
    assert.equal((await look(page)).text, "🔄 Reconnecting…");
    assert.equal(app.callsOf("get_config").length, 2);
  });

  test("no audio interface: no tones and no error, tried again at the next tone", async () => {
    const page = await open({});
    await page.evaluate(() => { window.AudioContext = class { constructor() { throw new Error("no audio"); } }; });
    await app.emit("dunra://state", "done");
    await recordTones(page);
    await app.emit("dunra://state", "error");
    assert.deepEqual(await tones(page), [ERROR]);
  });
});

describe("dock style", () => {
  const style = (page) => page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    return { opacity: root.getPropertyValue("--dock-opacity").trim(), zoom: root.getPropertyValue("--dock-zoom").trim(),
             dockOpacity: getComputedStyle(el("dock")).opacity, dockZoom: getComputedStyle(el("dock")).zoom,
             textZoom: getComputedStyle(el("text")).zoom, badgeOpacity: getComputedStyle(el("xbadge")).opacity };
  });

  test("from the settings at load, then from dunra://overlay-style, clamped, text members ignored", async () => {
    const page = await open({ overlay_scale: 1.2, overlay_opacity: 0.7 });
    // The text line follows the dock only as far as its two widest lines fit in the window.
    assert.deepEqual(await style(page), { opacity: "0.7", zoom: "1.2", dockOpacity: "0.7", dockZoom: "1.2", textZoom: "1.018", badgeOpacity: "1" });
    const cases = [
      [{ overlay_scale: 2, overlay_opacity: 0.2 }, "0.45", "1.4"],
      [{ overlay_scale: 0.1, overlay_opacity: 3 }, "1", "0.6"],
      [{ overlay_scale: "1.1", overlay_opacity: "0.9" }, "1", "0.6"],
      [{ overlay_opacity: 0.8 }, "0.8", "0.6"],
      [null, "0.8", "0.6"],
      [{ overlay_scale: 1 }, "0.8", "1"],
    ];
    for (const [payload, opacity, zoom] of cases) {
      await app.emit("dunra://overlay-style", payload);
      const got = await style(page);
      assert.deepEqual([got.opacity, got.zoom], [opacity, zoom], JSON.stringify(payload));
    }
    for (const [scale, textZoom] of [[0.6, "0.6"], [1, "1"], [1.4, "1.016"]]) {
      await app.emit("dunra://overlay-style", { overlay_scale: scale });
      assert.equal((await style(page)).textZoom, textZoom, String(scale));
    }
  });

  test("a failed get_config keeps full size and opacity, tones on and Czech", async () => {
    const page = await open(reject("no settings"));
    await recordTones(page);
    const got = await style(page);
    assert.deepEqual([got.opacity, got.zoom], ["1", "1"]);
    await app.emit("dunra://state", "reconnect");
    assert.equal((await look(page)).text, "🔄 Obnovuji spojení…");
    await app.emit("dunra://state", "done");
    assert.deepEqual(await tones(page), [STOP]);
  });
});

test("the frame loop writes only the transforms of the dot and the bars", async () => {
  const page = await open({});
  await page.clock.runFor(50);
  const inline = await page.evaluate(() => [el("dot"), ...el("bars").children].map((n) => n.getAttribute("style")));
  for (const s of inline) assert.match(s, /^transform: scaleY?\([\d.]+\);$/);
});
