// Building elements and showing values. Text from data is only ever set with textContent, never
// parsed as markup.
import { t } from "./texts.js";

// A new element: el("li", {className: "x", text: "..."}, child, ...). Properties are set on the
// element, never as markup; children are elements or plain texts.
export function el(tag, properties = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(properties)) {
    if (name === "text") element.textContent = value;
    else if (name === "dataset") Object.assign(element.dataset, value);
    else element[name] = value;
  }
  for (const child of children) element.append(child);
  return element;
}

// Sets the element's text only when it changed, so a refresh moves nothing on screen.
export function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

const credit = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
export function formatCredit(value) { return credit.format(value); }

const clock = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit", second: "2-digit" });
const dayAndClock = new Intl.DateTimeFormat("fr-FR", {
  day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit",
});
// The time alone for today, with the day otherwise.
export function formatTime(date) {
  if (!date) return "—";
  const now = new Date();
  const today = date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() &&
    date.getDate() === now.getDate();
  return (today ? clock : dayAndClock).format(date);
}

// Service id -> the names of its applications, once the catalogue is known.
const serviceNames = new Map();
export function setCatalogue(applications) {
  serviceNames.clear();
  for (const application of applications) {
    const names = serviceNames.get(application.service) || [];
    if (!names.includes(application.description)) names.push(application.description);
    serviceNames.set(application.service, names);
  }
}
export function serviceName(service) {
  const names = serviceNames.get(service);
  return names ? names.join(" / ") : t("service", { id: service });
}

// Reads a French or English decimal ("12,5" or "12.5") with at most three decimals, above 0.
export function parseAmount(text) {
  const clean = String(text).trim().replace(/\s/g, "").replace(",", ".");
  if (!/^\d+(\.\d{1,3})?$/.test(clean)) return null;
  const value = Number(clean);
  return value > 0 && value <= 1e9 ? value : null;
}
