#!/usr/bin/env python3
"""The operator page in a real browser (headless Chromium driven by Selenium) against a real
vorlend-server on loopback, seeded with the demo data; a station is played by xmlrpc.client.

usage: operator_page_test.py --server PATH/vorlend-server [--shots DIR] [unittest options]
Exits 77 (skipped) when the server is not built or does not have the commands used here yet.
"""
import argparse
import base64
import datetime
import http.client
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
import xmlrpc.client

SKIPPED = 77
ADMIN, ADMIN_PASSWORD = "gerant", "mot de passe du gérant"
CASHIER, CASHIER_PASSWORD = "caisse", "caisse-2026"
STATION = "poste-01"
CUSTOMER = "1000000025"
# Markup in data the page must show as text; running it would set window.vorlendRan.
SCRIPT_TEXT = "<script>window.vorlendRan = 1</script>"
IMG_TEXT = "<img src=x onerror=\"window.vorlendRan = 2\">"

options = None
server = None
browser = None


def skip(why):
    print(f"SKIPPED: {why}", flush=True)
    sys.exit(SKIPPED)


class Server:
    """vorlend-server in a scratch folder: init --demo, two operators, one station, serve."""

    def __init__(self, program):
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="vorlend-page-")
        self.process = None

    def run(self, *args, password=None):
        env = dict(os.environ)
        if password is not None:
            env["VORLEND_PASSWORD"] = password
        done = subprocess.run([self.program, *args, "--dir", self.dir], env=env, capture_output=True,
                              text=True, timeout=120)
        if done.returncode == 64:  # a command this build does not know yet
            skip(f"vorlend-server {args[0]} is not available yet: {done.stderr.strip()}")
        if done.returncode != 0:
            raise RuntimeError(f"vorlend-server {' '.join(args)} failed ({done.returncode}):\n"
                               f"{done.stdout}{done.stderr}")
        return done.stdout

    def start(self):
        self.run("init", "--demo", "--name", "localhost", "--name", "127.0.0.1")
        self.run("operator", "add", ADMIN, "--role", "admin", password=ADMIN_PASSWORD)
        self.run("operator", "add", CASHIER, "--role", "cashier", password=CASHIER_PASSWORD)
        config = os.path.join(self.dir, f"{STATION}.conf")
        self.run("station", "add", STATION, "--config-out", config)
        with open(config, encoding="utf-8") as file:
            self.token = re.search(r"^token\s*=\s*(\S+)", file.read(), re.M).group(1)

        self.process = subprocess.Popen(
            [self.program, "serve", "--dir", self.dir, "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # Its output goes on to our stderr, so the test log keeps the server's log.
        found = threading.Event()
        self.url = None

        def read_log():
            for line in self.process.stdout:
                match = re.search(r"listening on (\S+):(\d+)", line)
                if match and not found.is_set():
                    self.url = f"https://127.0.0.1:{match.group(2)}"
                    found.set()
                sys.stderr.write(f"[server] {line}")
            found.set()

        threading.Thread(target=read_log, daemon=True).start()
        found.wait(30)
        if not self.url:
            raise RuntimeError("vorlend-server serve did not say where it listens")
        self.tls = ssl.create_default_context(cafile=os.path.join(self.dir, "ca.pem"))
        self.tls.check_hostname = False  # the certificate names localhost and 127.0.0.1 alike

    def fetch(self, method, path, headers=None, body=None):
        """One HTTP request without the browser: (status, headers, body)."""
        host, port = self.url.split("//", 1)[1].split(":")
        connection = http.client.HTTPSConnection(host, int(port), context=self.tls, timeout=20)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            return answer.status, answer.headers, answer.read()
        finally:
            connection.close()

    def proxy(self, login, password):
        host = self.url.split("//", 1)[1]
        user = urllib.parse.quote(login, safe="") + ":" + urllib.parse.quote(password, safe="")
        return xmlrpc.client.ServerProxy(f"https://{user}@{host}/RPC2", context=self.tls,
                                         allow_none=False)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)
        if self.process:
            self.process.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def start_browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        raise RuntimeError("python3-selenium is missing: scripts/install-deps scripts/deps/page.txt")
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    chrome = webdriver.ChromeOptions()
    chrome.add_argument("--headless=new")
    if os.geteuid() == 0:
        chrome.add_argument("--no-sandbox")
    chrome.add_argument("--disable-gpu")
    chrome.add_argument("--window-size=1280,800")
    chrome.accept_insecure_certs = True  # the café's own CA is not in the browser's store
    chrome.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(driver_path), options=chrome)


