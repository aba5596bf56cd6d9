// The translation module in headless Chromium: language choice, fallbacks, the document
// bindings and the start against a fake bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readTable, renderI18n } from "../../web/i18n/build.mjs";
import { launchBrowser } from "./i18n_browser.mjs";

// The real table, with two changes that only a crafted table can show: Finnish as written
// (its `home.in_` is empty) and an English table that lacks `home.ready`.
function craftedModule() {
  const { table, languages } = readTable();
  const crafted = structuredClone(table);
  crafted.fi.home.in_ = "";
  delete crafted.en.home.ready;
  return { source: renderI18n(crafted, languages), table };
}

const { source, table } = craftedModule();

const PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<span id="ready" data-t="home.ready">Připraveno k diktování</span>
<span id="in" data-t="home.in_">v</span>
<span id="nothing" data-t="home.nothing">x</span>
<span id="proto" data-t="home.constructor">x</span>
<span id="group" data-t="home" data-t-attr="title:home">unchanged</span>
<span id="tip" data-t="onb.hk_tip" data-t-html="1"></span>
<span id="tip-true" data-t="onb.hk_tip" data-t-html="true"></span>
<input id="field" data-t-attr=" placeholder: dict.ph_from , title:js.edit_copy">
<input id="pieces" data-t-attr="nocolon,,:js.copied, aria-label :home.search: extra ,title: ">
<span id="card" data-t="nav.settings">Nastavení</span>
</body></html>`;

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A fresh page for each case; `bridge` is the source of a fake `window.dunra`, or none.
async function openPage(bridge) {
  await page?.close();
  page = await browser.newPage();
  await page.setContent(PAGE);
  if (bridge) await page.addScriptTag({ content: bridge });
  await page.addScriptTag({ content: source });
  return page;
}

const state = () => page.evaluate(() => ({
  lang: DunraI18n.lang,
  htmlLang: document.documentElement.lang,
  ready: document.getElementById("ready").textContent,
}));

test("the module offers the 25 languages with their native names", async () => {
  await openPage();
  const { available, names, lang } = await page.evaluate(() => ({
    available: DunraI18n.available, names: DunraI18n.names, lang: DunraI18n.lang }));
  assert.equal(lang, "cs");
  assert.equal(available.length, 25);
  assert.deepEqual(available.slice(0, 3), ["cs", "en", "de"]);
  assert.equal(names.no, "Norsk");
  assert.equal(names.zh, "简体中文");
});

test("codes that are not exactly one of the 25 choose Czech", async () => {
  await openPage();
  for (const code of ["CS", "en-US", "xx", "", "EN", null]) {
    await page.evaluate(() => DunraI18n.setLang("en"));
    await page.evaluate((c) => DunraI18n.setLang(c), code);
    assert.deepEqual(await state(), { lang: "cs", htmlLang: "cs", ready: table.cs.home.ready }, String(code));
  }
});

test("a text falls back to Czech, then to the key itself", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("en"));
  const texts = await page.evaluate(() => ({
    ready: DunraI18n.t("home.ready"),
    copied: DunraI18n.t("js.copied"),
    nothing: DunraI18n.t("home.nothing"),
    proto: DunraI18n.t("home.constructor"),
    nothingShown: document.getElementById("nothing").textContent,
    protoShown: document.getElementById("proto").textContent,
    readyShown: document.getElementById("ready").textContent,
  }));
  assert.deepEqual(texts, {
    ready: table.cs.home.ready,
    copied: "Copied",
    nothing: "home.nothing",
    proto: "home.constructor",
    nothingShown: "home.nothing",
    protoShown: "home.constructor",
    readyShown: table.cs.home.ready,
  });
});

test("an empty text stays empty instead of falling back", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("fi"));
  assert.deepEqual(await page.evaluate(() => [DunraI18n.t("home.in_"), document.getElementById("in").textContent]),
    ["", ""]);
});

test("a key naming a group is never applied", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("en"));
  const group = await page.evaluate(() => {
    const element = document.getElementById("group");
    return { text: element.textContent, title: element.getAttribute("title"), t: DunraI18n.t("home") };
  });
  assert.deepEqual(group, { text: "unchanged", title: null, t: "home" });
});

test("markup is set only for data-t-html \"1\"", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("en"));
  const tips = await page.evaluate(() => ({
    html: document.getElementById("tip").innerHTML,
    plain: document.getElementById("tip-true").textContent,
    plainBold: document.querySelector("#tip-true b"),
  }));
  assert.deepEqual(tips, { html: table.en.onb.hk_tip, plain: table.en.onb.hk_tip, plainBold: null });
});

test("data-t-attr lists take blanks, skip broken pieces and ignore extra halves", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("en"));
  const attributes = await page.evaluate(() => {
    const read = (id) => Object.fromEntries([...document.getElementById(id).attributes]
      .filter((a) => a.name !== "id" && a.name !== "data-t-attr").map((a) => [a.name, a.value]));
    return { field: read("field"), pieces: read("pieces") };
  });
  assert.deepEqual(attributes, {
    field: { placeholder: table.en.dict.ph_from, title: table.en.js.edit_copy },
    pieces: { "aria-label": table.en.home.search },
  });
});

test("Norwegian sets lang \"no\" and formats with nb-NO", async () => {
  await openPage();
  await page.evaluate(() => DunraI18n.setLang("no"));
  const shown = await page.evaluate(() => {
    const locale = DunraI18n.t("js.locale");
    return {
      lang: document.documentElement.lang,
      locale,
      month: new Date(2024, 0, 15).toLocaleDateString(locale, { month: "long" }),
    };
  });
  assert.deepEqual(shown, { lang: "no", locale: "nb-NO", month: "januar" });
});

test("an element whose key was removed keeps its text at the next language change", async () => {
  await openPage();
  await page.evaluate(() => {
    const card = document.getElementById("card");
    card.removeAttribute("data-t");
    card.textContent = "jana@example.com";
    DunraI18n.setLang("en");
  });
  assert.equal(await page.evaluate(() => document.getElementById("card").textContent), "jana@example.com");
});

// Fake bridges: the source of each runs before the page's scripts.
const REJECTING = `window.dunra = { invoke: () => Promise.reject("settings unreadable") };`;
const THROWING = `window.dunra = { invoke() { throw new Error("no bridge"); } };`;
const replying = (reply) => `window.dunra = { invoke: async (command) =>
  command === "get_config" ? ${JSON.stringify(reply)} : Promise.reject("Command " + command + " not found") };`;

test("init applies the stored language, or Czech when it cannot be read", async () => {
  const cases = [
    ["no bridge", undefined, "cs"],
    ["get_config rejects", REJECTING, "cs"],
    ["invoke throws", THROWING, "cs"],
    ["no ui_language", replying({ hotkey: "F9" }), "cs"],
    ["not one of the codes", replying({ ui_language: "EN" }), "cs"],
    ["reply is null", replying(null), "cs"],
    ["stored language", replying({ ui_language: "en" }), "en"],
  ];
  for (const [name, bridge, expected] of cases) {
    await openPage(bridge);
    await page.evaluate(() => DunraI18n.setLang("de"));
    const resolved = await page.evaluate(() => DunraI18n.init());
    const { lang, htmlLang } = await state();
    assert.deepEqual({ resolved, lang, htmlLang }, { resolved: expected, lang: expected, htmlLang: expected }, name);
  }
});

// get_config answers only when the test says so, to order init against setLang.
const HELD = `window.dunra = { invoke: () => new Promise((resolve) => { window.answerConfig = resolve; }) };`;

test("whichever of init and setLang applies last wins", async () => {
  await openPage(HELD);
  await page.evaluate(() => { window.started = DunraI18n.init(); DunraI18n.setLang("de"); });
  await page.evaluate(() => { window.answerConfig({ ui_language: "en" }); return window.started; });
  assert.deepEqual(await state(), { lang: "en", htmlLang: "en", ready: table.cs.home.ready });

  await openPage(HELD);
  await page.evaluate(() => { window.started = DunraI18n.init(); });
  await page.evaluate(() => { window.answerConfig({ ui_language: "en" }); return window.started; });
  await page.evaluate(() => DunraI18n.setLang("de"));
  assert.deepEqual(await state(), { lang: "de", htmlLang: "de", ready: table.de.home.ready });
});
