// What the four pages share: the accent and its contrast flip, esc, the toasts, the start with
// and without the bridge, and the rule that no page stores anything or goes to the network.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { delay, launch, reject } from "./harness.mjs";

const PAGES = ["menu.html", "settings.html", "onboarding.html", "overlay.html"];
let app;
before(async () => { app = await launch(); });
afterEach(async () => {
  try { app.check(); } finally { await app.closePages(); }
});
after(() => app.close());

const rootProperty = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const inlineProperties = (page) => page.evaluate(() => {
  const s = document.documentElement.style;
  return Object.fromEntries(["--accent", "--on-accent", "--on-accent-bg", "--on-accent-bd"]
    .map((n) => [n, s.getPropertyValue(n) || null]));
});

describe("applyAccent", () => {
  const DARK = { menu: "#1A0E0E", settings: "#1A0E0E", onboarding: "#1A0E0E", overlay: "#1a0506" };
  const W = "#ffffff";
  // colour -> the --on-accent each page gets; "keep" leaves the previous value in place.
  const table = [
    ["#D81E2B", { menu: W, settings: W, onboarding: W, overlay: W }],
    ["#FFD400", { menu: "dark", settings: "dark", onboarding: "dark", overlay: "dark" }],
    ["#A0A0A0", { menu: "dark", settings: "dark", onboarding: W, overlay: W }],
    ["#B4B4B4", { menu: "dark", settings: "dark", onboarding: W, overlay: "dark" }],
    ["#FFFFFF", { menu: "dark", settings: "dark", onboarding: "dark", overlay: "dark" }],
    ["#000000", { menu: W, settings: W, onboarding: W, overlay: W }],
    ["#fd0", { menu: "keep", settings: "keep", onboarding: "dark", overlay: "dark" }],
    ["#zzzzzz", { menu: W, settings: W, onboarding: W, overlay: W }],
    ["#ffd40080", { menu: "dark", settings: "dark", onboarding: "dark", overlay: "dark" }],
    // the ten presets of the appearance tab are all dark enough for white marks
    ...["#D81E2B", "#E8590C", "#F08C00", "#2563EB", "#0EA5E9", "#0D9488", "#16A34A", "#7C3AED", "#DB2777", "#475569"]
      .map((c) => [c, { menu: W, settings: W, onboarding: W, overlay: W }]),
  ];

  for (const file of PAGES) {
    const variant = file.replace(".html", "");
    test(`${variant}: the flip follows the page's rule`, async () => {
      const page = await app.open(file, { replies: { get_config: reject("nic") } });
      // A previous light value, so that "keep" is told apart from a reset to white.
      const previous = await page.evaluate(() => { applyAccent("#FFFFFF"); return document.documentElement.style.getPropertyValue("--on-accent"); });
      assert.equal(previous, DARK[variant]);
      for (const [colour, expected] of table) {
        await page.evaluate(() => applyAccent("#FFFFFF"));
        const got = await page.evaluate((c) => { applyAccent(c); return document.documentElement.style.getPropertyValue("--on-accent"); }, colour);
        const want = expected[variant] === "dark" ? DARK[variant] : expected[variant] === "keep" ? DARK[variant] : expected[variant];
        assert.equal(got, want, `${colour} on ${variant}`);
        assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--accent")), colour);
      }
      // Nothing to apply changes nothing.
      await page.evaluate(() => applyAccent("#FFD400"));
      const before = await inlineProperties(page);
      await page.evaluate(() => { applyAccent(""); applyAccent(undefined); applyAccent(null); });
      assert.deepEqual(await inlineProperties(page), before);
    });
  }

  test("menu: the translucent tones follow the flip, other pages have none", async () => {
    const menu = await app.open("menu.html");
    const settings = await app.open("settings.html");
    for (const [colour, bg, bd] of [["#FFD400", "rgba(0,0,0,0.10)", "rgba(0,0,0,0.22)"],
                                    ["#D81E2B", "rgba(255,255,255,0.16)", "rgba(255,255,255,0.30)"]]) {
      await menu.evaluate((c) => applyAccent(c), colour);
      const props = await inlineProperties(menu);
      assert.equal(props["--on-accent-bg"], bg);
      assert.equal(props["--on-accent-bd"], bd);
      await settings.evaluate((c) => applyAccent(c), colour);
      assert.equal((await inlineProperties(settings))["--on-accent-bg"], null);
    }
  });

  test("_lum is WCAG's relative luminance; anything unreadable is 0", async () => {
    const page = await app.open("overlay.html");
    const lum = (c) => page.evaluate((x) => _lum(x), c);
    assert.equal(await lum("#000000"), 0);
    assert.ok(Math.abs((await lum("#FFFFFF")) - 1) < 1e-9);
    assert.equal(await lum("#fd0"), await lum("#FFDD00"));
    assert.ok(Math.abs((await lum("#B4B4B4")) - 0.4564) < 1e-3);
    for (const bad of ["", "#", "#12", "#zzz", "#12345", "purple"]) assert.equal(await lum(bad), 0, bad);
  });
});

