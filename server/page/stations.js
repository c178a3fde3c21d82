// The stations grid: one card per station, made once and then updated in place at every refresh,
// so focus, an open message form and the scroll position stay where the operator left them.
import { el, setText, formatCredit, formatTime, serviceName } from "./dom.js";
import { t } from "./texts.js";
import { eventSummary } from "./events.js";

// A station heard from within this long is online.
const ONLINE_MS = 2 * 60 * 1000;
// Cards made in this page, for the ids their labels point at.
let cardsMade = 0;

export class StationsView {
  constructor(ops, role, list, summary) {
    this.ops = ops;
    this.role = role;
    this.list = list;
    this.summary = summary;
    this.cards = new Map();  // station name -> its card's parts
  }

  // stations and sessions as the server gave them; lastEvents: station name -> its latest event.
  update(stations, sessions, lastEvents) {
    const sessionOf = new Map(sessions.map((s) => [s.station, s]));
    const now = Date.now();
    const seen = new Set();
    let online = 0;
    for (const station of stations) {
      seen.add(station.name);
      let card = this.cards.get(station.name);
      if (!card) {
        card = this.makeCard(station.name);
        this.cards.set(station.name, card);
      }
      const isOnline = station.online ?? (station.lastSeen !== null && now - station.lastSeen.getTime() < ONLINE_MS);
      if (isOnline) online += 1;
      this.fill(card, station, isOnline, sessionOf.get(station.name) || null, lastEvents.get(station.name));
    }
    for (const [name, card] of this.cards) {
      if (!seen.has(name)) {
        card.root.remove();
        this.cards.delete(name);
      }
    }
    // Cards in the server's order, moved only when out of place (moving one would blur its focus).
    let previous = null;
    for (const station of stations) {
      const root = this.cards.get(station.name).root;
      const wanted = previous ? previous.nextSibling : this.list.firstChild;
      if (root !== wanted) this.list.insertBefore(root, wanted);
      previous = root;
    }
    setText(this.summary, stations.length ? t("stationsSummary", { online, total: stations.length }) : t("stationsNone"));
  }

  makeCard(name) {
    const card = {};
    card.name = name;
    card.state = el("span", { className: "state" });
    card.customer = el("dd", { className: "customer" });
    card.since = el("dd", { className: "since" });
    card.appsTerm = el("dt", { text: t("applications") });
    card.apps = el("ul", { className: "apps" });
    card.appsKey = null;
    card.lastEvent = el("dd", { className: "last-event wide" });
    card.seen = el("p", { className: "seen" });
    card.result = el("p", { className: "result", role: "status" });

    const id = `station-card-${++cardsMade}`;
    card.messageButton = el("button", { type: "button", text: t("messageButton"), className: "message-open" });
    card.logoffButton = el("button", { type: "button", text: t("logoffButton"), className: "logoff-open" });

    card.messageText = el("textarea", { id: `${id}-message`, rows: 2, maxLength: 500, required: true });
    card.messageForm = el("form", { className: "message-form", hidden: true },
      el("label", { htmlFor: `${id}-message`, text: t("messageLabel", { station: name }) }),
      card.messageText,
      el("div", { className: "buttons" },
        el("button", { type: "submit", text: t("messageSend") }),
        el("button", { type: "button", text: t("cancel"), className: "message-cancel" })));

    card.logoffQuestion = el("p");
    card.logoffYes = el("button", { type: "button", text: t("confirm"), className: "logoff-yes" });
    card.logoffConfirm = el("div", { className: "confirm", hidden: true, role: "group" },
      card.logoffQuestion,
      el("div", { className: "buttons" }, card.logoffYes,
        el("button", { type: "button", text: t("cancel"), className: "logoff-no" })));

    card.root = el("li", { className: "station", dataset: { station: name } },
      el("div", { className: "station-head" }, el("h3", { text: name }), card.state),
      el("dl", {},
        el("dt", { text: t("customer") }), card.customer,
        el("dt", { text: t("openSince") }), card.since,
        card.appsTerm, el("dd", {}, card.apps),
        el("dt", { className: "wide", text: t("lastEvent") }), card.lastEvent),
      card.seen,
      // Messages and logoffs are an admin's: a cashier is not shown them.
      el("div", { className: "buttons", hidden: this.role !== "admin" }, card.messageButton, card.logoffButton),
      card.messageForm, card.logoffConfirm, card.result);

    this.wire(card);
    return card;
  }

