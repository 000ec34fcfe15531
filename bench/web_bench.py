"""The web page's figures in headless Chromium: the size of kalvor2.wasm and of the page, the
time from the start of the page's load to the splash in the grid, and the time from a key
press to the updated grid (its style and layout included), median over 1,000 keys.

    bench/web_bench.py <page folder>      (scripts/bench.sh builds the page and runs it)
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import browser_page  # noqa: E402

LOADS = 20
KEYS = 1000

# Alternately + and - on the keypad: each key changes the diameter, recomputes every result
# and redraws the cells that changed.
KEY_TIMES = """
const times = [];
for (let i = 0; i < arguments[0]; i += 1) {
  const start = performance.now();
  if (i % 2 === 0) window.kalvor2.press('NumpadAdd', '+', 0);
  else window.kalvor2.press('NumpadSubtract', '-', 0);
  document.getElementById('screen').getBoundingClientRect();  // style and layout done
  times.push(performance.now() - start);
}
return times;
"""


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    wasm = os.path.getsize(os.path.join(folder, "kalvor2.wasm"))
    page = sum(os.path.getsize(os.path.join(folder, name))
               for name in ("index.html", "kalvor2.js", "kalvor2.css", "kalvor2.wasm"))
    with browser_page.static_server(folder) as address:
        with browser_page.headless_chromium() as driver:
            splash = []
            for _ in range(LOADS):
                browser_page.open_page(driver, address)
                browser_page.wait_for_state(driver, "pause")
                splash.append(driver.execute_script("return window.kalvor2.timings.splash"))
            browser_page.press(driver, "ShiftLeft", "Shift", 1)
            browser_page.wait_for_state(driver, "panel")
            times = sorted(driver.execute_script(KEY_TIMES, KEYS))
            version = driver.capabilities.get("browserVersion", "?")
    print(f"Chromium {version}, headless, page on 127.0.0.1")
    print(f"kalvor2.wasm            {wasm:>9,} bytes")
    print(f"page (html, js, css, wasm) {page:>6,} bytes")
    print(f"load to splash          first {splash[0]:.1f} ms, median of {LOADS} {statistics.median(splash):.1f} ms")
    print(f"key to grid             median {statistics.median(times) * 1000:.0f} us, "
          f"90th {times[int(0.9 * len(times))] * 1000:.0f} us, max {times[-1] * 1000:.0f} us, "
          f"mean {statistics.mean(times) * 1000:.0f} us over {KEYS} keys")


if __name__ == "__main__":
    main()
