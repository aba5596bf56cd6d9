import { after, before, test } from "node:test";
import { launch } from "/work/wt/pg23/tests/pages/harness.mjs";
let app;
before(async () => { app = await launch(); });
after(() => app.close());
const OVERFLOW = `(() => {
  const bad = [];
  const main = document.querySelector('main');
  if (main.scrollWidth > main.clientWidth + 1) bad.push('main sideways ' + main.scrollWidth + '>' + main.clientWidth);
  const limit = main.getBoundingClientRect().right;
  for (const root of [document.querySelector('.tab-content.active'), document.querySelector('.actions'), document.querySelector('.side')]) {
    for (const e of [root, ...root.querySelectorAll('*')]) {
      if (!e.getClientRects().length) continue;
      const name = e.id || e.className || e.tagName;
      if (e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0) bad.push('clipped ' + name + ' ' + e.scrollWidth + '>' + e.clientWidth + ' ' + (e.textContent||'').slice(0,40));
      const r = e.getBoundingClientRect();
      if (!root.classList.contains('side') && r.right > limit + 0.5) bad.push('beyond ' + name);
    }
  }
  return bad;
})()`;
test("shoot", async () => {
  for (const [w, h] of [[760, 600], [500, 420]]) {
    for (const lang of ["cs", "en", "de", "fi"]) {
      const page = await app.open("settings.html", { viewport: { width: w, height: h },
        replies: { get_config: { ui_language: lang, accent: "#D81E2B", hotkey: "Ctrl+Alt+Shift+F12", language: lang }, list_input_devices: ["Built-in Audio Analog Stereo", "USB Mic"] } });
      await new Promise((r) => setTimeout(r, 500));
      for (const tab of ["general", "transcription", "privacy", "appearance", "account"]) {
        await page.click(`.navitem[data-tab=${tab}]`);
        await page.clock.runFor(400);
        await page.screenshot({ path: `/tmp/pg23-snaps/${tab}-${lang}-${w}.png` });
        const bad = await page.evaluate(OVERFLOW);
        if (bad.length) console.log("XX", w, lang, tab, JSON.stringify(bad));
      }
      await page.close?.();
    }
  }
});
