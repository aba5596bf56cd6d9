import { after, before, test } from "node:test";
import { launch } from "./harness.mjs";
let app;
before(async () => { app = await launch(); });
after(() => app.close());
test("selects", async () => {
  for (const w of [760, 500]) for (const lang of ["cs", "en", "de", "fi"]) {
    const page = await app.open("settings.html", { viewport: { width: w, height: 600 },
      replies: { get_config: { ui_language: lang, language: lang }, list_input_devices: ["Built-in Audio Analog Stereo"] } });
    await new Promise((r) => setTimeout(r, 400));
    for (const tab of ["general", "transcription"]) {
      await page.click(`.navitem[data-tab=${tab}]`);
      const bad = await page.evaluate(() => {
        const ctx = document.createElement("canvas").getContext("2d");
        const out = [];
        for (const s of document.querySelectorAll(".tab-content.active select")) {
          const cs = getComputedStyle(s);
          ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
          const room = s.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
          for (const o of s.options) { const tw = ctx.measureText(o.textContent).width; if (tw > room) out.push(`${s.id}: "${o.textContent}" ${Math.round(tw)}>${Math.round(room)}`); }
        }
        return out;
      });
      if (bad.length) console.log("XX", w, lang, tab, bad.join(" | "));
    }
  }
});