describe("the accent at start and after a save", () => {
  test("menu and overlay take the stored accent, then every saved one; an empty one changes nothing; settings keeps its own", async () => {
    const replies = { get_config: { accent: "#FFD400", ui_language: "cs" } };
    const menu = await app.open("menu.html", { replies });
    const overlay = await app.open("overlay.html", { replies });
    const onboarding = await app.open("onboarding.html", { replies });
    const settings = await app.open("settings.html", { replies });
    await settings.waitForFunction(() => typeof loadSucceeded !== "undefined" && loadSucceeded, null, { polling: 20 });
    for (const page of [menu, overlay, onboarding, settings]) assert.equal(await rootProperty(page, "--accent"), "#FFD400", page.file);
    await app.emit("dunra://config", "#2563EB");
    await app.emit("dunra://config", "");
    assert.equal(await rootProperty(menu, "--accent"), "#2563EB");
    assert.equal(await rootProperty(overlay, "--accent"), "#2563EB");
    assert.equal(await rootProperty(onboarding, "--accent"), "#FFD400");  // no listener
    assert.equal(await rootProperty(settings, "--accent"), "#FFD400");    // its own load sets it
  });

  test("a failed or late first get_config keeps the style sheet's accent without a message", async () => {
    const failed = await app.open("menu.html", { replies: { get_config: reject("config unreadable") } });
    assert.equal(await rootProperty(failed, "--accent"), "#E11D2A");
    assert.equal(await rootProperty(failed, "--on-accent"), "#ffffff");
    assert.doesNotMatch(await failed.evaluate(() => document.body.innerText), /config unreadable|Chyba/);

    const late = await app.open("overlay.html", { replies: { get_config: delay(500, { accent: "#FFD400" }) } });
    await late.clock.runFor(499);
    assert.equal(await rootProperty(late, "--accent"), "#E11D2A");
    await late.clock.runFor(1);
    assert.equal(await rootProperty(late, "--accent"), "#FFD400");
    assert.equal(await rootProperty(late, "--on-accent"), "#1a0506");
  });
});

test("esc turns every markup character into a reference", async () => {
  const page = await app.open("menu.html");
  const cases = [
    ["<b>tučně</b>", "&lt;b&gt;tučně&lt;/b&gt;"],
    ['a & b "c" \'d\'', "a &amp; b &quot;c&quot; &#39;d&#39;"],
    ["&amp;", "&amp;amp;"],
    ["", ""],
    [42, "42"],
  ];
  for (const [text, markup] of cases) assert.equal(await page.evaluate((t) => esc(t), text), markup);
  // As element content and inside a quoted attribute, the text comes back unchanged.
  const hostile = `"><img src=x onerror=alert(1)> & '<b>'`;
  const round = await page.evaluate((t) => {
    const box = document.createElement("div");
    box.innerHTML = `<span title="${esc(t)}" data-x='${esc(t)}'>${esc(t)}</span>`;
    const span = box.firstChild;
    return { count: box.childNodes.length, tags: box.querySelectorAll("*").length,
             text: span.textContent, title: span.title, x: span.dataset.x };
  }, hostile);
  assert.deepEqual(round, { count: 1, tags: 1, text: hostile, title: hostile, x: hostile });
});

describe("toasts", () => {
  test("toast shows plain text for 1900 ms or the given time; a newer one gets its whole time", async () => {
    const page = await app.open("menu.html");
    const state = () => page.evaluate(() => ({ shown: el("toast").classList.contains("show"), text: el("toast").textContent,
                                                 tags: el("toast").children.length }));
    await page.evaluate(() => toast("<b>Uloženo</b>"));
    assert.deepEqual(await state(), { shown: true, text: "<b>Uloženo</b>", tags: 0 });
    await page.clock.runFor(1899);
    assert.equal((await state()).shown, true);
    await page.clock.runFor(1);
    assert.equal((await state()).shown, false);

    await page.evaluate(() => toast("krátce", 300));
    await page.clock.runFor(200);
    await page.evaluate(() => toast("znovu", 300));
    await page.clock.runFor(200);
    assert.deepEqual(await state(), { shown: true, text: "znovu", tags: 0 });
    await page.clock.runFor(100);
    assert.equal((await state()).shown, false);
  });

  test("showToast writes the status line beside Save and empties it after 2200 ms", async () => {
    const page = await app.open("settings.html");
    const line = () => page.evaluate(() => el("ok").textContent);
    await page.evaluate(() => showToast("Uloženo & hotovo"));
    assert.equal(await line(), "Uloženo & hotovo");
    await page.clock.runFor(2199);
    assert.equal(await line(), "Uloženo & hotovo");
    await page.clock.runFor(1);
    assert.equal(await line(), "");
  });

  test("failures read as the pages show them, with a Czech prefix", async () => {
    const page = await app.open("settings.html");
    assert.deepEqual(await page.evaluate(() => [failureText("disk full"), warningText("no mic"), failureText(new Error("x"))]),
                     ["Chyba: disk full", "⚠ no mic", "Chyba: x"]);
  });
});

