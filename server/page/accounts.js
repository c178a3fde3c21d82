// Accounts: search, one account's credits, a top-up with a confirmation step, its ledger, and for
// an admin the state and plan controls. A top-up gets its requestId when it is asked for, once:
// confirming twice, or again after a failed call, sends the same id and the server books it once.
import { el, setText, formatCredit, formatTime, serviceName, parseAmount } from "./dom.js";
import { t } from "./texts.js";

// Rows listed at once; a search narrows the rest.
const SHOWN = 50;

function newRequestId() {
  if (crypto.randomUUID) return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function stateText(account) {
  const state = t(`state_${account.state}`);
  return account.servicesUnavailable ? `${state}, ${t("servicesUnavailable")}` : state;
}

export class AccountsView {
  constructor(ops, $) {
    this.ops = ops;
    this.$ = $;
    this.all = [];
    this.current = null;   // the account shown in detail
    this.pending = null;   // the top-up awaiting confirmation: {account, service, amount, requestId}
    this.wire();
  }

  setRole(role) {
    for (const element of document.querySelectorAll("[data-admin-only]")) element.hidden = role !== "admin";
  }

  wire() {
    const $ = this.$;
    $("account-search").addEventListener("input", () => this.render());
    $("accounts-refresh").addEventListener("click", () => this.reload());
    $("account-close").addEventListener("click", () => this.close());
    $("topup-form").addEventListener("submit", (event) => { event.preventDefault(); this.askTopUp(); });
    $("topup-yes").addEventListener("click", () => this.confirmTopUp());
    $("topup-no").addEventListener("click", () => this.cancelTopUp());
    $("topup-confirm").addEventListener("keydown", (event) => { if (event.key === "Escape") this.cancelTopUp(); });
    $("admin-form").addEventListener("submit", (event) => { event.preventDefault(); this.applyAdmin(); });
  }

  async reload() {
    try {
      this.all = await this.ops.accounts();
      this.render();
      if (this.current) {
        const fresh = this.all.find((a) => a.account === this.current.account);
        if (fresh) this.showAccount(fresh);
      }
    } catch (error) {
      setText(this.$("accounts-note"), t("failed", { why: error.message }));
    }
  }

  render() {
    const $ = this.$;
    const query = $("account-search").value.trim();
    const found = this.all.filter((a) => a.account.includes(query));
    const focused = document.activeElement?.dataset?.account;
    const rows = found.slice(0, SHOWN).map((account) => {
      const button = el("button", { type: "button", className: "link", text: account.account,
        title: t("openAccount", { account: account.account }), dataset: { account: account.account } });
      button.addEventListener("click", () => this.open(account.account));
      return el("tr", { dataset: { account: account.account } },
        el("th", { scope: "row" }, button),
        el("td", { text: stateText(account) }),
        el("td", { text: account.plan >= 0 ? String(account.plan) : t("noPlan"), dataset: { label: t("plan") } }),
        el("td", { className: "credits-cell" }, ...account.credits.map((c) =>
          el("span", { text: `${serviceName(c.service)} : ${formatCredit(c.credit)}` }))));
    });
    $("accounts").replaceChildren(...rows);
    if (focused) $("accounts").querySelector(`button[data-account="${CSS.escape(focused)}"]`)?.focus();
    setText($("accounts-note"), !found.length ? t("accountsNone")
      : found.length > SHOWN ? t("accountsMore", { shown: SHOWN, total: found.length }) : "");
  }

  async open(name) {
    const account = this.all.find((a) => a.account === name);
    if (!account) return;
    this.cancelTopUp();
    setText(this.$("topup-result"), "");
    setText(this.$("admin-result"), "");
    this.$("topup-amount").value = "";
    this.showAccount(account);
    this.$("account-detail").hidden = false;
    this.$("account-heading").focus();
    await this.loadLedger();
  }

  close() {
    const name = this.current?.account;
    this.cancelTopUp();
    this.current = null;
    this.$("account-detail").hidden = true;
    if (name) this.$("accounts").querySelector(`button[data-account="${CSS.escape(name)}"]`)?.focus();
  }

  showAccount(account) {
    const $ = this.$;
    const changed = this.current?.account !== account.account;
    this.current = account;
    setText($("account-heading"), t("accountHeading", { account: account.account }));
    setText($("account-state"), `${t("state")} : ${stateText(account)} · ${t("plan")} : ` +
      `${account.plan >= 0 ? account.plan : t("noPlan")} · ${t("total")} : ${formatCredit(account.total)}`);
    $("account-credits").replaceChildren(...account.credits.map((c) =>
      el("li", { dataset: { service: String(c.service) } },
        el("span", { className: "service-name", text: serviceName(c.service) }),
        el("span", { className: "credit", text: formatCredit(c.credit) }))));
    const select = $("topup-service");
    const chosen = changed ? null : select.value;
    select.replaceChildren(...account.credits.map((c) =>
      el("option", { value: String(c.service), text: serviceName(c.service) })));
    if (chosen !== null && account.credits.some((c) => String(c.service) === chosen)) select.value = chosen;
    if (changed) {
      $("admin-state").value = account.state;
      $("admin-plan").value = account.plan >= 0 ? String(account.plan) : "";
    }
  }

  async loadLedger() {
    const account = this.current?.account;
    if (!account) return;
    let entries;
    try {
      entries = await this.ops.ledger(account);
    } catch (error) {
      this.$("ledger").replaceChildren(el("tr", {}, el("td", { colSpan: 6, text: t("failed", { why: error.message }) })));
      return;
    }
    if (this.current?.account !== account) return;
    const rows = entries.slice().reverse().map((entry) => el("tr", {},
      el("td", { text: formatTime(entry.at) }),
      el("td", { text: t(`ledgerKind_${entry.kind === "top-up" ? "topUp" : entry.kind}`) }),
      el("td", { text: serviceName(entry.service) }),
      el("td", { className: "number", text: formatCredit(entry.amount), dataset: { label: t("ledgerAmount") } }),
      el("td", { className: "number", text: formatCredit(entry.balance), dataset: { label: t("ledgerBalance") } }),
      el("td", { text: entry.who, dataset: { label: t("ledgerWho") } })));
    this.$("ledger").replaceChildren(...(rows.length ? rows : [el("tr", {}, el("td", { colSpan: 6, text: t("ledgerNone") }))]));
  }

  askTopUp() {
    const $ = this.$;
    const amount = parseAmount($("topup-amount").value);
    if (amount === null) {
      setText($("topup-result"), t("amountWrong"));
      $("topup-amount").focus();
      return;
    }
    const service = Number($("topup-service").value);
    this.pending = { account: this.current.account, service, amount, requestId: newRequestId() };
    setText($("topup-result"), "");
    setText($("topup-question"), t("topUpConfirm", {
      amount: formatCredit(amount), service: serviceName(service), account: this.pending.account,
    }));
    $("topup-form").hidden = true;
    $("topup-confirm").hidden = false;
    $("topup-yes").disabled = false;
    $("topup-yes").focus();
  }

  async confirmTopUp() {
    const $ = this.$;
    const pending = this.pending;
    if (!pending || this.sending) return;
    this.sending = true;
    $("topup-yes").disabled = true;
    try {
      const answer = await this.ops.topUp(pending.account, pending.service, pending.amount, pending.requestId);
      this.pending = null;
      setText($("topup-result"), t(answer.repeated ? "topUpRepeated" : "topUpDone", {
        service: serviceName(pending.service), credit: formatCredit(answer.credit),
      }));
      $("topup-amount").value = "";
      $("topup-confirm").hidden = true;
      $("topup-form").hidden = false;
      $("topup-amount").focus();
      await this.reload();
      await this.loadLedger();
    } catch (error) {
      // The same requestId stays for a retry: if the first call was booked after all, the
      // server answers it again instead of booking twice.
      setText($("topup-result"), t("failed", { why: error.message }));
      $("topup-yes").disabled = false;
    } finally {
      this.sending = false;
    }
  }

  cancelTopUp() {
    const $ = this.$;
    const wasOpen = !$("topup-confirm").hidden;
    this.pending = null;
    $("topup-confirm").hidden = true;
    $("topup-form").hidden = false;
    if (wasOpen) $("topup-amount").focus();
  }

  async applyAdmin() {
    const $ = this.$;
    const changes = { state: $("admin-state").value };
    const planText = $("admin-plan").value.trim();
    if (planText !== "") {
      if (!/^-?\d+$/.test(planText)) {
        setText($("admin-result"), t("planWrong"));
        return;
      }
      changes.plan = Number(planText);
    }
    try {
      await this.ops.setAccount(this.current.account, changes);
      setText($("admin-result"), t("accountChanged"));
      await this.reload();
    } catch (error) {
      setText($("admin-result"), t("failed", { why: error.message }));
    }
  }
}
