// Writes the front-end folder that the program embeds: the pages of web/pages with the shared
// partials inlined, the translation module, and the vendored assets of web/assets. The folder
// must hold exactly the files of web/inventory.txt. Needs no network.
//   node web/build.mjs OUT_DIR
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error("usage: node web/build.mjs OUT_DIR");
  process.exit(2);
}

function fail(message) {
  console.error(`web/build.mjs: ${message}`);
  process.exit(1);
}

function filesUnder(dir, prefix = "") {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const rel = prefix + "/" + entry.name;
    return entry.isDirectory() ? filesUnder(path.join(dir, entry.name), rel) : [rel];
  });
}

// A line "@include NAME" becomes the partial web/partials/NAME, without its last newline.
function render(page) {
  const source = fs.readFileSync(path.join(web, "pages", page), "utf8");
  return source.replace(/^[ \t]*@include[ \t]+(\S+)[ \t]*$/gm, (_, name) => {
    const partial = path.join(web, "partials", name);
    if (path.dirname(partial) !== path.join(web, "partials") || !fs.existsSync(partial)) {
      fail(`${page}: no partial ${name}`);
    }
    return fs.readFileSync(partial, "utf8").replace(/\n$/, "");
  });
}

// Each page loads only the program's own files and talks to the program only through the bridge.
// Of inline scripts only the page's own run (named by their digests), so markup that reaches a
// page runs nothing; a script, a font, an image or a connection from anywhere else is refused.
// Styles stay inline (the icons' mask images are style attributes). frame-ancestors works only
// as a header, which WebKit does not take from our scheme's responses; no other origin is ever
// loaded in a view to frame a page.
function withPolicy(page, html) {
  const digests = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)]
    .map(([, code]) => `'sha256-${crypto.createHash("sha256").update(code, "utf8").digest("base64")}'`);
  const policy = [
    "default-src 'none'",
    ["script-src 'self'", ...digests].join(" "),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data:",
    "font-src 'self'",
    "connect-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
  ].join("; ");
  // Before every script: a policy applies only to what follows it.
  const charset = '<meta charset="utf-8">';
  if (!html.includes(charset)) fail(`${page}: no ${charset} to put the content policy after`);
  return html.replace(charset, `${charset}<meta http-equiv="Content-Security-Policy" content="${policy}">`);
}

// Pages load without the translations: the module's surface, Czech only.
const I18N_STUB = `// Stand-in until the translations are built: Czech only.
window.DunraI18n = {
  lang: "cs",
  available: ["cs"],
  names: { cs: "Čeština" },
  init() { return Promise.resolve(this.lang); },
  t(key) { return key; },
  setLang() { this.lang = "cs"; document.documentElement.lang = "cs"; },
};
`;

const built = new Map();  // key -> bytes
for (const page of fs.readdirSync(path.join(web, "pages"))) built.set("/" + page, Buffer.from(withPolicy(page, render(page))));
for (const key of filesUnder(path.join(web, "assets"))) built.set(key, fs.readFileSync(path.join(web, "assets", key)));

fs.mkdirSync(out, { recursive: true });
const translations = path.join(web, "i18n", "build.mjs");
if (fs.existsSync(translations)) {
  const scratch = path.join(out, ".i18n.js.new");
  const run = spawnSync(process.execPath, [translations, scratch], { stdio: "inherit" });
  if (run.status !== 0) fail("the translation module did not build");
  built.set("/i18n.js", fs.readFileSync(scratch));
  fs.rmSync(scratch);
} else {
  built.set("/i18n.js", Buffer.from(I18N_STUB));
}

const inventory = fs.readFileSync(path.join(web, "inventory.txt"), "utf8")
  .split("\n").map((line) => line.trim()).filter((line) => line.startsWith("/"));
const missing = inventory.filter((key) => !built.has(key));
const extra = [...built.keys()].filter((key) => !inventory.includes(key));
if (missing.length || extra.length) {
  fail(`the front end does not match web/inventory.txt:` +
       missing.map((k) => `\n  missing ${k}`).join("") + extra.map((k) => `\n  not listed ${k}`).join(""));
}

// Unchanged files keep their time, so only what changed is compressed again.
for (const [key, bytes] of built) {
  const file = path.join(out, key);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (!fs.existsSync(file) || !fs.readFileSync(file).equals(bytes)) fs.writeFileSync(file, bytes);
}
for (const key of filesUnder(out)) {
  if (!built.has(key) && key !== "/.built") fs.rmSync(path.join(out, key));
}
fs.writeFileSync(path.join(out, ".built"), "");
