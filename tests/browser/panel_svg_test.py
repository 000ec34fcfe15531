"""The README's picture, docs/panel.svg, as the browsers of its readers draw it: headless
Chromium (through chromium-driver) and headless Firefox (through its own Marionette protocol).
In both, every character of every text must be drawn, blanks included, with its start exactly
at the left edge of its cell of the 10 x 20 pixel grid and its glyph within the cell; the
picture must be the 80 x 25 cells' size."""

import argparse
import contextlib
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

# What the browser measures: for each text, its characters against the cells its x list names.
_MEASURE = """
const root = document.documentElement;
const box = root.getBoundingClientRect();
const problems = [];
let glyphs = 0, blanks = 0;
const texts = [...document.querySelectorAll('text')];
for (const text of texts) {
  const cells = text.getAttribute('x').trim().split(/ +/).map(Number);
  const baseline = Number(text.getAttribute('y'));
  const content = text.textContent;
  const drawn = text.getNumberOfChars();
  if (drawn !== cells.length || content.length !== cells.length) {
    problems.push(`${JSON.stringify(content)}: ${drawn} characters drawn, ${content.length} in the text, ` +
                  `${cells.length} cells`);
    continue;
  }
  for (let i = 0; i < drawn; i++) {
    const start = text.getStartPositionOfChar(i);
    if (Math.abs(start.x - cells[i]) > 0.01 || Math.abs(start.y - baseline) > 0.01) {
      problems.push(`${JSON.stringify(content[i])} of ${JSON.stringify(content)} starts at ` +
                    `(${start.x}, ${start.y}), its cell at (${cells[i]}, ${baseline})`);
    }
    if (content[i] === ' ') { blanks++; continue; }
    glyphs++;
    const extent = text.getExtentOfChar(i);
    if (extent.x < cells[i] - 0.5 || extent.x + extent.width > cells[i] + 10.5) {
      problems.push(`${JSON.stringify(content[i])} of ${JSON.stringify(content)} spans ` +
                    `${extent.x}..${extent.x + extent.width}, its cell ${cells[i]}..${cells[i] + 10}`);
    }
  }
}
return {width: box.width, height: box.height, texts: texts.length, glyphs, blanks, problems};
"""


def check(browser, result):
    failures = list(result["problems"])
    if (result["width"], result["height"]) != (800, 500):
        failures.append(f"the picture is {result['width']} x {result['height']} pixels, not 800 x 500")
    if result["texts"] == 0 or result["glyphs"] < 300 or result["blanks"] == 0:
        failures.append(f"too little text to judge: {result}")
    for failure in failures[:20]:
        print(f"panel_svg: {browser}: {failure}")
    verdict = "FAILED" if failures else "ok"
    print(f"panel_svg: {browser}: {result['texts']} texts, {result['glyphs']} glyphs and {result['blanks']} "
          f"blanks at their cells: {verdict}")
    return not failures


def measure_in_chromium(url):
    sys.path.insert(0, str(pathlib.Path(__file__).parent))
    import browser_page
    with browser_page.headless_chromium() as driver:
        driver.get(url)
        return driver.execute_script(_MEASURE)


class _Marionette:
    """The few commands of Firefox's remote protocol that the test needs: length-prefixed
    JSON messages over a local socket."""

    def __init__(self, port):
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self._pending = b""
        self._id = 0
        self._receive()  # the greeting

    def _receive(self):
        while b":" not in self._pending:
            self._pending += self._read()
        length, rest = self._pending.split(b":", 1)
        while len(rest) < int(length):
            rest += self._read()
        message, self._pending = rest[:int(length)], rest[int(length):]
        return json.loads(message)

    def _read(self):
        data = self._socket.recv(65536)
        if not data:
            raise RuntimeError("firefox closed the connection")
        return data

    def command(self, name, parameters):
        self._id += 1
        data = json.dumps([0, self._id, name, parameters]).encode()
        self._socket.sendall(str(len(data)).encode() + b":" + data)
        _, _, error, result = self._receive()
        if error:
            raise RuntimeError(f"{name}: {error}")
        return result

    def close(self):
        self._socket.close()


@contextlib.contextmanager
def headless_firefox():
    """A fresh headless Firefox with an empty profile, kept off the network, whose Marionette
    listens on a port of the system's choosing (written into the profile)."""
    firefox = shutil.which("firefox") or shutil.which("firefox-esr")
    if not firefox:
        raise RuntimeError("firefox is not installed (scripts/deps.sh test installs it)")
    profile = pathlib.Path(tempfile.mkdtemp(prefix="kalvor2-firefox-"))
    (profile / "user.js").write_text("\n".join([
        'user_pref("marionette.port", 0);',
        'user_pref("browser.shell.checkDefaultBrowser", false);',
        'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
        'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
        'user_pref("app.update.disabledForTesting", true);',
        'user_pref("network.proxy.type", 0);',
        'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    ]) + "\n")
    environment = dict(os.environ, MOZ_HEADLESS="1", HOME=str(profile))
    browser = subprocess.Popen([firefox, "--headless", "--marionette", "--no-remote", "--profile", str(profile),
                                "about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment, start_new_session=True)
    try:
        port_file = profile / "MarionetteActivePort"
        deadline = time.monotonic() + 60
        while not port_file.exists() or not port_file.read_text().strip():
            if browser.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("firefox did not start its remote protocol")
            time.sleep(0.1)
        client = _Marionette(int(port_file.read_text()))
        try:
            client.command("WebDriver:NewSession", {"capabilities": {}})
            yield client
            client.command("WebDriver:DeleteSession", {})
        finally:
            client.close()
    finally:
        browser.terminate()
        try:
            browser.wait(timeout=15)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


def measure_in_firefox(url):
    with headless_firefox() as firefox:
        firefox.command("WebDriver:Navigate", {"url": url})
        return firefox.command("WebDriver:ExecuteScript", {"script": _MEASURE, "args": []})["value"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--svg", required=True, help="the picture")
    parser.add_argument("--browser", choices=["chromium", "firefox", "both"], default="both")
    arguments = parser.parse_args()
    url = pathlib.Path(arguments.svg).resolve().as_uri()
    passed = True
    if arguments.browser in ("chromium", "both"):
        passed &= check("chromium", measure_in_chromium(url))
    if arguments.browser in ("firefox", "both"):
        passed &= check("firefox", measure_in_firefox(url))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
