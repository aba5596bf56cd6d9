// Finds interface text that does not fit the page as laid out: run in the page with
// `page.evaluate(textFaults)`; returns one line per fault, naming the element and what is wrong.
//
// Text cut off: an element holding text (its own, or a translation key's, or a placeholder) whose
// box clips it (overflow other than visible, an ellipsis included: a truncated label or button is
// as unreadable as a clipped one), text reaching out of its own box, or text or a control reaching
// past the horizontal edge of a box that clips it or of the window; and a box that has to scroll
// sideways. A box that scrolls vertically (a list, the main area) is not a fault.
// Selects are left out: a long option shortened in the closed control is readable in its list.
export function textFaults() {
  const SLACK = 1.5;  // sub-pixel rounding and glyph overhang
  const faults = [];
  const viewport = document.documentElement.clientWidth;
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const clips = (value) => value !== "visible";
  const name = (e) => {
    const key = e.getAttribute("data-t") || e.getAttribute("data-t-attr");
    const id = e.id ? "#" + e.id : "";
    const cls = typeof e.className === "string" && e.className.trim()
      ? "." + e.className.trim().split(/\s+/).join(".") : "";
    return `${e.tagName.toLowerCase()}${id}${cls}${key ? ` [${key}]` : ""}`;
  };
  const snippet = (e) => (e.textContent || e.placeholder || "").trim().replace(/\s+/g, " ").slice(0, 40);
  // The horizontal span that the clipping ancestors of `e` leave visible, and the innermost one.
  const visibleSpan = (e) => {
    let left = 0;
    let right = viewport;
    let by = "the window";
    for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      if (!clips(getComputedStyle(a).overflowX)) continue;
      const box = a.getBoundingClientRect();
      const innerLeft = box.left + a.clientLeft;
      const innerRight = innerLeft + a.clientWidth;
      if (innerRight < right) { right = innerRight; by = name(a); }
      if (innerLeft > left) { left = innerLeft; by = name(a); }
    }
    return { left, right, by };
  };
  const ownText = (e) => [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  const textExtent = (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    if (!rects.length) return null;
    return { left: Math.min(...rects.map((r) => r.left)), right: Math.max(...rects.map((r) => r.right)) };
  };
  const measure = (() => {
    const context = document.createElement("canvas").getContext("2d");
    return (text, style) => {
      context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      context.letterSpacing = style.letterSpacing === "normal" ? "0px" : style.letterSpacing;
      return context.measureText(text).width;
    };
  })();

  for (const e of document.body.querySelectorAll("*")) {
    if (e.closest("select, script, style, svg") || !shown(e)) continue;
    const overflowX = getComputedStyle(e).overflowX;
    if ((overflowX === "auto" || overflowX === "scroll") && e.scrollWidth > e.clientWidth + SLACK) {
      faults.push(`${name(e)}: scrolls sideways (${e.scrollWidth} px of content in ${e.clientWidth} px)`);
    }
    const control = e.matches("button, input, textarea, a, label");
    const holdsText = ownText(e) || e.hasAttribute("data-t");
    if (!holdsText && !control) continue;
    const style = getComputedStyle(e);
    const box = e.getBoundingClientRect();
    const span = visibleSpan(e);
    // One fault per element: the first that shows, as the others follow from it.
    let faulty = false;
    const fault = (what) => {
      if (!faulty) faults.push(`${name(e)} "${snippet(e)}": ${what}`);
      faulty = true;
    };

    if (control && (box.right > span.right + SLACK || box.left < span.left - SLACK)) {
      fault(`control out of view past ${span.by} (${Math.round(box.left)}–${Math.round(box.right)} px, visible ${Math.round(span.left)}–${Math.round(span.right)} px)`);
    }
    if (holdsText) {
      if (clips(style.overflowX) && e.scrollWidth > e.clientWidth + SLACK) {
        fault(`cut off (${e.scrollWidth} px of text in ${e.clientWidth} px)`);
      } else if ((style.overflowY === "hidden" || style.overflowY === "clip") && e.scrollHeight > e.clientHeight + SLACK) {
        fault(`cut off at the bottom (${e.scrollHeight} px of text in ${e.clientHeight} px)`);
      }
      const text = textExtent(e);
      if (text) {
        if (text.right > box.right + SLACK || text.left < box.left - SLACK) {
          fault(`text reaches out of its box (${Math.round(text.left)}–${Math.round(text.right)} px, box ${Math.round(box.left)}–${Math.round(box.right)} px)`);
        }
        if (text.right > span.right + SLACK || text.left < span.left - SLACK) {
          fault(`text cut off by ${span.by} (text to ${Math.round(text.right)} px, visible to ${Math.round(span.right)} px)`);
        }
      }
    }
    if (e.matches("input[placeholder]") && !e.value) {
      const room = e.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const width = measure(e.placeholder, style);
      if (width > room + SLACK) fault(`placeholder cut off (${Math.round(width)} px in ${Math.round(room)} px)`);
    }
  }
  return faults;
}
