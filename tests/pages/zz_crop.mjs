// throwaway: node zz_crop.mjs out.png height a.png b.png ... (side by side, top `height` px)
import fs from "node:fs";
import { chromium } from "playwright-core";
const [out, height, ...files] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
const page = await browser.newPage({ viewport: { width: 2100, height: 300 } });
const imgs = files.map((f) => `<div style="height:${height}px;overflow:hidden"><img src="data:image/png;base64,${fs.readFileSync(f).toString("base64")}"></div>`).join("");
await page.setContent(`<body style="margin:0;background:#fff;display:flex;gap:4px">${imgs}</body>`);
await page.screenshot({ path: out, fullPage: true });
await browser.close();
