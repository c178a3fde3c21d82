// The page's start: the login form, then the floor (stations, events, accounts) refreshed every
// 2 s until "Se déconnecter". The credentials live in this module's memory only: never in a
// cookie or in storage, and gone with the tab or at logout.
import { fillTexts, t } from "./texts.js";
import { LoginRefused, XmlRpcFault } from "./xmlrpc.js";
import { Ops } from "./ops.js";
import { StationsView } from "./stations.js";
import { EventsFeed } from "./events.js";
import { AccountsView } from "./accounts.js";
import { setCatalogue } from "./dom.js";

const REFRESH_MS = 2000;
const $ = (id) => document.getElementById(id);

let live = null;  // {ops, stations, events, timer} while logged in
const accounts = new AccountsView(null, $);

function showLogin(message) {
  $("floor").hidden = true;
  $("who").hidden = true;
  $("login").hidden = false;
  $("login-error").textContent = message || "";
  $("login-password").value = "";
  $("login-name").focus();
}

async function logIn(event) {
  event.preventDefault();
  const credentials = { login: $("login-name").value, password: $("login-password").value };
  const ops = new Ops(credentials);
  $("login-submit").disabled = true;
  $("login-error").textContent = "";
  let me;
  try {
    me = await ops.whoami();
  } catch (error) {
    $("login-submit").disabled = false;
    $("login-error").textContent = error instanceof LoginRefused ? t("loginWrong")
      : error instanceof XmlRpcFault ? t("loginNotOperator") : t("loginUnreachable", { why: error.message });
    $("login-password").value = "";
    $("login-password").focus();
    return;
  }
  $("login-submit").disabled = false;
  $("login-password").value = "";
  start(ops, me);
}

function start(ops, me) {
  const roleName = me.role === "admin" ? t("roleAdmin") : t("roleCashier");
  $("who-line").textContent = t("whoLine", { login: me.login, role: roleName });
  $("who").hidden = false;
  $("login").hidden = true;
  $("floor").hidden = false;
  document.body.dataset.role = me.role;

  accounts.ops = ops;
  accounts.setRole(me.role);
  $("stations").replaceChildren();
  $("events").replaceChildren();
  live = {
    ops,
    stations: new StationsView(ops, me.role, $("stations"), $("stations-summary")),
    events: new EventsFeed(ops, $("events")),
    timer: 0,
  };
  const started = live;
  // The catalogue names the services; without it they show as "Service N".
  ops.catalogue().then(setCatalogue, () => setCatalogue([])).finally(() => {
    if (live !== started) return;
    accounts.reload();
    refresh(started);
  });
  $("stations-heading").scrollIntoView({ block: "nearest" });
}

// One refresh of the stations and the feed; the next is planned when this one is over, so a slow
// server never gets two at once.
async function refresh(session) {
  if (live !== session) return;
  try {
    const [, stations, sessions] = await Promise.all(
      [session.events.poll(), session.ops.stations(), session.ops.sessions()]);
    // Sessions that say nothing of their use show their account's credit per service.
    if (sessions.some((s) => !s.applications.length && s.used === null && !s.credits.length)) {
      const credits = new Map((await session.ops.accounts()).map((a) => [a.account, a.credits]));
      for (const s of sessions) if (!s.credits.length) s.credits = credits.get(s.user) || [];
    }
    if (live !== session) return;
    session.stations.update(stations, sessions, session.events.lastByStation);
    $("offline").hidden = true;
  } catch (error) {
    if (live !== session) return;
    if (error instanceof LoginRefused) {  // the operator's login was removed or changed
      logOut(t("loginWrong"));
      return;
    }
    $("offline").hidden = false;
  }
  session.timer = setTimeout(() => refresh(session), REFRESH_MS);
}

function logOut(message) {
  if (live) clearTimeout(live.timer);
  if (live) live.ops.credentials = { login: "", password: "" };
  live = null;
  accounts.close();
  accounts.ops = null;
  accounts.all = [];
  $("stations").replaceChildren();
  $("events").replaceChildren();
  $("accounts").replaceChildren();
  $("ledger").replaceChildren();
  delete document.body.dataset.role;
  showLogin(message);
}

fillTexts(document);
$("login-form").addEventListener("submit", logIn);
$("logout").addEventListener("click", () => logOut(""));
showLogin("");
