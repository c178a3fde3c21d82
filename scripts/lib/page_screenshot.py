"""Takes a picture of the operator's page as an operator sees it: headless Chromium logs in with
the page's own form, waits until the floor shows a station at work and the feed an event, and
saves a PNG. Run with Debian's python3 (python3-selenium): page_screenshot.py URL LOGIN PASSWORD
FILE."""
import os
import shutil
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait


def main(url, login, password, path):
    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument("--disable-gpu")
    options.add_argument("--window-size=1280,800")
    options.accept_insecure_certs = True  # the café's own CA is not in the browser's store
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    browser = webdriver.Chrome(service=Service(driver), options=options)
    try:
        browser.get(url)
        wait = WebDriverWait(browser, 20)
        wait.until(lambda d: d.switch_to.active_element.get_attribute("id") == "login-name")
        browser.switch_to.active_element.send_keys(login, Keys.TAB, password, Keys.ENTER)
        # A customer at work on a station, and an event in the feed.
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".station .apps") and
                   d.find_element(By.CSS_SELECTOR, ".station .apps").text.strip())
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#events li"))
        browser.save_screenshot(path)
    finally:
        browser.quit()


if __name__ == "__main__":
    main(*sys.argv[1:5])
