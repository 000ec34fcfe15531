"""The web page in headless Chromium: a plain static server on 127.0.0.1 over the page's
folder, and a browser driven by Debian's chromium-driver through Selenium. Shared by the page
test and the page benchmark."""

import contextlib
import functools
import http.server
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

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


class _LoopbackService(Service):
    """Debian's chromedriver, reached at 127.0.0.1. Selenium's own Service looks for it under
    the name "localhost", which a bare system (a chroot without /etc/hosts) may not resolve,
    or resolve only after slow lookups on a closed network."""

    @property
    def service_url(self):
        return f"http://127.0.0.1:{self.port}"

    def is_connectable(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _wait_until_listening(port, process, what):
    deadline = time.monotonic() + 30
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{what} did not start")
            time.sleep(0.05)


@contextlib.contextmanager
def headless_chromium():
    """A fresh headless Chromium with an empty profile, kept off the network. The browser is
    started here with its DevTools on 127.0.0.1 and chromedriver attaches to that address, for
    chromedriver would otherwise look for the browser it starts under the name "localhost"."""
    profile = tempfile.mkdtemp(prefix="kalvor2-chromium-")
    port = _free_port()
    command = [_chromium_binary(), "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--window-size=1280,800", f"--user-data-dir={profile}",
               f"--remote-debugging-port={port}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses its sandbox to root
    browser = subprocess.Popen(command + ["about:blank"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        _wait_until_listening(port, browser, "chromium")
        options = webdriver.ChromeOptions()
        options.debugger_address = f"127.0.0.1:{port}"
        service = _LoopbackService(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        driver = webdriver.Chrome(service=service, options=options)
        try:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": _HELD_PAUSES})
            yield driver
        finally:
            driver.quit()
    finally:
        browser.terminate()
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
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
