// The onboarding: its steps, the language grid and its pre-selection, the sign-in with its
// polling, the microphone meter, the key capture and Finish, against the fake bridge.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { delay, launch, reject, snapshot } from "./harness.mjs";

let app;
before(async () => { app = await launch(); });
afterEach(async () => {
  try { app.check(); } finally { await app.closePages(); }
});
after(() => app.close());

const WINDOW = { width: 640, height: 760 };
const CONFIG = { accent: "#D81E2B", hotkey: "F8", ui_language: "cs", language: "cs", onboarded: false, soniox_key: "" };
const open = (replies = {}, more = {}) =>
  app.open("onboarding.html", { viewport: WINDOW, replies: { get_config: { ...CONFIG }, ...replies }, ...more });

const activeStep = (page) => page.evaluate(() => [document.querySelector(".step.active").id,
                                                  document.querySelector(".dot.active").dataset.d]);
const text = (page, id) => page.evaluate((i) => el(i).textContent, id);
const selected = (page) => page.evaluate(() => [...document.querySelectorAll(".lang-btn.active")].map((b) => b.dataset.lang));
// Lets the page take in the replies of the calls it made (they travel outside the page).
const settle = async (page) => { for (let i = 0; i < 4; i++) await page.evaluate(() => 0); };
const signIn = async (page) => {
  await page.click("#onb-google");
  await page.clock.runFor(2000);
  await settle(page);
};

