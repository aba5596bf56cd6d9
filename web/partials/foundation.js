// Shared by every page: the bridge, the small helpers, the accent with its contrast flip, the
// error texts and the start of the page. The page's variant is the root element's data-page.

// The shell's script interface (absent when a page is opened outside the application).
const invoke = (command, args) => window.dunra.invoke(command, args);
const listen = (event, handler) => window.dunra.listen(event, handler);

/** The page element with that id, or null. */
function el(id) {
  return document.getElementById(id);
}

const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
/** Markup that shows `text` literally, as element content and inside a quoted attribute. */
function esc(text) {
  return String(text ?? "").replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

let toastTimer = null;
/** The page's single toast (id "toast") shows `message` as plain text for `ms` milliseconds. */
function toast(message, ms = 1900) {
  const box = el("toast");
  box.textContent = message;
  box.classList.add("show");
  clearTimeout(toastTimer);  // a newer message gets its whole time
  toastTimer = setTimeout(() => box.classList.remove("show"), ms);
}

let statusTimer = null;
/** The status line beside Save (id "ok") shows `message` as plain text for 2200 ms. */
function showToast(message) {
  const line = el("ok");
  line.textContent = message;
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => { line.textContent = ""; }, 2200);
}

/** The plain text of a failed command: the core rejects with the error text itself. */
function errorText(err) {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return String(err);
}
/** "Chyba: " and the error text; the prefix is Czech in every interface language. */
function failureText(err) {
  return "Chyba: " + errorText(err);
}
/** True for text of the shape name@host.domain, with no blanks and one "@". */
function looksLikeEmail(text) {
  return /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(text);
}
/** "⚠ " and the error text, for the microphone check and the test recording. */
function warningText(err) {
  return "⚠ " + errorText(err);
}

// One pair of hexadecimal digits of a colour without its "#"; NaN when they are not hex.
function hexChannel(hex, index) {
  const pair = hex.slice(index * 2, index * 2 + 2);
  return /^[0-9a-fA-F]{2}$/.test(pair) ? parseInt(pair, 16) : NaN;
}

// Plain weighted mean of the 0-255 channels; null for fewer than six digits.
function meanBrightness(colour) {
  const hex = String(colour).replace(/^#/, "");
  if (hex.length < 6) return null;
  const [r, g, b] = [0, 1, 2].map((i) => hexChannel(hex, i));
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** Relative luminance by WCAG; a 3-digit colour is expanded, anything unreadable counts as 0. */
function _lum(colour) {
  let hex = String(colour).replace(/^#/, "");
  if (hex.length === 3) hex = [...hex].map((d) => d + d).join("");
  const linear = (c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  const [r, g, b] = [0, 1, 2].map((i) => linear(hexChannel(hex, i) / 255));
  const lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return Number.isFinite(lum) ? lum : 0;
}

const ACCENT_RULES = {
  menu: { brightness: meanBrightness, lightAbove: 0.62, darkTone: "#1A0E0E", translucent: true },
  settings: { brightness: meanBrightness, lightAbove: 0.62, darkTone: "#1A0E0E" },
  onboarding: { brightness: _lum, lightAbove: 0.6, darkTone: "#1A0E0E" },
  overlay: { brightness: _lum, lightAbove: 0.45, darkTone: "#1a0506" },
};

/** Makes `colour` the page's accent and flips the marks drawn on it to stay readable. */
function applyAccent(colour) {
  if (!colour) return;
  const root = document.documentElement;
  const rule = ACCENT_RULES[root.dataset.page];
  root.style.setProperty("--accent", colour);
  const brightness = rule.brightness(colour);
  if (brightness === null) return;
  // NaN (unreadable digits) is never above the threshold: such a colour counts as dark.
  const light = brightness > rule.lightAbove;
  root.style.setProperty("--on-accent", light ? rule.darkTone : "#ffffff");
  if (rule.translucent) {
    root.style.setProperty("--on-accent-bg", light ? "rgba(0,0,0,0.10)" : "rgba(255,255,255,0.16)");
    root.style.setProperty("--on-accent-bd", light ? "rgba(0,0,0,0.22)" : "rgba(255,255,255,0.30)");
  }
}

/** The stored accent at start and, with `live`, every accent saved later; failures keep the
 *  style sheet's accent without a message. */
function followAccent(live) {
  invoke("get_config").then((cfg) => applyAccent(cfg && cfg.accent), () => {});
  if (live) listen("dunra://config", (e) => applyAccent(e.payload));
}

/** Starts the page: the translation module without waiting for it, then `run`, which needs the
 *  bridge; outside the application the page stays as its markup shows it. */
function startPage(run) {
  if (window.DunraI18n) Promise.resolve(DunraI18n.init()).catch(() => {});
  if (!window.dunra) return;
  run();
}
