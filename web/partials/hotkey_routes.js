// What the desktop gives the hotkey and the paste, as the core reports it ({code, params}), in the
// interface's language; and the desktop's toggle shortcut (GNOME on Wayland), offered for the
// chosen key. The texts are spans bound to their keys, so a language switch rewrites them.
const ROUTE_TEXTS = {
  compositor_no_keys: ["settings.route_compositor_no_keys"],
  sway_refused: ["settings.route_sway_refused"],
  kde_shortcuts_silent: ["settings.route_kde_silent", "settings.route_compositor_no_keys"],
  gnome_shortcut_missing: ["settings.gnome_lead"],
  chord_none: ["settings.route_chord_none"],
  chord_kwin_launcher: ["settings.route_chord_kwin"],
  chord_refused: ["settings.route_chord_refused"],
  chord_portal_refused: ["settings.route_chord_portal"],
};

/** Fills `element` with the texts of `keys`, then `detail` as it is; hidden when there is none. */
function showKeyTexts(element, keys, detail) {
  element.replaceChildren();
  keys.forEach((key, i) => {
    if (i > 0) element.append(" ");
    const span = document.createElement("span");
    span.dataset.t = key;
    span.textContent = DunraI18n.t(key);
    element.append(span);
  });
  if (detail) element.append(` (${detail})`);
  element.hidden = keys.length === 0;
}

/** Shows the note the core gives for `command` in `element`; nothing where the route exists or
 *  the code is one this page does not know. */
function showRouteNote(command, element) {
  return invoke(command).then((note) => {
    const keys = (note && ROUTE_TEXTS[note.code]) || [];
    const reason = note && note.params && typeof note.params.reason === "string" ? note.params.reason : "";
    showKeyTexts(element, keys, keys.length ? reason : "");
  }).catch(() => {});
}

/** GNOME's accelerator ("<Control><Alt>d") as the pages write keys ("Ctrl+Alt+D"). */
function gnomeKeyText(accelerator) {
  const names = { Control: "Ctrl", Primary: "Ctrl", Alt: "Alt", Shift: "Shift", Super: "Super" };
  const parts = [];
  const key = String(accelerator).replace(/<([^>]+)>/g, (_, name) => { parts.push(names[name] || name); return ""; });
  parts.push(key.length === 1 ? key.toUpperCase() : key);
  return parts.join("+");
}

/**
 * The box of the desktop's toggle shortcut: hidden where the desktop has none. `parts` holds its
 * elements ({box, button, status}); `hotkey()` gives the key chosen now; `changed(state)` is told
 * each state read or written ({added, key}, or null where there is no such shortcut).
 */
function wireToggleShortcut(parts, hotkey, changed) {
  let state = null;
  let busy = false;
  const render = (problem) => {
    parts.box.hidden = !state;
    if (!state) return;
    parts.button.dataset.t = state.added ? "settings.gnome_remove" : "settings.gnome_add";
    parts.button.textContent = DunraI18n.t(parts.button.dataset.t);
    parts.button.disabled = busy;
    if (problem) showKeyTexts(parts.status, [problem]);
    else if (state.added) showKeyTexts(parts.status, ["settings.gnome_added"], gnomeKeyText(state.key));
    else showKeyTexts(parts.status, []);
  };
  const take = (next, problem) => {
    state = next && typeof next === "object" ? { added: next.added === true, key: String(next.key || "") } : null;
    render(problem);
    changed(state);
  };
  parts.button.addEventListener("click", async () => {
    if (!state || busy) return;
    busy = true;
    render();
    const wasAdded = state.added;
    try {
      take(await invoke(wasAdded ? "remove_gnome_shortcut" : "add_gnome_shortcut", wasAdded ? undefined : { hotkey: hotkey() }));
    } catch (err) {
      busy = false;
      render(errorText(err) === "unsupported_key" ? "settings.gnome_unsupported" : "settings.gnome_failed");
      return;
    }
    busy = false;
    render();
  });
  return invoke("gnome_shortcut_state").then((reply) => take(reply)).catch(() => take(null));
}