  wire(card) {
    card.messageButton.addEventListener("click", () => {
      card.logoffConfirm.hidden = true;
      card.messageForm.hidden = false;
      card.messageText.focus();
    });
    const closeMessage = () => {
      card.messageForm.hidden = true;
      card.messageButton.focus();
    };
    card.messageForm.querySelector(".message-cancel").addEventListener("click", closeMessage);
    card.messageForm.addEventListener("keydown", (event) => { if (event.key === "Escape") closeMessage(); });
    card.messageForm.addEventListener("submit", async (event) => {
      event.preventDefault();
      const text = card.messageText.value.trim();
      if (!text) return;
      await this.act(card, () => this.ops.message(card.name, text), t("messageSent"));
      card.messageText.value = "";
      card.messageForm.hidden = true;
      card.messageButton.focus();
    });
    card.logoffButton.addEventListener("click", () => {
      card.messageForm.hidden = true;
      card.logoffQuestion.textContent = t("logoffConfirm", { user: card.user || t("noCustomer"), station: card.name });
      card.logoffConfirm.hidden = false;
      card.logoffYes.focus();
    });
    const closeLogoff = () => {
      card.logoffConfirm.hidden = true;
      card.logoffButton.focus();
    };
    card.logoffConfirm.querySelector(".logoff-no").addEventListener("click", closeLogoff);
    card.logoffConfirm.addEventListener("keydown", (event) => { if (event.key === "Escape") closeLogoff(); });
    card.logoffYes.addEventListener("click", async () => {
      card.logoffYes.disabled = true;
      await this.act(card, () => this.ops.logoff(card.name), t("logoffDone"));
      card.logoffYes.disabled = false;
      card.logoffConfirm.hidden = true;
      card.logoffButton.focus();
    });
  }

  async act(card, action, done) {
    setText(card.result, "");
    try {
      await action();
      setText(card.result, done);
    } catch (error) {
      setText(card.result, t("failed", { why: error.message }));
    }
  }

  fill(card, station, isOnline, session, lastEvent) {
    setText(card.state, isOnline ? t("online") : t("offline"));
    card.state.classList.toggle("online", isOnline);
    card.root.classList.toggle("is-online", isOnline);
    card.user = session ? session.user : "";
    setText(card.customer, session ? session.user : t("noCustomer"));
    setText(card.since, session ? formatTime(session.opened) : "—");
    const seen = station.lastSeen ? t("lastSeen", { time: formatTime(station.lastSeen) }) : t("neverSeen");
    setText(card.seen, station.commandsWaiting > 0
      ? `${seen} · ${t("commandsWaiting", { count: station.commandsWaiting })}` : seen);
    setText(card.lastEvent, lastEvent ? eventSummary(lastEvent, { withStation: false }) : "—");
    card.logoffButton.disabled = !session;

    let lines = [];
    if (session && session.applications.length) {
      lines = session.applications.map((a) => t("creditLeft", { name: a.description, credit: formatCredit(a.credit) }));
    } else if (session && session.used !== null) {
      lines = session.used.map((u) => t("usedAndLeft", {
        name: serviceName(u.service), used: formatCredit(u.used), credit: formatCredit(u.credit),
      }));
    } else if (session) {
      lines = session.credits.map((c) => t("creditLeft", { name: serviceName(c.service), credit: formatCredit(c.credit) }));
    }
    setText(card.appsTerm, session && !session.applications.length && session.used === null
      ? t("credits") : t("applications"));
    const key = lines.join("\n");
    if (key !== card.appsKey) {
      card.appsKey = key;
      card.apps.replaceChildren(...(lines.length ? lines : [t("noApplication")]).map((line) => el("li", { text: line })));
    }
  }
}