describe("every page", () => {
  for (const file of PAGES) {
    test(`${file}: starts with the bridge, stores nothing and requests nothing from outside`, async () => {
      const page = await app.open(file, { replies: { get_config: { accent: "#D81E2B", ui_language: "cs" } } });
      assert.equal(await page.title(), "Dunra");
      assert.equal(await page.evaluate(() => document.documentElement.lang), "cs");
      assert.equal(await page.evaluate(() => document.characterSet), "UTF-8");
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), "dark");
      await page.clock.runFor(60_000);
      // The brand mark follows the accent.
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".brand-mark rect")).fill),
                   "rgb(216, 30, 43)");
      // i18n.js only where the translations are used.
      const scripts = await page.evaluate(() => [...document.scripts].map((s) => s.getAttribute("src")).filter(Boolean));
      assert.deepEqual(scripts, file === "overlay.html" ? [] : ["i18n.js"]);
    });

    test(`${file}: outside the application it shows its markup and calls nothing`, async () => {
      const page = await app.open(file, { bridge: false });
      await page.clock.runFor(60_000);
      assert.equal(await page.evaluate(() => typeof window.dunra), "undefined");
      assert.equal(await rootProperty(page, "--accent"), "#E11D2A");
      assert.equal(await page.evaluate(() => document.documentElement.lang), "cs");
      assert.ok(await page.evaluate(() => document.querySelector(".brand-mark") !== null));
      assert.equal(app.calls.length, 0);
    });
  }

  // Markup that reaches a page (a hostile transcript, say) must run nothing and reach nowhere.
  for (const file of PAGES) {
    test(`${file}: its content policy refuses scripts, images and connections from elsewhere and markup's own script`, async () => {
      const page = await app.open(file);
      await page.evaluate(() => {
        window.seen = { violations: [], loads: {} };
        document.addEventListener("securitypolicyviolation", (e) => seen.violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
        const load = (name, element) => {
          element.onload = () => { seen.loads[name] = "loaded"; };
          element.onerror = () => { seen.loads[name] = "refused"; };
          document.body.append(element);
        };
        load("script", Object.assign(document.createElement("script"), { src: "https://elsewhere.test/x.js" }));
        load("image", Object.assign(new Image(), { src: "https://elsewhere.test/x.png" }));
        fetch("https://elsewhere.test/data").then(() => { seen.loads.fetch = "fetched"; }, () => { seen.loads.fetch = "refused"; });
        const markup = document.createElement("div");
        markup.innerHTML = '<img src="data:," onerror="window.markupRan = true">';
        document.body.append(markup);
        document.body.append(Object.assign(document.createElement("script"), { textContent: "window.inlineRan = true" }));
      });
      await page.waitForTimeout(300);  // the refusals are reported asynchronously
      const seen = await page.evaluate(() => ({ ...seen, ran: [window.markupRan ?? null, window.inlineRan ?? null] }));
      assert.deepEqual(seen.loads, { script: "refused", image: "refused", fetch: "refused" });
      assert.deepEqual(seen.ran, [null, null]);
      assert.deepEqual(seen.violations.sort(), [
        "connect-src https://elsewhere.test/data",
        "img-src https://elsewhere.test/x.png",
        "script-src-attr inline",
        "script-src-elem https://elsewhere.test/x.js",
        "script-src-elem inline",
      ]);
      // The test's own fetch passes the harness's trap; nothing reached the network.
      const problems = app.problems.splice(0);
      assert.deepEqual(problems, [`${file}: fetch https://elsewhere.test/data`]);
    });
  }

  test("the harness catches storage, the page's own requests and script errors", async () => {
    const page = await app.open("menu.html");
    await page.evaluate(() => {
      localStorage.setItem("k", "v");
      document.cookie = "a=b";
      fetch("https://dunra.test/i18n.js").catch(() => {});
      const img = new Image();
      img.src = "icons/ui/no-such-icon.svg";
      document.body.append(img);
      // A listener's exception is reported, not thrown to the dispatcher.
      document.body.addEventListener("boom", () => { throw new Error("late boom"); });
      document.body.dispatchEvent(new Event("boom"));
    });
    await page.clock.runFor(20);
    await page.waitForTimeout(300);  // the image request is routed asynchronously
    const problems = app.problems.splice(0);
    for (const what of ["localStorage.setItem", "document.cookie", "fetch https://dunra.test/i18n.js",
                        "no asset /icons/ui/no-such-icon.svg", "script error late boom"]) {
      assert.ok(problems.some((p) => p.includes(what)), `${what} in ${problems.join(" | ")}`);
    }
  });

  test("a command outside the contract is refused as the core refuses it, wrong arguments are reported", async () => {
    const page = await app.open("menu.html");
    assert.equal(await page.evaluate(() => invoke("no_such_command").catch((e) => e)), "Command no_such_command not found");
    await page.evaluate(() => invoke("delete_history", { ident: "h1" }));
    const problems = app.problems.splice(0);
    assert.equal(problems.length, 1);
    assert.match(problems[0], /delete_history called with arguments \["ident"\]/);
  });
});
