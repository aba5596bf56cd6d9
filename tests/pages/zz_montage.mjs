// throwaway: node zz_montage.mjs out.png a.png b.png c.png d.png (2 columns)
import fs from "node:fs";
import { chromium } from "playwright-core";
const [out, ...files] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
const page = await browser.newPage({ viewport: { width: 1600, height: 300 } });
const imgs = files.map((f) => `<img src="data:image/png;base64,${fs.readFileSync(f).toString("base64")}">`).join("");
await page.setContent(`<body style="margin:0;background:#fff;display:grid;grid-template-columns:repeat(2,max-content);gap:4px">${imgs}</body>`);
await page.screenshot({ path: out, fullPage: true });
await browser.close();
