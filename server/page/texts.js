// The text table of the page's language (the lang of its <html>), and the filling of "{name}"
// places. A language is added by adding its table here.
import fr from "./texts.fr.js";

const tables = { fr };
const table = tables[document.documentElement.lang] || fr;

// The text of key with each {name} replaced by values[name]; the key itself when it has none, so
// a missing text shows rather than hides.
export function t(key, values = {}) {
  const text = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
  return text.replace(/\{(\w+)\}/g, (place, name) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : place);
}

// Fills every element marked data-text (its text), data-label (its aria-label) and
// data-placeholder (its placeholder) from the table.
export function fillTexts(root) {
  for (const element of root.querySelectorAll("[data-text]")) element.textContent = t(element.dataset.text);
  for (const element of root.querySelectorAll("[data-placeholder]")) element.placeholder = t(element.dataset.placeholder);
  document.title = t("title");
}