describe("steps and languages", () => {
  test("the primary buttons' text takes the accent's contrast colour", async () => {
    for (const [accent, ink] of [["#D81E2B", "rgb(255, 255, 255)"], ["#FFD400", "rgb(26, 14, 14)"]]) {
      const page = await open({ get_config: { ...CONFIG, accent } });
      await page.waitForFunction((a) => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim() === a, accent);
      const inks = await page.evaluate(() => [...document.querySelectorAll(".primary:not(:disabled)")].map((b) => getComputedStyle(b).color));
      assert.ok(inks.length > 0 && inks.every((c) => c === ink), `${accent}: ${inks}`);
      await app.closePages();
    }
  });

  test("the hotkey step says what to do where the desktop gives the hotkey no route, and nothing where it does", async () => {
    const page = await open({ hotkey_route_note: { code: "compositor_no_keys", params: {} } });
    await settle(page);
    assert.match(await text(page, "hk-route-note"), /^Tento kompozitor Waylandu nedává stisky kláves jiným programům\./);
    assert.equal(await page.evaluate(() => el("hk-route-note").hidden), false);
    await page.click('.lang-btn[data-lang="en"]');
    assert.match(await text(page, "hk-route-note"), /^This Wayland compositor does not pass key presses to other programs\./);
    const plain = await open();
    await settle(plain);
    assert.equal(await plain.evaluate(() => el("hk-route-note").hidden), true);
    // Hidden is not enough where the page's own rule lays the box out.
    assert.equal(await plain.evaluate(() => { go("s1"); return el("gnome-shortcut").offsetHeight; }), 0,
                 "GNOME's box takes room on another desktop");
    await app.closePages();
  });

  test("on GNOME the hotkey step adds GNOME's shortcut for the chosen key, and the key then toggles", async () => {
    let state = { added: false, key: "" };
    const page = await open({
      gnome_shortcut_state: () => state,
      add_gnome_shortcut: ({ hotkey }) => { state = { added: true, key: hotkey }; return state; },
      remove_gnome_shortcut: () => { state = { added: false, key: "" }; return state; },
      hotkey_route_note: { code: "compositor_no_keys", params: {} },
    });
    await settle(page);
    await page.evaluate(() => go("s1"));
    const view = () => page.evaluate(() => ({ box: !el("gnome-shortcut").hidden, note: !el("hk-route-note").hidden,
                                              button: el("gnome-shortcut-btn").textContent, hint: el("hk-hint").textContent,
                                              status: el("gnome-shortcut-status").hidden ? null : el("gnome-shortcut-status").textContent }));
    assert.deepEqual(await view(), { box: true, note: false, button: "Přidat zkratku do GNOME", hint: "Drž ji, mluv, pusť.", status: null });
    await page.click("#gnome-shortcut-btn");
    await settle(page);
    assert.deepEqual(app.callsOf("add_gnome_shortcut").map((c) => c.args), [{ hotkey: CONFIG.hotkey }]);
    assert.deepEqual(await view(), { box: true, note: false, button: "Odebrat zkratku z GNOME",
                                     hint: "Přepínat — první stisk diktování spustí, druhý ukončí",
                                     status: `Zkratka je v GNOME přidaná (${CONFIG.hotkey})` });
    await snapshot(page, "onboarding-gnome-added-cs");
    await page.evaluate(() => go("s0"));
    await page.click('.lang-btn[data-lang="fr"]');
    await page.evaluate(() => go("s1"));
    assert.equal((await view()).button, "Retirer le raccourci de GNOME");
    await snapshot(page, "onboarding-gnome-added-fr");
    await page.click("#gnome-shortcut-btn");
    await settle(page);
    assert.deepEqual([(await view()).button, (await view()).status], ["Ajouter le raccourci à GNOME", null]);
    await app.closePages();
  });

  test("starts on the language step with 25 languages; Continue, Back and the dots follow the steps", async () => {
    const page = await open();
    assert.deepEqual(await activeStep(page), ["s0", "s0"]);
    const grid = await page.evaluate(() => [...document.querySelectorAll(".lang-btn")].map((b) =>
      [b.dataset.lang, b.querySelector(".lang-name").textContent, b.querySelector("img").getAttribute("src"), b.querySelector("img").alt]));
    assert.equal(grid.length, 25);
    assert.deepEqual(grid[0], ["cs", "Čeština", "icons/flags/cz.svg", ""]);
    assert.deepEqual(grid[10], ["uk", "Українська", "icons/flags/ua.svg", ""]);
    assert.deepEqual(grid[24], ["vi", "Tiếng Việt", "icons/flags/vn.svg", ""]);
    await page.click("#s0 .primary");
    assert.deepEqual(await activeStep(page), ["sLogin", "sLogin"]);
    assert.equal(await page.isDisabled("#onb-continue"), true);
    assert.equal(await text(page, "onb-continue"), "Přihlas se pro pokračování");
    await page.click("#sLogin .secondary[data-go]");
    assert.deepEqual(await activeStep(page), ["s0", "s0"]);
  });

  test("pre-selection: the system's language when the stored one is Czech, stored nothing; a stored language wins", async () => {
    const austrian = await open({}, { locale: "de-AT" });
    await settle(austrian);
    assert.deepEqual(await selected(austrian), ["de"]);
    assert.equal(await austrian.evaluate(() => document.documentElement.lang), "de");
    assert.equal(await text(austrian, "onb-continue"), await austrian.evaluate(() => DunraI18n.t("onb.login_required")));
    await austrian.click("#s0 .primary");
    assert.equal(app.callsOf("save_config").length, 0);
    await app.closePages();

    const stored = await open({ get_config: { ...CONFIG, ui_language: "en" } }, { locale: "de-AT" });
    await settle(stored);
    assert.deepEqual(await selected(stored), ["en"]);
    assert.equal(await stored.evaluate(() => document.documentElement.lang), "en");
    assert.equal(await text(stored, "onb-continue"), "Sign in to continue");
    await app.closePages();

    const failed = await open({ get_config: reject("unreadable") }, { locale: "de-AT" });
    await settle(failed);
    assert.deepEqual(await selected(failed), ["cs"]);
    assert.equal(await failed.evaluate(() => [document.documentElement.lang, el("hotkey").textContent]).then((x) => x.join()), "cs,F9");
  });

  test("a click stores the language, and the dictation language only when that was Czech", async () => {
    let cfg = { ...CONFIG };
    const page = await open({ get_config: () => ({ ...cfg }) });
    await settle(page);
    const cases = [
      // dictation language before, clicked, stored ui_language and language
      ["cs", "pl", "pl", "pl"],
      ["en", "pl", "pl", "en"],
      ["cs", "cs", "cs", "cs"],
      ["de", "cs", "cs", "de"],
    ];
    for (const [language, click, uiStored, languageStored] of cases) {
      cfg = { ...CONFIG, language, hotkey: "Ctrl+Alt" };
      const before = app.callsOf("save_config").length;
      await page.click(`.lang-btn[data-lang="${click}"]`);
      await settle(page);
      const saves = app.callsOf("save_config").slice(before);
      assert.equal(saves.length, 1);
      const saved = saves[0].args.cfg;
      assert.deepEqual([saved.ui_language, saved.language, saved.hotkey, saved.soniox_key], [uiStored, languageStored, "Ctrl+Alt", ""], `${language} ${click}`);
      assert.deepEqual(await selected(page), [click]);
      assert.equal(await page.evaluate(() => document.documentElement.lang), click);
    }
    assert.equal(await text(page, "hotkey"), "Ctrl+Alt");
  });

  test("a language saved in the settings window switches the texts but not the grid's selection", async () => {
    const page = await open();
    await settle(page);
    await app.emit("dunra://ui-language", "en");
    assert.equal(await text(page, "onb-continue"), "Sign in to continue");
    assert.deepEqual(await selected(page), ["cs"]);
    await app.emit("dunra://ui-language", "");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "cs");
  });

  test("in every language the key step's tip names keys of this platform, no Mac key", async () => {
    const page = await open();
    await settle(page);
    for (const code of await page.evaluate(() => DunraI18n.available)) {
      const tip = await page.evaluate((c) => {
        DunraI18n.setLang(c);
        return document.querySelector("#s1 .help-line").textContent;
      }, code);
      assert.match(tip, /F8.*F9.*CapsLock/, code);
      assert.doesNotMatch(tip, /Mac|Fn|🌐/, code);
    }
  });
});

