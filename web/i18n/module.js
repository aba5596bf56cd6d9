// The translation module of the main, settings and onboarding pages. build.mjs wraps this source
// in a function scope after the text table `T` (language, group, key, text) and `LANGUAGES`
// ([code, native name] in menu order), so that only `DunraI18n` is global.

const FALLBACK = "cs";
const available = LANGUAGES.map(([code]) => code);
const names = Object.fromEntries(LANGUAGES);

function pickLang(code) {
  return available.includes(code) ? code : FALLBACK;
}

// Own members only, so that a key such as "home.constructor" finds nothing.
function deepGet(table, key) {
  let value = table;
  for (const name of String(key).split(".")) {
    if (value === null || typeof value !== "object" || !Object.prototype.hasOwnProperty.call(value, name)) {
      return undefined;
    }
    value = value[name];
  }
  return value;
}

// The text in the chosen language, else in Czech, else the key itself. A key naming a whole
// group gives that group, which the callers never put into the page.
function translate(lang, key) {
  const found = deepGet(T[pickLang(lang)], key);
  if (found !== undefined) return found;
  const czech = deepGet(T[FALLBACK], key);
  return czech !== undefined ? czech : key;
}

// Bindings are read afresh each time: pages add and drop keys on their elements as they go.
function applyDom(lang) {
  for (const element of document.querySelectorAll("[data-t]")) {
    const text = translate(lang, element.getAttribute("data-t"));
    if (typeof text !== "string") continue;
    if (element.getAttribute("data-t-html") === "1") element.innerHTML = text;
    else element.textContent = text;
  }
  for (const element of document.querySelectorAll("[data-t-attr]")) {
    for (const piece of element.getAttribute("data-t-attr").split(",")) {
      const [attribute = "", key = ""] = piece.split(":").map((half) => half.trim());
      if (attribute === "" || key === "") continue;
      const text = translate(lang, key);
      if (typeof text === "string") element.setAttribute(attribute, text);
    }
  }
  document.documentElement.setAttribute("lang", lang);
}

const DunraI18n = {
  available,
  names,
  lang: FALLBACK,

  // Whichever of init and setLang applies last wins; neither waits for the other.
  async init() {
    let code = FALLBACK;
    const bridge = window.dunra;
    if (bridge && typeof bridge.invoke === "function") {
      try {
        const cfg = await bridge.invoke("get_config", {});
        code = pickLang(cfg && cfg.ui_language);
      } catch (_) {
        // No settings to read: the page stays in Czech.
      }
    }
    DunraI18n.setLang(code);
    return code;
  },

  t(key) {
    const text = translate(DunraI18n.lang || FALLBACK, key);
    return typeof text === "string" ? text : String(key);
  },

  setLang(code) {
    DunraI18n.lang = pickLang(code);
    applyDom(DunraI18n.lang);
  },
};

window.DunraI18n = DunraI18n;
