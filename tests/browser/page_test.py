"""The web page in a real browser: loads the assembled page from a local static server in
headless Chromium, presses keys and holds the grid the page draws (every glyph through
screenText(), every colour through cell()) to the golden screens of the native build."""

import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_page  # noqa: E402

PAGE_DIR = None
GOLDEN_DIR = None
PALETTE = None

ROWS = 25
COLUMNS = 80


def read_palette():
    """The sixteen (red, green, blue) rows of the program's one palette."""
    with open(PALETTE, encoding="utf-8") as file:
        table = file.read().split("kVgaPalette", 1)[1].split("};", 1)[0]
    rows = re.findall(r"\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), 0x([0-9A-F]{2})\}", table)
    assert len(rows) == 16, rows
    return [tuple(int(level, 16) for level in row) for row in rows]


def read_golden(name):
    """The glyph rows and the (fg, bg) of every cell of a golden file."""
    with open(os.path.join(GOLDEN_DIR, name + ".txt"), encoding="utf-8") as file:
        lines = file.read().split("\n")

    def section(title):
        start = lines.index(title) + 3  # the title and the two ruler lines
        return [line[line.index("|") + 1:line.rindex("|")] for line in lines[start:start + ROWS]]

    glyphs = section("glyphs")
    colour_map = section("colours")
    legend = {}
    for line in lines[lines.index("legend") + 1:]:
        parts = line.split(" ")
        if len(parts) == 4 and parts[2] == "on":
            legend[parts[0]] = (int(parts[1]), int(parts[3]))
    colours = [[legend[mark] for mark in row] for row in colour_map]
    return glyphs, colours


def drawn_cells(driver):
    """Every cell() of the page, row by row."""
    return driver.execute_script("""
        const rows = [];
        for (let row = 1; row <= 25; row += 1) {
          const cells = [];
          for (let column = 1; column <= 80; column += 1) {
            const c = window.kalvor2.cell(row, column);
            cells.push([c.char, c.fg, c.bg]);
          }
          rows.push(cells);
        }
        return rows;""")


class PageCase(unittest.TestCase):
    """One browser for the cases of a class, the page loaded afresh for each."""

    @classmethod
    def setUpClass(cls):
        cls._server = browser_page.static_server(PAGE_DIR)
        cls.address = cls._server.__enter__()
        cls._browser = browser_page.headless_chromium()
        cls.driver = cls._browser.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls._browser.__exit__(None, None, None)
        cls._server.__exit__(None, None, None)

    def setUp(self):
        # Each case starts as on a machine that never saved: no PARAM.DAT in the storage. The
        # pauses wait for the test's keys, so that a slow machine cannot end one meanwhile.
        self.driver.get(self.address)
        self.driver.execute_script("window.localStorage.clear()")
        browser_page.hold_pauses(self.driver, self.pauses_held)
        browser_page.open_page(self.driver, self.address)

    pauses_held = True

    def press(self, code, key, modifiers=0):
        self.assertTrue(browser_page.press(self.driver, code, key, modifiers), f"the page left {code} to the browser")

    def end_splash(self):
        browser_page.wait_for_state(self.driver, "pause")
        self.press("ShiftLeft", "Shift", 1)  # a bare Shift ends the pause
        browser_page.wait_for_state(self.driver, "panel")

    def assert_screen(self, golden):
        glyphs, colours = read_golden(golden)
        text = self.driver.execute_script("return window.kalvor2.screenText()")
        self.assertEqual(len(text), ROWS)
        for row in range(ROWS):
            self.assertEqual(text[row], glyphs[row], f"{golden}: row {row + 1} as drawn")
        cells = drawn_cells(self.driver)
        for row in range(ROWS):
            for column in range(COLUMNS):
                char, fg, bg = cells[row][column]
                where = f"{golden}: row {row + 1}, column {column + 1}"
                self.assertEqual(char, glyphs[row][column], where)
                self.assertEqual((fg, bg), colours[row][column], where + " colours")