describe("sign-in", () => {
  test("an e-mail of blanks asks for one, a malformed one for a valid one, neither calls anything; a failed start shows its text", async () => {
    const page = await open({ auth_google_start: reject("Google login selhal: <b>500</b>"),
                              auth_request_magic_link: reject("Odeslání odkazu selhalo: down") });
    await page.click("#s0 .primary");
    await page.fill("#onb-email", "   ");
    await page.click("#onb-magic");
    assert.equal(await text(page, "onb-acc-status"), "Zadej e-mail.");
    for (const bad of ["jana novak@example.com", "jana@@example.com", "jana@example", "@example.com"]) {
      await page.fill("#onb-email", bad);
      await page.click("#onb-magic");
      assert.equal(await text(page, "onb-acc-status"), "Zadej platnou e-mailovou adresu.", bad);
    }
    assert.equal(app.callsOf("auth_request_magic_link").length, 0);
    await page.click("#onb-google");
    await settle(page);
    assert.equal(await text(page, "onb-acc-status"), "Google login selhal: <b>500</b>");
    assert.equal(await page.evaluate(() => el("onb-acc-status").children.length), 0);
    await page.fill("#onb-email", "  jana@example.cz ");
    await page.click("#onb-magic");
    await settle(page);
    assert.deepEqual(app.callsOf("auth_request_magic_link").map((c) => c.args), [{ email: "jana@example.cz" }]);
    assert.equal(await text(page, "onb-acc-status"), "Odeslání odkazu selhalo: down");
    assert.equal(app.callsOf("auth_poll").length, 0);
  });

  test("a link starts polling every 2 s; verified enables Continue and moves on 800 ms later", async () => {
    let answers = ["pending", "pending", "verified"];
    const page = await open({ auth_request_magic_link: "sess-1",
                              auth_poll: () => ({ status: answers.shift() ?? "pending", email: "jana@example.cz" }) });
    await page.click("#s0 .primary");
    await page.fill("#onb-email", "jana@example.cz");
    await page.click("#onb-magic");
    await settle(page);
    assert.equal(await text(page, "onb-acc-status"), "Odkaz odeslán — zkontroluj e-mail.");
    for (let i = 1; i <= 3; i++) {
      await page.clock.runFor(2000);
      await settle(page);
      assert.equal(app.callsOf("auth_poll").length, i);
    }
    assert.deepEqual(app.callsOf("auth_poll")[0].args, { sessionId: "sess-1" });
    assert.equal(await text(page, "onb-acc-status"), "✓ Přihlášeno: jana@example.cz");
    assert.equal(await page.isDisabled("#onb-continue"), false);
    assert.equal(await text(page, "onb-continue"), "Pokračovat");
    await app.emit("dunra://ui-language", "en");
    assert.equal(await text(page, "onb-continue"), "Continue");
    await page.clock.runFor(799);
    assert.deepEqual(await activeStep(page), ["sLogin", "sLogin"]);
    await page.clock.runFor(1);
    assert.deepEqual(await activeStep(page), ["s1", "s1"]);
    await page.clock.runFor(10_000);
    assert.equal(app.callsOf("auth_poll").length, 3);  // stopped
    // Back, Continue, and the sign-in step's Continue stays enabled.
    await page.click("#s1 .secondary[data-go]");
    await page.click("#s0 .primary");
    await page.click("#onb-continue");
    assert.deepEqual(await activeStep(page), ["s1", "s1"]);
  });

  test("a sign-in that could not be stored says why in the step and stops polling", async () => {
    const why = "Do správce hesel se nepodařilo uložit: přihlášení. Správce hesel je zamčený.";
    const page = await open({ auth_request_magic_link: "sess-1",
                              auth_poll: { status: "not_stored", email: "jana@example.cz", error: why } });
    await page.click("#s0 .primary");
    await page.fill("#onb-email", "jana@example.cz");
    await page.click("#onb-magic");
    await settle(page);
    await page.clock.runFor(2000);
    await settle(page);
    assert.equal(await text(page, "onb-acc-status"), "Chyba: " + why);
    assert.equal(await page.isDisabled("#onb-continue"), true);
    await page.clock.runFor(10_000);
    assert.equal(app.callsOf("auth_poll").length, 1);
  });

  test("a second start while polling leaves one poller, polling the new session", async () => {
    const page = await open({ auth_google_start: "g-1", auth_request_magic_link: "m-1", auth_poll: { status: "pending" } });
    await page.click("#s0 .primary");
    await page.click("#onb-google");
    await settle(page);
    await page.clock.runFor(2000);
    await settle(page);
    await page.fill("#onb-email", "jana@example.cz");
    await page.click("#onb-magic");
    await settle(page);
    const before = app.callsOf("auth_poll").length;
    for (let i = 0; i < 3; i++) {
      await page.clock.runFor(2000);
      await settle(page);
    }
    assert.deepEqual(app.callsOf("auth_poll").slice(before).map((c) => c.args.sessionId), ["m-1", "m-1", "m-1"]);
  });

  test("a slow poll is never overlapped: ticks while it is unanswered ask nothing", async () => {
    const page = await open({ auth_google_start: "g-1", auth_poll: delay(5000, { status: "pending" }) });
    await page.click("#s0 .primary");
    await page.click("#onb-google");
    await settle(page);
    for (let i = 0; i < 10; i++) {
      await page.clock.runFor(2000);
      await settle(page);
    }
    // Each answer comes 5 s late: requests at 2 s, then at the first tick after each answer (7 s
    // -> 8 s, 13 s -> 14 s, 19 s -> 20 s), not at every tick.
    assert.equal(app.callsOf("auth_poll").length, 4);
    assert.equal(await text(page, "onb-acc-status"), "Čekám na přihlášení…");
  });

  test("150 polls end the polling with an empty status; failed polls count; a new click starts afresh", async () => {
    let n = 0;
    const page = await open({ auth_google_start: "g-2",
                              auth_poll: () => (++n % 2 ? reject("offline") : { status: "pending" }) });
    await page.click("#s0 .primary");
    await page.click("#onb-google");
    await settle(page);
    for (let i = 0; i < 151; i++) {
      await page.clock.fastForward(2000);
      await settle(page);
    }
    assert.equal(app.callsOf("auth_poll").length, 150);
    assert.equal(await text(page, "onb-acc-status"), "");
    assert.equal(await page.isDisabled("#onb-continue"), true);
    await page.clock.fastForward(10_000);
    assert.equal(app.callsOf("auth_poll").length, 150);
    await page.click("#onb-google");
    await settle(page);
    assert.equal(await text(page, "onb-acc-status"), "Čekám na přihlášení…");
    await page.clock.runFor(2000);
    await settle(page);
    assert.equal(app.callsOf("auth_poll").length, 151);
  });

  test("expired stops with an empty status; verified while back on the first step still moves on", async () => {
    let status = "expired";
    const page = await open({ auth_google_start: "g-3", auth_poll: () => ({ status, email: "" }) });
    await page.click("#s0 .primary");
    await signIn(page);
    assert.equal(await text(page, "onb-acc-status"), "");
    await page.clock.runFor(4000);
    assert.equal(app.callsOf("auth_poll").length, 1);

    status = "verified";
    await signIn(page);
    await page.click("#sLogin .secondary[data-go]");
    assert.deepEqual(await activeStep(page), ["s0", "s0"]);
    assert.equal(await text(page, "onb-acc-status"), "✓ Přihlášeno: ");
    await page.clock.runFor(800);
    assert.deepEqual(await activeStep(page), ["s1", "s1"]);
  });
});

