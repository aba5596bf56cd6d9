#pragma once
// Script for PageProbe::eval that acts in a page as its user does, through the page's own event
// handling rather than its bridge: typing gives the field the focus and sends each character as
// a key press the browser's editor inserts; a press hits the element where it stands on screen,
// so a hidden, covered or disabled control is not pressed. Each script answers "" when it acted,
// else what stopped it.
#include <string>

#include <nlohmann/json.hpp>

namespace dunra::desktop_test {

/// Types `text` into the field `selector`, one character at a time.
inline std::string typing_into(const std::string& selector, const std::string& text) {
  return "const field = document.querySelector(" + nlohmann::json(selector).dump() + ");\n"
         "const text = " + nlohmann::json(text).dump() + ";\n"
         R"(if (!field) return "no field";
if (field.disabled || field.readOnly) return "the field takes no input";
field.focus();
if (document.activeElement !== field) return "the field takes no focus";
const before = field.value;
for (const key of text) {
  const init = { key, bubbles: true, cancelable: true, composed: true };
  if (field.dispatchEvent(new KeyboardEvent("keydown", init))) document.execCommand("insertText", false, key);
  field.dispatchEvent(new KeyboardEvent("keyup", init));
}
return field.value === before + text ? "" : "the field holds " + JSON.stringify(field.value);)";
}

/// Presses the element `selector` with the main mouse button at its centre.
inline std::string pressing(const std::string& selector) {
  return "const target = document.querySelector(" + nlohmann::json(selector).dump() + ");\n"
         R"(if (!target) return "no such element";
if (target.disabled) return "disabled";
target.scrollIntoView({ block: "center" });
const box = target.getBoundingClientRect();
const x = box.left + box.width / 2, y = box.top + box.height / 2;
const hit = document.elementFromPoint(x, y);
if (!hit || !target.contains(hit)) return "covered by " + (hit ? hit.outerHTML.slice(0, 120) : "nothing");
const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, button: 0, view: window };
hit.dispatchEvent(new PointerEvent("pointerdown", { ...init, buttons: 1, isPrimary: true }));
hit.dispatchEvent(new MouseEvent("mousedown", { ...init, buttons: 1 }));
hit.dispatchEvent(new PointerEvent("pointerup", { ...init, isPrimary: true }));
hit.dispatchEvent(new MouseEvent("mouseup", init));
hit.dispatchEvent(new MouseEvent("click", { ...init, detail: 1 }));
return "";)";
}

}  // namespace dunra::desktop_test
