// The operator methods the page calls, each answer read into the shape the page shows. Amounts
// travel as doubles in credits; the page shows them with three decimals, as the stations do.
import { call, XmlRpcDouble } from "./xmlrpc.js";

function list(value) { return Array.isArray(value) ? value : []; }
// A moment the server sends as seconds since 1970 (0: never), or as a dateTime.
function time(value) {
  if (value instanceof Date) return value;
  return typeof value === "number" && value > 0 ? new Date(value * 1000) : null;
}
function credits(value) {
  return list(value).map((entry) => ({ service: entry.service, credit: Number(entry.credit) }));
}

export class Ops {
  constructor(credentials) { this.credentials = credentials; }

  call(method, ...params) { return call(this.credentials, method, params); }

  // {login, role: "admin" | "cashier"}
  async whoami() {
    const me = await this.call("ops.whoami");
    return { login: String(me.login), role: String(me.role) };
  }

  async stations() {
    return list(await this.call("ops.stations")).map((s) => ({
      name: String(s.name),
      lastSeen: time(s.lastSeen),
      online: typeof s.online === "boolean" ? s.online : undefined,
      commandsWaiting: Number(s.commandsWaiting ?? 0),
    }));
  }

  async sessions() {
    return list(await this.call("ops.sessions")).map((s) => ({
      session: String(s.session),
      station: String(s.station),
      user: String(s.account ?? s.user ?? ""),
      opened: time(s.opened),
      applications: list(s.running).map((a) => ({
        exe: String(a.exe), description: String(a.description ?? a.exe),
        service: a.service, credit: Number(a.credit),
      })),
      // What the session has used on each service it used, and the credit left there; null
      // from a server that does not say.
      used: Array.isArray(s.used)
        ? s.used.map((u) => ({ service: u.service, used: Number(u.used), credit: Number(u.credit) }))
        : null,
      credits: credits(s.credits),
    }));
  }

  async events(afterId) {
    return list(await this.call("ops.events", afterId)).map((e) => ({
      id: e.id, station: String(e.station ?? ""), kind: String(e.kind), user: String(e.user ?? ""),
      exe: String(e.exe ?? ""), text: String(e.text ?? ""), at: time(e.at),
    }));
  }

  async accounts() {
    return list(await this.call("ops.accounts")).map((a) => ({
      account: String(a.account ?? a.userName),
      state: String(a.state),
      plan: a.plan,
      servicesUnavailable: Boolean(a.servicesUnavailable),
      credits: credits(a.credits ?? a.subscriptions),
      total: Number(a.total ?? a.account_total ?? 0),
    }));
  }

  async ledger(account) {
    return list(await this.call("ops.ledger", account)).map((l) => ({
      id: l.id, at: time(l.at), kind: String(l.kind), service: l.service,
      amount: Number(l.amount), balance: Number(l.balance), who: String(l.who ?? ""),
    }));
  }

  // {credit, repeated}: the service's credit after the top-up; repeated when the requestId was
  // booked before and nothing was booked now.
  async topUp(account, service, amount, requestId) {
    const answer = await this.call("ops.topUp", account, service, new XmlRpcDouble(amount), requestId);
    return { credit: Number(answer.credit), repeated: Boolean(answer.repeated) };
  }

  // [{exe, description, service}]: the managed applications, to name the services.
  async catalogue() {
    return list(await this.call("ops.catalogue")).map((a) => ({
      exe: String(a.exe), description: String(a.description), service: a.service,
    }));
  }

  setAccount(account, changes) { return this.call("ops.setAccount", account, changes); }
  message(station, text) { return this.call("ops.message", station, text); }
  logoff(station) { return this.call("ops.logoff", station); }
}