describe("microphone", () => {
  // A stand-in for the web view's microphone: `allow` decides the answer.
  const fakeMicrophone = (page, allow) => page.evaluate((ok) => {
    window.micAsks = [];
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      window.micAsks.push(constraints);
      if (!ok) throw new DOMException("Permission denied", "NotAllowedError");
      window.stopped = 0;
      const stream = new AudioContext().createMediaStreamDestination().stream;
      for (const track of stream.getTracks()) track.stop = () => { window.stopped += 1; };
      return stream;
    };
  }, allow);

  test("a granted microphone drives the meter; Finish stops the stream", async () => {
    const page = await open({ auth_google_start: "g", auth_poll: { status: "verified", email: "a@b.c" } });
    await fakeMicrophone(page, true);
    await page.click("#s0 .primary");
    await signIn(page);
    await page.clock.runFor(800);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.micAsks), [{ audio: { echoCancellation: true, noiseSuppression: true } }]);
    assert.deepEqual(await page.evaluate(() => [el("mic-status").textContent, el("mic-status").className]),
                     ["Slyším tě.", "mic-status ok"]);
    const scale = () => page.evaluate(() => Number(/scale\(([\d.]+)\)/.exec(el("mic-circle").style.transform)[1]));
    await page.clock.runFor(500);
    assert.equal(await scale(), 1);  // silence
    // A loud input: every sample far from the middle.
    await page.evaluate(() => { analyser = { getByteTimeDomainData: (b) => b.fill(228) }; });
    await page.clock.runFor(1000);
    assert.ok(await scale() > 1.17, String(await scale()));
    const rings = await page.evaluate(() => [el("ring1").style.opacity, el("ring2").style.opacity].map(Number));
    assert.ok(rings.some((o) => o > 0));
    // Back and again: the stream is kept, not asked for twice.
    await page.click("#s1 .secondary[data-go]");
    await page.click("#s0 .primary");
    await page.click("#onb-continue");
    await settle(page);
    assert.equal(await page.evaluate(() => window.micAsks.length), 1);
    await page.click("#finish");
    await settle(page);
    assert.equal(await page.evaluate(() => window.stopped), 1);
  });

  test("a refused microphone shows the error and asks again next time; Finish still works", async () => {
    const page = await open({ auth_google_start: "g", auth_poll: { status: "verified", email: "a@b.c" } });
    await fakeMicrophone(page, false);
    await page.click("#s0 .primary");
    await signIn(page);
    await page.clock.runFor(800);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => [el("mic-status").textContent, el("mic-status").className]),
                     [await page.evaluate(() => DunraI18n.t("onb.mic_err")), "mic-status err"]);
    assert.doesNotMatch(await text(page, "mic-status"), /Windows|Mac/);
    await page.clock.runFor(500);
    assert.deepEqual(await page.evaluate(() => [el("ring1").style.opacity, el("ring2").style.opacity]), ["0", "0"]);
    await page.click("#s1 .secondary[data-go]");
    await page.click("#s0 .primary");
    await page.click("#onb-continue");
    await settle(page);
    assert.equal(await page.evaluate(() => window.micAsks.length), 2);
    await page.click("#finish");
    await settle(page);
    assert.equal(app.callsOf("save_config").length, 1);
    assert.equal(app.callsOf("close_onboarding").length, 1);
  });
});

