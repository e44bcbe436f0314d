#!/usr/bin/python3
"""Drives the operators' console in headless Chromium as an operator would.

Signs in with a one-time password and chooses a password, completes one cash-out and fails
another, bans a player, has a bad setting value refused and saves a good one, and uploads an
icon. The test that starts it checks the results through the player's side of the API. With
--shots DIR it also writes a screenshot of every page of the console into DIR.
"""
import argparse
import os
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--console", required=True)
    p.add_argument("--email", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--complete", required=True)
    p.add_argument("--fail", required=True)
    p.add_argument("--ban", required=True)
    p.add_argument("--icon", required=True)
    p.add_argument("--shots")
    a = p.parse_args()
    base = a.console.rstrip("/")

    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--no-first-run", "--disable-extensions"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    wait = WebDriverWait(driver, 60)

    def shot(name):
        if a.shots:
            # The whole page, not only the window.
            height = driver.execute_script("return document.documentElement.scrollHeight")
            driver.set_window_size(1280, max(900, min(height + 40, 4000)))
            driver.save_screenshot(os.path.join(a.shots, name + ".png"))
            driver.set_window_size(1280, 900)

    def open_page(path):
        driver.get(base + path)
        wait.until(EC.presence_of_element_located((By.TAG_NAME, "main")))

    def click(element):
        # Waits for the next page, so that nothing is read from the one being left: a mark set on
        # this page's window is gone once the next page has loaded.
        driver.execute_script("window.leavingThisPage = true")
        element.click()

        def next_page(d):
            try:
                return d.execute_script("return window.leavingThisPage !== true && document.readyState === 'complete'")
            except WebDriverException:
                return False  # between the pages

        wait.until(next_page)
        wait.until(EC.presence_of_element_located((By.TAG_NAME, "main")))

    def message():
        return wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#message, #error")))

    def confirm():
        wait.until(EC.presence_of_element_located((By.ID, "question")))
        click(driver.find_element(By.ID, "confirm"))

    def expect(condition, what):
        if not condition:
            raise AssertionError(what + " (page " + driver.current_url + ")")

    try:
        open_page("/login")
        shot("login")
        driver.find_element(By.ID, "email").send_keys(a.email)
        driver.find_element(By.ID, "password").send_keys(a.password)
        click(driver.find_element(By.ID, "sign-in"))
        wait.until(EC.presence_of_element_located((By.ID, "new-password")))
        shot("password")
        driver.find_element(By.ID, "new-password").send_keys("the operator's own password")
        driver.find_element(By.ID, "repeat-password").send_keys("the operator's own password")
        click(driver.find_element(By.ID, "save-password"))
        expect("password is saved" in message().text, "the new password is saved")

        open_page("/")
        if os.path.exists("/usr/share/javascript/chart.js/chart.min.js"):
            wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-charts") == "drawn")
        shot("dashboard")

        open_page("/cashouts")
        shot("cashouts")
        row = driver.find_element(By.ID, "cashout-" + a.complete)
        row.find_element(By.NAME, "tx").send_keys("PAYID-BROWSER")
        click(row.find_element(By.NAME, "complete"))
        shot("confirm")
        confirm()
        expect("is completed" in message().text, "the cash-out is completed")
        row = driver.find_element(By.ID, "cashout-" + a.fail)
        row.find_element(By.NAME, "reason").send_keys("the address bounced")
        click(row.find_element(By.NAME, "fail"))
        confirm()
        expect("points are back" in message().text, "the cash-out failed")
        expect("completed" in driver.find_element(By.ID, "cashout-" + a.complete).text, "the queue shows it completed")

        open_page("/players")
        driver.find_element(By.ID, "search").send_keys("example")
        click(driver.find_element(By.ID, "search-button"))
        wait.until(EC.presence_of_element_located((By.ID, "players")))
        shot("players")
        open_page("/players/" + a.ban)
        driver.find_element(By.ID, "ban-reason").send_keys("a bot")
        click(driver.find_element(By.ID, "ban"))
        confirm()
        expect("is banned" in message().text, "the player is banned")
        expect(driver.find_element(By.ID, "ban-state").text == "banned", "the page shows the ban")
        shot("player")

        open_page("/settings")
        field = driver.find_element(By.ID, "edit-MaxPointsPerUpdate")
        field.clear()
        field.send_keys("-5")
        click(driver.find_element(By.ID, "save-MaxPointsPerUpdate"))
        error = message()
        expect(error.get_attribute("id") == "error" and "at least 1" in error.text, "the bad value is refused")
        shot("settings-refused")
        field = driver.find_element(By.ID, "edit-Withdraw.MinPoints")
        field.clear()
        field.send_keys("100")
        click(driver.find_element(By.ID, "save-Withdraw.MinPoints"))
        expect("now 100" in message().text, "the good value is saved")
        expect(driver.find_element(By.ID, "value-Withdraw.MinPoints").text == "100", "and in force")
        shot("settings")

        open_page("/catalogue")
        driver.find_element(By.ID, "icon-skewerdash").send_keys(os.path.abspath(a.icon))
        click(driver.find_element(By.ID, "upload-skewerdash"))
        expect("icon of skewerdash is saved" in message().text, "the icon is saved")
        expect(driver.find_element(By.CSS_SELECTOR, "#game-skewerdash img.icon"), "the icon shows")
        shot("catalogue")

        open_page("/outbox")
        shot("outbox")
        open_page("/audit")
        expect("withdrawals.complete" in driver.find_element(By.ID, "audit").text, "the audit log has the cash-out")
        shot("audit")
    except Exception as e:  # the test prints this line
        print("console browser test failed: %s" % e, file=sys.stderr)
        if a.shots:
            driver.save_screenshot(os.path.join(a.shots, "failure.png"))
        driver.quit()
        return 1
    driver.quit()
    print("console browser test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
