"""The web page in headless Chromium: a plain static server on 127.0.0.1 over the page's
folder, and a browser driven by Debian's chromium-driver through Selenium. Shared by the page
test and the page benchmark."""

import contextlib
import functools
import http.server
import os
import shutil
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait


# Run before the page's own scripts: while the tab's sessionStorage says "kalvor2-hold-pauses",
# the page's timers of half a second and more never fire, so that a pause lasts until the
# test presses a key however slow the machine; short timers run as they are.
_HELD_PAUSES = """
(() => {
  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = (callback, milliseconds, ...rest) =>
    sessionStorage.getItem('kalvor2-hold-pauses') && milliseconds >= 500 ? 0 : setTimer(callback, milliseconds, ...rest);
})();
"""


def hold_pauses(driver, held=True):
    """Makes the pauses of the pages loaded from now on in this tab last until a key press."""
    if held:
        driver.execute_script("sessionStorage.setItem('kalvor2-hold-pauses', '1')")
    else:
        driver.execute_script("sessionStorage.removeItem('kalvor2-hold-pauses')")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def static_server(folder):
    """Serves `folder` on 127.0.0.1 at a free port; yields the page's address."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/index.html"
    finally:
        server.shutdown()
        server.server_close()


def _chromium_binary():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("chromium is not installed (scripts/deps.sh test installs it)")


@contextlib.contextmanager
def headless_chromium():
    """A fresh headless Chromium with an empty profile, kept off the network."""
    profile = tempfile.mkdtemp(prefix="kalvor2-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = _chromium_binary()
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1280,800",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses its sandbox to root
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": _HELD_PAUSES})
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def wait_for_state(driver, state, timeout=10):
    """Waits until the program is in `state` ("panel", "pause", "viewer", "ended")."""
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return window.kalvor2 ? window.kalvor2.state() : null") == state,
        f"the page never reached the state {state!r}")


def open_page(driver, address):
    """Loads the page and waits for its first screen."""
    driver.get(address)
    WebDriverWait(driver, 10).until(
        lambda d: d.execute_script("return !!window.kalvor2 && window.kalvor2.state() !== 'loading'"),
        "the page never showed its first screen")


def press(driver, code, key, modifiers=0):
    """One key press through window.kalvor2.press; true when the page took it."""
    return driver.execute_script("return window.kalvor2.press(arguments[0], arguments[1], arguments[2])",
                                 code, key, modifiers)