class PageTest(PageCase):

    def test_the_cell_classes_show_the_programs_palette(self):
        shown = self.driver.execute_script("""
            const out = [];
            for (let n = 0; n < 16; ++n) {
              const span = document.createElement("span");
              span.className = "f" + n + (n < 8 ? " b" + n : "");
              document.body.appendChild(span);
              const style = getComputedStyle(span);
              out.push([style.color, style.backgroundColor]);
              span.remove();
            }
            return out;""")
        for n, rgb in enumerate(read_palette()):
            expected = "rgb(%d, %d, %d)" % rgb
            self.assertEqual(shown[n][0], expected, f"foreground class f{n}")
            if n < 8:
                self.assertEqual(shown[n][1], expected, f"background class b{n}")

    def test_splash_then_the_default_panel(self):
        browser_page.wait_for_state(self.driver, "pause")
        self.assert_screen("splash")
        self.end_splash()
        self.assert_screen("defaults")

    def test_plus_on_the_diameter(self):
        self.end_splash()
        self.press("Equal", "+", 1)
        self.assert_screen("diameter_plus")

    def test_down_pressed_during_the_splash_ends_it_and_stays_pending(self):
        browser_page.wait_for_state(self.driver, "pause")
        self.press("ArrowDown", "ArrowDown")
        browser_page.wait_for_state(self.driver, "panel")
        self.assert_screen("selection_4")

    def test_accuracy_line_on_n(self):
        self.end_splash()
        self.press("KeyN", "n")
        self.assert_screen("accuracy_defaults")

    def test_a_save_comes_back_after_a_reload(self):
        self.end_splash()
        self.press("NumpadAdd", "+")
        self.press("KeyM", "m")
        browser_page.wait_for_state(self.driver, "pause")  # the confirmation's second
        self.press("ShiftLeft", "Shift", 1)
        browser_page.wait_for_state(self.driver, "panel")
        stored = self.driver.execute_script("return window.localStorage.getItem('kalvor2/PARAM.DAT')")
        self.assertEqual(stored, " 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n")  # print form, CR LF
        browser_page.open_page(self.driver, self.address)
        self.end_splash()
        self.assert_screen("diameter_plus")

    def test_a_refused_write_says_not_saved_and_keeps_the_design(self):
        self.end_splash()
        self.driver.execute_script(
            "Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); }")
        self.press("NumpadAdd", "+")
        self.press("KeyM", "m", 4)  # Ctrl+M saves, as M does
        browser_page.wait_for_state(self.driver, "pause")
        row21 = self.driver.execute_script("return window.kalvor2.screenText()[20]")
        self.assertEqual(row21[29:50], " *** NON SALVATO *** ")
        self.press("ShiftLeft", "Shift", 1)
        browser_page.wait_for_state(self.driver, "panel")
        self.assert_screen("diameter_plus")
        self.assertIsNone(self.driver.execute_script("return window.localStorage.getItem('kalvor2/PARAM.DAT')"))

    def test_enter_and_ctrl_m_are_told_apart(self):
        self.end_splash()
        self.press("Enter", "Enter")  # recomputes on the diameter: nothing changes
        self.assert_screen("defaults")
        self.assertEqual(self.driver.execute_script("return window.kalvor2.state()"), "panel")

    def test_notes_viewer_and_back(self):
        self.end_splash()
        self.press("KeyH", "h")
        browser_page.wait_for_state(self.driver, "viewer")
        self.driver.implicitly_wait(0)
        viewer = self.driver.execute_script(
            "const v = document.getElementById('viewer'); return v.hidden ? null : v.textContent")
        for _ in range(50):
            if viewer:
                break
            viewer = self.driver.execute_script(
                "const v = document.getElementById('viewer'); return v.hidden ? null : v.textContent")
        with open(os.path.join(PAGE_DIR, "note.txt"), encoding="utf-8") as file:
            first_line = file.readline().rstrip("\r\n")[:80]
        self.assertIn(first_line, viewer)
        self.press("Space", " ")
        self.press("KeyQ", "q")
        browser_page.wait_for_state(self.driver, "panel")
        self.assert_screen("defaults")

    def test_escape_ends_and_offers_a_restart(self):
        self.end_splash()
        self.press("Escape", "Escape")
        browser_page.wait_for_state(self.driver, "ended")
        text = self.driver.execute_script("return window.kalvor2.screenText()")
        self.assertEqual(text, [" " * COLUMNS] * ROWS)
        self.assertTrue(self.driver.execute_script("return !document.getElementById('ended').hidden"))
        self.driver.find_element("id", "restart").click()
        browser_page.wait_for_state(self.driver, "pause")
        self.assert_screen("splash")

    def test_a_real_key_event_reaches_the_program_and_not_the_browser(self):
        self.end_splash()
        prevented = self.driver.execute_script("""
            const event = new KeyboardEvent('keydown', { code: 'ArrowDown', key: 'ArrowDown', cancelable: true });
            window.dispatchEvent(event);
            return event.defaultPrevented;""")
        self.assertTrue(prevented)
        self.assert_screen("selection_4")


class ChangedWasmTest(unittest.TestCase):
    """The integrity of the executable is the browser's: a wasm that is not the one the build
    hashed never runs."""

    def test_a_changed_wasm_is_refused(self):
        folder = tempfile.mkdtemp(prefix="kalvor2-page-")
        try:
            shutil.copytree(PAGE_DIR, folder, dirs_exist_ok=True)
            with open(os.path.join(folder, "kalvor2.wasm"), "r+b") as wasm:
                wasm.seek(-1, os.SEEK_END)
                last = wasm.read(1)
                wasm.seek(-1, os.SEEK_END)
                wasm.write(bytes([last[0] ^ 0xFF]))
            with browser_page.static_server(folder) as address, browser_page.headless_chromium() as driver:
                driver.get(address)
                browser_page.WebDriverWait(driver, 10).until(
                    lambda d: d.execute_script("return !document.getElementById('notice').hidden"),
                    "the page never said it could not start")
                self.assertIn("non si avvia", driver.execute_script(
                    "return document.getElementById('notice').textContent"))
                self.assertEqual(driver.execute_script("return window.kalvor2.state()"), "loading")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class PauseTimerTest(PageCase):
    """The pauses on their own timers, as the page runs them for a user."""

    pauses_held = False

    def test_the_confirmation_ends_by_itself_and_the_notice_goes(self):
        self.end_splash()
        self.press("KeyM", "m")
        browser_page.wait_for_state(self.driver, "pause")
        self.assertEqual(self.driver.execute_script("return window.kalvor2.screenText()[20]")[29:50],
                         " *** MEMORIZZATO *** ")
        browser_page.wait_for_state(self.driver, "panel")  # about a second later
        self.assert_screen("defaults")


def main():
    global PAGE_DIR, GOLDEN_DIR, PALETTE
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the assembled page folder")
    parser.add_argument("--golden", required=True, help="the folder of the golden screens")
    parser.add_argument("--palette", required=True, help="the program's palette (src/base/palette.hpp)")
    args, rest = parser.parse_known_args()
    PAGE_DIR, GOLDEN_DIR, PALETTE = args.page, args.golden, args.palette
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
