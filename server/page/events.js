// The live feed of what stations report (refusals, terminations, exhausted credits, notices),
// read with ops.events(afterId): each poll asks only for what came after the last one seen.
import { el, formatTime } from "./dom.js";
import { t } from "./texts.js";

// Entries kept on screen; older ones leave the feed (the server keeps them all).
const KEPT = 200;

export function eventKind(kind) { return t(`eventKind_${kind}`); }

// One line for an event: when, where (unless shown around it), what, who, which program, and the
// station's text.
export function eventSummary(event, { withStation = true } = {}) {
  const head = withStation
    ? t("eventLine", { time: formatTime(event.at), station: event.station, kind: eventKind(event.kind) })
    : t("eventLineHere", { time: formatTime(event.at), kind: eventKind(event.kind) });
  const detail = [event.user, event.exe, event.text].filter((part) => part).join(" · ");
  return detail ? `${head} — ${detail}` : head;
}

export class EventsFeed {
  constructor(ops, list) {
    this.ops = ops;
    this.list = list;
    this.afterId = 0;
    this.lastByStation = new Map();
    this.empty = el("li", { className: "empty", text: t("eventsNone") });
    this.list.append(this.empty);
  }

  async poll() {
    const events = await this.ops.events(this.afterId);
    if (!events.length) return;
    const fragment = document.createDocumentFragment();
    for (const event of events) {
      if (typeof event.id === "number" && event.id > this.afterId) this.afterId = event.id;
      this.lastByStation.set(event.station, event);
      fragment.prepend(this.item(event));  // newest first
    }
    this.empty.remove();
    this.list.prepend(fragment);
    while (this.list.children.length > KEPT) this.list.lastElementChild.remove();
  }

  item(event) {
    const head = t("eventLine", { time: formatTime(event.at), station: event.station, kind: eventKind(event.kind) });
    const detail = [event.user, event.exe, event.text].filter((part) => part).join(" · ");
    return el("li", { className: `event kind-${event.kind.replace(/[^a-z]/g, "")}`, dataset: { id: String(event.id) } },
      el("span", { className: "event-head", text: head }),
      el("span", { className: "event-detail", text: detail }));
  }
}
