"""Headless Chromium driven by Debian's chromium-driver through Selenium, for the tests that
measure what the browser draws (the README's picture)."""

import contextlib
import os
import shutil
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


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
