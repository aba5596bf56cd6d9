// Lint of the interface texts in web/i18n: node --test tests/pages/i18n_lint.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { readTable } from "../../web/i18n/build.mjs";
import {
  BOLD_KEYS, EMPTY_TEXTS, FIXED_TEXTS, KEYS, LANGUAGES, LANGUAGE_TEXTS, OPTIONAL_BOLD_KEYS,
  PLAIN_MARKUP_KEYS, PLATFORM_NEUTRAL_KEYS, PRODUCT_NAME, WEB_SITE,
} from "./i18n_expected.mjs";

const { table, languages: languageList } = readTable();
const untranslated = JSON.parse(readFileSync(new URL("../../web/i18n/untranslated.json", import.meta.url), "utf8"));
const codes = LANGUAGES.map(([code]) => code);
const translated = codes.filter((code) => !untranslated.includes(code));

const keyList = Object.entries(KEYS).flatMap(([group, names]) => names.map((name) => `${group}.${name}`));
const textOf = (code, key) => {
  const [group, name] = key.split(".");
  return table[code][group][name];
};
// Every text of every language, as [code, key, text].
const allTexts = codes.flatMap((code) => keyList.map((key) => [code, key, textOf(code, key)]));

const BOLD_PART = /<b>[^<>]+<\/b>/g;

test("the 25 languages stand in order with their native names", () => {
  assert.deepEqual(languageList, LANGUAGES.map(([code, name]) => [code, name]));
});

test("the untranslated list names only languages other than Czech and English", (t) => {
  for (const code of untranslated) assert.ok(codes.includes(code), `unknown language ${code}`);
  assert.ok(!untranslated.includes("cs") && !untranslated.includes("en"));
  assert.equal(new Set(untranslated).size, untranslated.length);
  t.diagnostic(`untranslated: ${untranslated.join(", ") || "none"}`);
});

test("every language has the 320 keys in the 12 groups, in order", () => {
  assert.equal(keyList.length, 320);
  for (const code of codes) {
    assert.deepEqual(Object.keys(table[code]), Object.keys(KEYS), `${code}: groups`);
    for (const [group, names] of Object.entries(KEYS)) {
      assert.deepEqual(Object.keys(table[code][group]), names, `${code}: keys of ${group}`);
    }
  }
});

test("texts are single-line, free of placeholders, and empty only where allowed", () => {
  const allowedEmpty = new Set(
    translated.flatMap((code) => (EMPTY_TEXTS[code] ?? []).map((key) => `${code} ${key}`)));
  for (const [code, key, text] of allTexts) {
    const where = `${code} ${key}`;
    assert.equal(typeof text, "string", where);
    assert.doesNotMatch(text, /[\r\n\u2028\u2029]/, `${where}: line break`);
    assert.doesNotMatch(text, /\{[^}]*\}|\$\{|\$\d|%[sd]|%\(|\[\[/, `${where}: placeholder`);
    assert.equal(text === "", allowedEmpty.has(where), `${where}: ${text === "" ? "empty" : "must be empty"}`);
  }
});

test("markup is only <b>…</b>, only in the markup keys, one bold part in each main markup key", () => {
  const mayBold = new Set([...BOLD_KEYS, ...OPTIONAL_BOLD_KEYS]);
  const asMarkup = new Set([...BOLD_KEYS, ...PLAIN_MARKUP_KEYS]);
  for (const [code, key, text] of allTexts) {
    const where = `${code} ${key}`;
    const bold = text.match(BOLD_PART) ?? [];
    const rest = text.replace(BOLD_PART, "");
    assert.doesNotMatch(rest, /[<>]/, `${where}: markup other than one <b>…</b> part`);
    if (!mayBold.has(key)) assert.equal(bold.length, 0, `${where}: bold outside the markup keys`);
    if (BOLD_KEYS.includes(key)) assert.equal(bold.length, 1, `${where}: one bold part`);
    // Set as markup, an ampersand shows unchanged only when it stands alone.
    if (asMarkup.has(key)) assert.doesNotMatch(text, /&(?!\s)|(?<!\s)&/, `${where}: ampersand`);
  }
});

test("each language carries its locale tag", () => {
  for (const [code, , locale] of LANGUAGES) assert.equal(textOf(code, "js.locale"), locale, code);
});

test("the language step's title is bilingual", () => {
  for (const code of translated) {
    const title = textOf(code, "onb.lang_title");
    if (code === "en") assert.equal(title, "Your language · Tvůj jazyk");
    else assert.match(title, /^(?!Your language ·).+ · Your language$/, code);
  }
});

test("the updater notice ends with the web site's address", () => {
  for (const code of codes) {
    assert.ok(textOf(code, "settings.update_unavailable").endsWith(WEB_SITE), code);
  }
});

test("texts fixed for particular languages", () => {
  for (const code of translated) {
    const expected = { "update.subtitle_prefix": PRODUCT_NAME, ...LANGUAGE_TEXTS[code] };
    for (const [key, text] of Object.entries(expected)) assert.equal(textOf(code, key), text, `${code} ${key}`);
  }
});

test("Czech and English texts given word for word", () => {
  for (const [code, texts] of Object.entries(FIXED_TEXTS)) {
    for (const [key, text] of Object.entries(texts)) assert.equal(textOf(code, key), text, `${code} ${key}`);
  }
});

test("no text sends the user to another system's settings", () => {
  for (const code of codes) {
    for (const key of PLATFORM_NEUTRAL_KEYS) {
      assert.doesNotMatch(textOf(code, key), /\b(windows|mac|macos)\b/i, `${code} ${key}`);
    }
  }
});

test("a quotation opened with „ closes with the language's own mark, not a straight quote", () => {
  const fixed = (code, key) => FIXED_TEXTS[code]?.[key] !== undefined;  // given word for word
  const mixed = allTexts.filter(([code, key, text]) => /„[^"“”]*"/.test(text) && !fixed(code, key));
  assert.deepEqual(mixed.map(([code, key, text]) => `${code} ${key}: ${text}`), []);
});

test("the privacy levels carry their names in the language, not the English ones", () => {
  const levels = { "settings.privacy_balanced": "Balanced", "settings.privacy_minimal": "Minimal", "settings.privacy_strict": "Strict" };
  // Where the English word is the language's own word as well, the name may stay.
  const sameWord = { Minimal: ["da", "de", "fr", "id", "no", "sv", "tr"], Strict: ["fr", "ro"] };
  const english = [];
  for (const code of translated.filter((c) => c !== "en" && !FIXED_TEXTS[c])) {
    for (const [key, name] of Object.entries(levels)) {
      if (textOf(code, key).startsWith(name + " ") && !sameWord[name]?.includes(code)) english.push(`${code} ${key}`);
    }
  }
  assert.deepEqual(english, []);
});

// The tip names a phrase that starts a translation: the phrases the core listens for.
test("the translation tip names a phrase that works, in every language", () => {
  const source = readFileSync(new URL("../../src/pipeline/translation.cpp", import.meta.url), "utf8");
  const phrases = [...source.matchAll(/"([^"]+)"sv/g)].map((m) => m[1]);
  const faults = [];
  for (const code of codes) {
    const bold = textOf(code, "home.tip_translate").match(/<b>([^<>]+)<\/b>/)[1];
    const said = bold.replace(/^[\s"'„“”«»「」‚‘’]+|[\s"'„“”«»「」‚‘’]+$/g, "").toLowerCase();
    if (!phrases.some((p) => said === p || said.startsWith(p + " "))) faults.push(`${code}: ${bold}`);
  }
  assert.deepEqual(faults, []);
});