describe("key capture and Finish", () => {
  const toKeyStep = async (page) => {
    await page.click("#s0 .primary");
    await signIn(page);
    await page.clock.runFor(800);
    await settle(page);
  };
  const replies = { auth_google_start: "g", auth_poll: { status: "verified", email: "a@b.c" } };

  test("Escape while capturing cancels the capture and keeps the key", async () => {
    const page = await open(replies);
    await toKeyStep(page);
    await page.click("#hotkey");
    await app.emit("dunra://hotkey-captured", "Escape");
    assert.deepEqual(await page.evaluate(() => [el("hotkey").textContent, el("hotkey").classList.contains("capturing"), capturing]),
                     ["F8", false, false]);
    await page.click("#finish");
    await settle(page);
    assert.equal(app.callsOf("save_config")[0].args.cfg.hotkey, "F8");
  });

  test("a captured key is shown and stored by Finish with onboarded; keys reach nothing meanwhile", async () => {
    const page = await open(replies);
    await toKeyStep(page);
    assert.equal(await text(page, "hotkey"), "F8");
    await app.emit("dunra://hotkey-captured", "F10");  // no capture running: ignored
    assert.equal(await text(page, "hotkey"), "F8");
    await page.click("#hotkey");
    assert.equal(app.callsOf("begin_hotkey_capture").length, 1);
    assert.deepEqual(await page.evaluate(() => [el("hotkey").textContent, el("hotkey").classList.contains("capturing")]),
                     ["Stiskni klávesu…", true]);
    const prevented = await page.evaluate(() => {
      const seen = [];
      document.body.addEventListener("keydown", () => seen.push("reached"));
      const down = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
      document.body.dispatchEvent(down);
      return [down.defaultPrevented, seen.length];
    });
    assert.deepEqual(prevented, [true, 0]);
    await app.emit("dunra://hotkey-captured", "");  // nothing captured: the capture goes on
    assert.equal(await page.evaluate(() => capturing), true);
    await app.emit("dunra://hotkey-captured", "Fn");
    assert.deepEqual(await page.evaluate(() => [el("hotkey").textContent, el("hotkey").classList.contains("capturing"), capturing]),
                     ["Fn", false, false]);
    await page.click("#finish");
    await settle(page);
    const saved = app.callsOf("save_config")[0].args.cfg;
    assert.deepEqual([saved.hotkey, saved.onboarded, saved.ui_language, saved.accent], ["Fn", true, "cs", "#D81E2B"]);
    assert.equal(app.callsOf("cancel_hotkey_capture").length, 0);
    assert.equal(app.callsOf("close_onboarding").length, 1);
    const order = app.calls.map((c) => c.command).filter((c) => ["save_config", "close_onboarding"].includes(c));
    assert.deepEqual(order, ["save_config", "close_onboarding"]);
  });

  test("Finish during a capture cancels it first and stores the previous key", async () => {
    const page = await open(replies);
    await toKeyStep(page);
    await page.click("#hotkey");
    await page.click("#finish");
    await settle(page);
    const order = app.calls.map((c) => c.command).filter((c) => ["cancel_hotkey_capture", "get_config", "save_config", "close_onboarding"].includes(c));
    assert.deepEqual(order.slice(-4), ["cancel_hotkey_capture", "get_config", "save_config", "close_onboarding"]);
    assert.equal(app.callsOf("save_config")[0].args.cfg.hotkey, "F8");
    assert.equal(await text(page, "hotkey"), "F8");
  });

  test("saves that fail are ignored: the window closes all the same; a failed capture start keeps the look", async () => {
    let reads = 0;
    const page = await open({ ...replies, begin_hotkey_capture: reject("no access"), save_config: reject("disk full"),
                              get_config: () => (++reads <= 2 ? { ...CONFIG } : reject("gone")) });
    await toKeyStep(page);
    await page.click("#hotkey");
    await settle(page);
    assert.equal(await page.evaluate(() => el("hotkey").classList.contains("capturing")), true);
    await page.click("#finish");
    await settle(page);
    assert.equal(app.callsOf("close_onboarding").length, 1);
    assert.equal(app.callsOf("save_config").length, 0);  // its get_config failed

    await app.closePages();
    const second = await open({ ...replies, save_config: reject("disk full"), close_onboarding: reject("no window") });
    await toKeyStep(second);
    await second.click("#finish");
    await settle(second);
    assert.equal(app.callsOf("save_config").length, 1);
    assert.equal(app.callsOf("close_onboarding").length, 1);
    assert.doesNotMatch(await second.evaluate(() => document.body.innerText), /disk full|no window|Chyba/);
  });
});