def number(text):
    """A credit as the page writes it ("1 234,500") as a float."""
    return float(re.sub(r"\s", "", text).replace(",", "."))


def credit_of(account, service):
    for entry in account["credits"]:
        if entry["service"] == service:
            return entry["credit"]
    raise KeyError(service)


class PageServing(unittest.TestCase):
    """What the page needs from the server before a browser can use it."""

    def test_the_page_loads_without_a_login_and_allows_no_inline_script(self):
        for path in ("/", "/main.js", "/style.css"):
            with self.subTest(path):
                status, headers, _ = server.fetch("GET", path)
                self.assertEqual(status, 200, f"GET {path} without a login")
                self.assertNotIn("WWW-Authenticate", headers)
                self.assertIn("default-src 'self'", headers.get("Content-Security-Policy", ""))

    def test_a_refused_page_call_gets_no_basic_challenge(self):
        call = xmlrpc.client.dumps((), "ops.whoami").encode()
        wrong = "Basic " + base64.b64encode(f"{ADMIN}:wrong".encode()).decode()
        for marked, challenged in ((True, False), (False, True)):
            with self.subTest(marked=marked):
                headers = {"Content-Type": "text/xml", "Authorization": wrong}
                if marked:
                    headers["X-Requested-With"] = "XMLHttpRequest"
                status, answer, _ = server.fetch("POST", "/RPC2", headers, call)
                self.assertEqual(status, 401)
                self.assertEqual("WWW-Authenticate" in answer, challenged)


class OperatorPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A page that asks for a login would bring up the browser's own login box, which a
        # headless browser waits on for ever: say so once instead of timing out in every case.
        status, _, _ = server.fetch("GET", "/")
        if status != 200:
            raise AssertionError(f"GET / without a login answers {status}: the page cannot load "
                                 "before its own login form (see server/page/NEEDS.md)")

    def setUp(self):
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.support.ui import WebDriverWait
        # A condition read on an element the page has just replaced (a list drawn again) is read
        # again at the next poll.
        self.wait = lambda seconds=10: WebDriverWait(
            browser, seconds, poll_frequency=0.1,
            ignored_exceptions=[StaleElementReferenceException])
        self.viewport(1280, 800)
        browser.get(server.url + "/")

    def tearDown(self):
        # A script error or a refused inline script in any case is a fault of the page.
        faults = [entry["message"] for entry in browser.get_log("browser")
                  if "Uncaught" in entry["message"] or "Content Security Policy" in entry["message"]]
        self.assertEqual(faults, [])

    # --- helpers ---------------------------------------------------------------------------
    def find(self, css):
        from selenium.webdriver.common.by import By
        return browser.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        from selenium.webdriver.common.by import By
        return browser.find_elements(By.CSS_SELECTOR, css)

    def viewport(self, width, height):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})

    def log_in(self, login, password):
        """Types the login with the keyboard alone: the page puts the focus in the first field."""
        from selenium.webdriver.common.keys import Keys
        self.wait().until(lambda d: d.switch_to.active_element.get_attribute("id") == "login-name")
        browser.switch_to.active_element.send_keys(login, Keys.TAB, password, Keys.ENTER)

    def log_in_and_wait(self, login, password):
        """Logs in and waits for the first drawing of the stations and of the accounts (after it,
        the accounts list changes only when the test acts)."""
        self.log_in(login, password)
        self.wait().until(lambda d: self.find(f'li.station[data-station="{STATION}"]').is_displayed())
        self.wait().until(lambda d: self.finds("#accounts tr"))

    def station_card(self):
        return self.find(f'li.station[data-station="{STATION}"]')

    def open_account(self, name):
        search = self.find("#account-search")
        search.clear()
        search.send_keys(name)
        self.wait().until(lambda d: self.finds(f'#accounts button[data-account="{name}"]'))
        self.find(f'#accounts button[data-account="{name}"]').click()
        self.wait().until(lambda d: self.find("#account-detail").is_displayed())

    def station(self):
        return server.proxy(STATION, server.token)

    def report(self, **event):
        event.setdefault("at", xmlrpc.client.DateTime(datetime.datetime.now(datetime.timezone.utc)
                                                      .strftime("%Y%m%dT%H:%M:%S")))
        with self.station() as peer:
            self.assertEqual(peer.station.report([event]), 1)

    # --- login -----------------------------------------------------------------------------
    def test_wrong_password_is_refused_and_shown_in_the_page(self):
        self.log_in(ADMIN, "not the password")
        self.wait().until(lambda d: self.find("#login-error").text)
        self.assertEqual(self.find("#login-error").text, "Identifiant ou mot de passe refusé.")
        self.assertFalse(self.find("#floor").is_displayed())

    def test_a_station_login_is_not_an_operator(self):
        self.log_in(STATION, server.token)
        self.wait().until(lambda d: self.find("#login-error").text)
        self.assertEqual(self.find("#login-error").text,
                         "Cet identifiant n'est pas celui d'un opérateur.")
        self.assertFalse(self.find("#floor").is_displayed())

    def test_right_password_shows_the_stations_and_logout_forgets_it(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.assertIn(ADMIN, self.find("#who-line").text)
        stored = browser.execute_script(
            "return [document.cookie, localStorage.length, sessionStorage.length]")
        self.assertEqual(stored, ["", 0, 0])
        self.find("#logout").click()
        self.wait().until(lambda d: self.find("#login").is_displayed())
        self.assertFalse(self.find("#floor").is_displayed())
        self.assertEqual(self.finds("li.station"), [])
        self.assertEqual(self.find("#login-password").get_attribute("value"), "")

    def test_every_field_has_a_label(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.open_account(CUSTOMER)
        self.station_card().find_element("css selector", ".message-open").click()
        unlabelled = browser.execute_script("""
            return [...document.querySelectorAll('input, select, textarea')]
              .filter((f) => f.offsetParent !== null && f.labels.length === 0 &&
                             !f.getAttribute('aria-label'))
              .map((f) => f.outerHTML)""")
        self.assertEqual(unlabelled, [])

    def test_the_codec_writes_and_reads_xml_rpc(self):
        """The page's own codec, run in the browser on a table of answers."""
        results = browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            import("/xmlrpc.js").then((x) => {
              const read = (xml) => {
                try { return {value: x.decodeResponse(xml)}; }
                catch (e) { return {error: e.constructor.name, code: e.code ?? null, text: e.message}; }
              };
              const answer = (value) => `<?xml version="1.0"?><methodResponse><params><param>
                <value>${value}</value></param></params></methodResponse>`;
              done({
                call: x.encodeCall("m.n", ["a<b&c>", 5, new x.XmlRpcDouble(5), 2.5, true,
                                           {k: [1, "x"]}]),
                untyped: read(answer("  plain <b>text</b> ".replace(/</g, "&lt;"))),
                struct: ((r) => ({keys: Object.keys(r.value), n: r.value.n,
                                  prototypeKept: Object.getPrototypeOf(r.value) === Object.prototype}))(
                  read(answer(`<struct><member><name>__proto__</name><value><int>1</int>
                  </value></member><member><name>n</name><value><i4>-7</i4></value></member>
                  </struct>`))),
                array: read(answer("<array><data><value><boolean>1</boolean></value>" +
                                   "<value><double>-0.5</double></value></data></array>")),
                fault: read(`<?xml version="1.0"?><methodResponse><fault><value><struct>
                  <member><name>faultCode</name><value><int>2</int></value></member>
                  <member><name>faultString</name><value>refused</value></member>
                  </struct></value></fault></methodResponse>`),
                broken: read("<methodResponse><params>"),
                badInt: read(answer("<int>12abc</int>")),
              });
            });""")
        self.assertIn("<methodName>m.n</methodName>", results["call"])
        for part in ("<string>a&lt;b&amp;c&gt;</string>", "<int>5</int>", "<double>5</double>",
                     "<double>2.5</double>", "<boolean>1</boolean>",
                     "<struct><member><name>k</name><value><array><data><value><int>1</int>"):
            self.assertIn(part, results["call"])
        self.assertEqual(results["untyped"], {"value": "  plain <b>text</b> "})
        # A member named __proto__ is a member like any other, not the object's prototype.
        self.assertEqual(results["struct"],
                         {"keys": ["__proto__", "n"], "n": -7, "prototypeKept": True})
        self.assertEqual(results["array"], {"value": [True, -0.5]})
        self.assertEqual(results["fault"], {"error": "XmlRpcFault", "code": 2, "text": "refused"})
        self.assertEqual(results["broken"]["error"], "Error")
        # Chromium styles the error document of unreadable XML inline, which the page's policy
        # refuses and logs: expected here, and nothing of the page's own.
        browser.get_log("browser")
        self.assertEqual(results["badInt"]["error"], "Error")
        at = browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            import("/xmlrpc.js").then((x) => done(x.decodeResponse(`<methodResponse><params><param>
              <value><dateTime.iso8601>20261213T15:04:05</dateTime.iso8601></value>
              </param></params></methodResponse>`).getTime()));""")
        self.assertEqual(at, int(datetime.datetime(2026, 12, 13, 15, 4, 5,
                                                   tzinfo=datetime.timezone.utc).timestamp()) * 1000)

    def test_every_text_is_readable_against_its_background(self):
        """Contrast of 4.5:1 at least (3:1 for large text), as the web's accessibility rules ask;
        disabled controls are exempt."""
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.open_account(CUSTOMER)
        self.find("#topup-amount").send_keys("x")
        self.find("#topup-submit").click()  # an error message shows too
        self.wait().until(lambda d: self.find("#topup-result").text)
        poor = browser.execute_script("""
            const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
            const luminance = ([r, g, b]) => {
              const c = [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
              return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
            };
            const background = (element) => {
              for (let e = element; e; e = e.parentElement) {
                const c = rgb(getComputedStyle(e).backgroundColor);
                if (c.length === 3 || (c.length === 4 && c[3] === 1)) return c.slice(0, 3);
              }
              return [255, 255, 255];
            };
            const found = [];
            for (const e of document.querySelectorAll('body *')) {
              if (!e.offsetParent && getComputedStyle(e).position !== 'fixed') continue;
              if (e.closest(':disabled')) continue;
              const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
              if (!own && !['INPUT', 'SELECT', 'TEXTAREA'].includes(e.tagName)) continue;
              const style = getComputedStyle(e);
              const [a, b] = [luminance(rgb(style.color).slice(0, 3)), luminance(background(e))];
              const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
              const large = parseFloat(style.fontSize) >= 24 ||
                            (parseFloat(style.fontSize) >= 18.66 && Number(style.fontWeight) >= 700);
              if (ratio < (large ? 3 : 4.5)) found.push(`${e.tagName}.${e.className} ${ratio.toFixed(2)}: ${e.textContent.trim().slice(0, 40)}`);
            }
            return found;""")
        self.assertEqual(poor, [])

    # --- live updates ----------------------------------------------------------------------
    def test_a_station_session_shows_within_3_seconds(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        peer = self.station()
        self.addCleanup(peer("close"))
        peer.station.hello()
        opened = peer.session.open(CUSTOMER)
        self.assertNotEqual(opened["session"], "")
        try:
            self.wait(3).until(lambda d: self.station_card().find_element(
                "css selector", ".customer").text == CUSTOMER)
            self.assertEqual(self.station_card().find_element("css selector", ".state").text,
                             "En ligne")
            # Once the station books its use, the card says what was used and what is left.
            service = opened["subscriptions"][0]["service"]
            left = opened["subscriptions"][0]["credit"] - 1.5
            peer.session.book(opened["session"], [{"service": service, "consumed": 1.5}])
            apps = self.station_card().find_element("css selector", ".apps")
            self.wait(3).until(lambda d: "1,500 utilisé" in apps.text)
            shown = re.search(r"utilisé, (\S+(?:\s\d{3})*,\d{3}) restant", apps.text)
            self.assertIsNotNone(shown, apps.text)
            self.assertAlmostEqual(number(shown.group(1)), left, places=3)
        finally:
            peer.session.close(opened["session"])

    def test_a_reported_refusal_appears_in_the_feed_within_3_seconds(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.report(kind="refused", user="999999998", exe="", text="Compte suspendu (essai)")
        self.wait(3).until(lambda d: any("Compte suspendu (essai)" in item.text
                                         for item in self.finds("#events li.event")))
        item = [i for i in self.finds("#events li.event") if "Compte suspendu (essai)" in i.text][0]
        self.assertIn("Refus", item.text)
        self.assertIn(STATION, item.text)

    def test_the_grid_updates_in_place_keeping_focus_and_typing(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        card = self.station_card()
        card.find_element("css selector", ".message-open").click()
        box = card.find_element("css selector", "textarea")
        box.send_keys("Fermeture dans")
        # Something changes on the card while the operator types: a command queued elsewhere.
        seen = card.find_element("css selector", ".seen")
        before = seen.text
        with server.proxy(ADMIN, ADMIN_PASSWORD) as operator:
            operator.ops.message(STATION, "Fermeture dans dix minutes")
        self.wait().until(lambda d: seen.text != before)
        self.assertEqual(self.station_card(), card)  # the same element, not a new one
        self.assertEqual(browser.switch_to.active_element, box)
        self.assertEqual(box.get_attribute("value"), "Fermeture dans")

    def test_an_admin_sends_a_message_and_logs_the_customer_off(self):
        operator = server.proxy(ADMIN, ADMIN_PASSWORD)
        self.addCleanup(operator("close"))

        def waiting():
            return next(s for s in operator.ops.stations() if s["name"] == STATION)["commandsWaiting"]

        before = waiting()
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        card = self.station_card()
        card.find_element("css selector", ".message-open").click()
        card.find_element("css selector", "textarea").send_keys("Fermeture à 22 h")
        card.find_element("css selector", ".message-form button[type=submit]").click()
        self.wait().until(lambda d: card.find_element("css selector", ".result").text == "Message envoyé.")
        self.assertEqual(waiting(), before + 1)

        peer = self.station()
        self.addCleanup(peer("close"))
        opened = peer.session.open(CUSTOMER)
        try:
            self.wait(3).until(lambda d: card.find_element("css selector", ".logoff-open").is_enabled())
            card.find_element("css selector", ".logoff-open").click()
            self.assertIn(CUSTOMER, card.find_element("css selector", ".confirm p").text)
            card.find_element("css selector", ".logoff-yes").click()
            self.wait().until(lambda d: card.find_element("css selector", ".result").text ==
                              "Déconnexion demandée.")
            self.assertEqual(waiting(), before + 2)
        finally:
            peer.session.close(opened["session"])

    # --- accounts --------------------------------------------------------------------------
    def test_a_top_up_changes_the_credits_and_a_double_click_books_once(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.support.ui import Select
        operator = server.proxy(ADMIN, ADMIN_PASSWORD)
        self.addCleanup(operator("close"))
        account = next(a for a in operator.ops.accounts() if a["account"] == CUSTOMER)
        service = account["credits"][-1]["service"]
        before = credit_of(account, service)
        entries_before = len(operator.ops.ledger(CUSTOMER))

        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.open_account(CUSTOMER)
        self.find("#topup-amount").send_keys("2,5")
        Select(self.find("#topup-service")).select_by_value(str(service))
        self.find("#topup-submit").click()
        self.wait().until(lambda d: self.find("#topup-yes").is_displayed())
        self.assertIn("2,500", self.find("#topup-question").text)
        ActionChains(browser).double_click(self.find("#topup-yes")).perform()
        self.wait().until(lambda d: self.find("#topup-result").text.startswith("Crédit enregistré"))

        expected = round(before + 2.5, 3)
        self.wait().until(lambda d: number(self.find(
            f'#account-credits li[data-service="{service}"] .credit').text) == expected)
        after = credit_of(next(a for a in operator.ops.accounts() if a["account"] == CUSTOMER),
                          service)
        self.assertAlmostEqual(after, expected, places=3)
        ledger = operator.ops.ledger(CUSTOMER)
        self.assertEqual(len(ledger), entries_before + 1)
        self.assertAlmostEqual(ledger[-1]["amount"], 2.5, places=3)
        self.assertEqual(ledger[-1]["service"], service)
        # The page's ledger shows the new entry first.
        self.wait().until(lambda d: "2,500" in self.find("#ledger tr").text)

    def test_the_keyboard_alone_finds_an_account_and_tops_it_up(self):
        from selenium.webdriver.common.keys import Keys
        self.log_in_and_wait(CASHIER, CASHIER_PASSWORD)

        def focused():
            element = browser.switch_to.active_element
            return element.get_attribute("id") or element.get_attribute("data-account") or ""

        def press(*keys):
            browser.switch_to.active_element.send_keys(*keys)

        for _ in range(40):  # through the header and the station cards to the search field
            if focused() == "account-search":
                break
            press(Keys.TAB)
        self.assertEqual(focused(), "account-search")
        press(CUSTOMER)
        self.wait().until(lambda d: self.finds(f'#accounts button[data-account="{CUSTOMER}"]'))
        press(Keys.TAB, Keys.TAB)  # past "Actualiser" to the account's row
        self.assertEqual(focused(), CUSTOMER)
        press(Keys.ENTER)
        self.wait().until(lambda d: focused() == "account-heading")
        press(Keys.TAB, Keys.TAB)  # past "Fermer" to the amount
        self.assertEqual(focused(), "topup-amount")
        press("1", Keys.ENTER)
        self.wait().until(lambda d: focused() == "topup-yes")
        press(Keys.ESCAPE)  # not yet: the question closes, back to the amount
        self.assertEqual(focused(), "topup-amount")
        self.assertFalse(self.find("#topup-confirm").is_displayed())
        press(Keys.ENTER)
        self.wait().until(lambda d: focused() == "topup-yes")
        press(Keys.ENTER)
        self.wait().until(lambda d: self.find("#topup-result").text.startswith("Crédit enregistré"))
        self.assertEqual(focused(), "topup-amount")

    def test_a_cashier_sees_no_admin_controls_and_the_server_refuses_them(self):
        self.log_in_and_wait(CASHIER, CASHIER_PASSWORD)
        self.open_account(CUSTOMER)
        self.assertTrue(self.find("#topup-form").is_displayed())
        self.assertFalse(self.find("#admin-form").is_displayed())
        self.assertFalse(self.find("#admin-state").is_displayed())
        self.assertFalse(self.station_card().find_element("css selector", ".message-open").is_displayed())

        cashier = server.proxy(CASHIER, CASHIER_PASSWORD)
        self.addCleanup(cashier("close"))
        with self.assertRaises(xmlrpc.client.Fault):
            cashier.ops.setAccount(CUSTOMER, {"state": "suspended"})
        account = next(a for a in cashier.ops.accounts() if a["account"] == CUSTOMER)
        self.assertEqual(account["state"], "active")

    def test_an_admin_sees_the_state_and_plan_controls(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.open_account(CUSTOMER)
        self.assertTrue(self.find("#admin-state").is_displayed())
        self.assertTrue(self.find("#admin-plan").is_displayed())

    # --- markup in data --------------------------------------------------------------------
    def test_markup_in_data_is_shown_as_text_and_never_run(self):
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.report(kind="notice", user=IMG_TEXT, exe="<b>winword.exe</b>", text=SCRIPT_TEXT)
        self.wait(5).until(lambda d: any(SCRIPT_TEXT in item.text
                                         for item in self.finds("#events li.event")))
        item = [i for i in self.finds("#events li.event") if SCRIPT_TEXT in i.text][0]
        self.assertIn(IMG_TEXT, item.text)
        self.assertIn("<b>winword.exe</b>", item.text)
        self.assertEqual(item.find_elements("css selector", "script, img, b"), [])
        # The station card's last event carries the same texts, as text.
        self.wait(5).until(lambda d: SCRIPT_TEXT in self.station_card().text)
        self.assertEqual(self.station_card().find_elements("css selector", "script, img, b"), [])
        self.assertIsNone(browser.execute_script("return window.vorlendRan"))

    # --- layout ----------------------------------------------------------------------------
    def test_layout_at_the_counter_and_on_a_phone(self):
        # The floor at work: a customer on the station who has used a service, a refusal in the feed.
        peer = self.station()
        self.addCleanup(peer("close"))
        opened = peer.session.open(CUSTOMER)
        self.addCleanup(peer.session.close, opened["session"])
        service = opened["subscriptions"][0]["service"]
        peer.session.book(opened["session"], [{"service": service, "consumed": 0.2}])
        self.report(kind="refused", user="999999998", exe="", text="Compte suspendu")
        self.log_in_and_wait(ADMIN, ADMIN_PASSWORD)
        self.wait().until(lambda d: "utilisé" in self.station_card().text)
        os.makedirs(options.shots, exist_ok=True)
        for width, height, name in ((1280, 800, "counter-1280x800"), (390, 844, "phone-390")):
            with self.subTest(name):
                self.viewport(width, height)
                browser.execute_script("window.scrollTo(0, 0)")
                self.wait().until(lambda d: d.execute_script("return innerWidth") == width)
                box = browser.execute_script("""
                    const r = arguments[0].getBoundingClientRect();
                    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                            width: r.width, height: r.height, vw: innerWidth, vh: innerHeight,
                            scrollWidth: document.documentElement.scrollWidth};""",
                                             self.station_card())
                path = os.path.join(options.shots, f"operator-page-{name}.png")
                self.assertTrue(browser.save_screenshot(path))
                print(f"screenshot: {path}", flush=True)
                self.assertGreater(box["width"], 0)
                self.assertGreater(box["height"], 0)
                self.assertGreaterEqual(box["left"], 0)
                self.assertGreaterEqual(box["top"], 0)
                self.assertLessEqual(box["right"], box["vw"])
                self.assertLessEqual(box["bottom"], box["vh"])
                self.assertLessEqual(box["scrollWidth"], width, "the page scrolls sideways")
        # An account open on the phone: its credits, the top-up and the ledger.
        self.open_account(CUSTOMER)
        self.wait().until(lambda d: self.finds("#ledger tr"))
        browser.execute_script("document.getElementById('account-detail').scrollIntoView()")
        path = os.path.join(options.shots, "operator-page-phone-390-account.png")
        self.assertTrue(browser.save_screenshot(path))
        print(f"screenshot: {path}", flush=True)
        self.assertLessEqual(browser.execute_script("return document.documentElement.scrollWidth"),
                             390, "the page scrolls sideways")


def main():
    global options, server, browser
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="")
    parser.add_argument("--shots", default=os.path.join(tempfile.gettempdir(), "vorlend-page-shots"))
    options, rest = parser.parse_known_args()
    if not options.server or not os.access(options.server, os.X_OK):
        skip(f"vorlend-server is not built ({options.server or 'no path given'}); build the "
             "vorlend-server target first")
    server = Server(options.server)
    try:
        server.start()
        browser = start_browser()
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
        ok = program.result.wasSuccessful()
    finally:
        if browser:
            browser.quit()
        server.stop()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
