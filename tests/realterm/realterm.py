#!/usr/bin/env python3
"""kalvor2 in real terminal emulators, driven by real key presses.

X terminals (xterm, kitty, rxvt-unicode) run under an Xvfb of their own, keys are pressed
through XTEST (xdotool focuses the window and presses the key; xterm ignores events sent to a
window), and each screen is read back by the terminal's own means: xterm's XHTML screen dump,
bound to a key in the test's resources (its print-immediate action leaves out the blanks at
a row's end, colours and all); kitty's remote control
(get-text --ansi); a small Perl extension of rxvt-unicode. The multiplexers run without X:
tmux read back as a client attached to it draws it, GNU screen by the tmux pane it draws in
(glyphs and colours), checked against its hardcopy (which holds the low byte of each glyph).
The cases are the rows of the sessions panel_keys and short_run of tests/cases/sessions.cases,
the table the other stages run too, each terminal taking the rows it can; every screen is
compared cell by cell, glyph and colour, with the golden screens of the panel's tests. Writes
a table of the cases, screenshots of the
X terminals and the screens read back into the output directory; prints one line per case,
"realterm: <terminal>: <case>: ok" or "... failed: <why>" (a terminal's run with a failure is
run once more), then a "FAILED" line for each case that failed in the end, and exits non-zero
when any did.

Usage: realterm.py --binary kalvor2 --lis lis --source <tree> --out <dir> [--only name,...]
"""
import argparse
import html
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time



def read_palette():
    """The sixteen PC colours as 0xRRGGBB, from the program's one palette (src/base/palette.hpp)."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "base", "palette.hpp")
    with open(header, encoding="utf-8") as text:
        table = re.search(r"kVgaPalette = \{\{(.*?)\}\};", text.read(), re.S).group(1)
    rows = re.findall(r"\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), 0x([0-9A-F]{2})\}", table)
    if len(rows) != 16:
        raise SystemExit(f"realterm: {header}: kVgaPalette has {len(rows)} colours, not 16")
    return [int(r + g + b, 16) for r, g, b in rows]


VGA = read_palette()
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
WAIT = 5.0  # seconds; every wait ends as soon as its condition holds

# ---- colours and screens ------------------------------------------------------------------


def pc_of_ansi(n):
    return ANSI_TO_PC[n] if n < 8 else ANSI_TO_PC[n - 8] + 8


def pc_of_rgb(rgb):
    """The VGA colour nearest to `rgb`: a terminal of 256 colours shows the nearest it has."""
    r, g, b = rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF
    return min(range(16), key=lambda i: ((VGA[i] >> 16) - r) ** 2 + (((VGA[i] >> 8) & 0xFF) - g) ** 2 + ((VGA[i] & 0xFF) - b) ** 2)


def pc_of_256(n):
    if n < 16:
        return pc_of_ansi(n)
    if n < 232:
        levels = [0, 95, 135, 175, 215, 255]
        i = n - 16
        return pc_of_rgb((levels[i // 36] << 16) | (levels[i // 6 % 6] << 8) | levels[i % 6])
    v = 8 + 10 * (n - 232)
    return pc_of_rgb((v << 16) | (v << 8) | v)


class Screen:
    """Cells of glyph, foreground and background (PC colours; None: the terminal's default)."""

    def __init__(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.cells = [[[" ", None, None] for _ in range(columns)] for _ in range(rows)]

    def at(self, row, column):
        return self.cells[row - 1][column - 1]

    def text(self):
        return "\n".join("".join(c[0] for c in line) for line in self.cells)

    def dump(self):
        def colour(v):
            return "-" if v is None else "%X" % v
        rows = [self.text(), ""]
        rows += [" ".join(colour(c[1]) + colour(c[2]) for c in line) for line in self.cells]
        return "\n".join(rows) + "\n"


def parse_sgr_lines(text, rows, columns):
    """Lines of text with SGR sequences (xterm's print, kitty's get-text, tmux's capture)."""
    screen = Screen(rows, columns)
    fg = bg = None
    reverse = False
    lines = text.split("\n")
    for row, line in enumerate(lines[:rows], start=1):
        column = 1
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b":
                if line[i + 1:i + 2] == "[":
                    end = i + 2
                    while end < len(line) and not ("\x40" <= line[end] <= "\x7e"):
                        end += 1
                    if end < len(line) and line[end] == "m":
                        fg, bg, reverse = apply_sgr(line[i + 2:end], fg, bg, reverse)
                    i = end + 1
                else:
                    i += 3 if line[i + 1:i + 2] in ("#", "(", ")") else 2
                continue
            if ch == "\r":
                i += 1
                continue
            if column <= columns:
                shown_fg, shown_bg = (bg, fg) if reverse else (fg, bg)
                screen.cells[row - 1][column - 1] = [ch, shown_fg, shown_bg]
            column += 1
            i += 1
    return screen


def apply_sgr(params, fg, bg, reverse):
    p = [int(x) if x else 0 for x in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(p):
        n = p[i]
        if n in (38, 48):
            value = None
            if i + 2 < len(p) and p[i + 1] == 5:
                value = pc_of_256(p[i + 2])
                i += 2
            elif i + 4 < len(p) and p[i + 1] == 2:
                value = pc_of_rgb((p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4])
                i += 4
            if n == 38:
                fg = value
            else:
                bg = value
        elif n == 0:
            fg = bg = None
            reverse = False
        elif n == 7:
            reverse = True
        elif n == 27:
            reverse = False
        elif n == 39:
            fg = None
        elif n == 49:
            bg = None
        elif 30 <= n <= 37:
            fg = pc_of_ansi(n - 30)
        elif 90 <= n <= 97:
            fg = pc_of_ansi(n - 90 + 8)
        elif 40 <= n <= 47:
            bg = pc_of_ansi(n - 40)
        elif 100 <= n <= 107:
            bg = pc_of_ansi(n - 100 + 8)
        i += 1
    return fg, bg, reverse


def read_golden(path):
    """The glyphs and colours of a golden screen file."""
    lines = open(path, encoding="utf-8").read().split("\n")
    rowform = re.compile(r"^ ?(\d+) \|(.*)\|$")
    glyphs, colours, legend = {}, {}, {}
    section = None
    for line in lines:
        if line in ("glyphs", "colours", "legend"):
            section = line
            continue
        m = rowform.match(line)
        if m and section == "glyphs":
            glyphs[int(m.group(1))] = m.group(2)
        elif m and section == "colours":
            colours[int(m.group(1))] = m.group(2)
        elif section == "legend" and re.match(r"^\S \d+ on \d+$", line):
            key, fg, _, bg = line.split(" ")
            legend[key] = (int(fg), int(bg))
    screen = Screen(25, 80)
    for row in range(1, 26):
        for column in range(1, 81):
            fg, bg = legend[colours[row][column - 1]]
            screen.cells[row - 1][column - 1] = [glyphs[row][column - 1], fg, bg]
    return screen


def differences(actual, golden, row_offset=0, column_offset=0, free=None, glyphs_only=False):
    """The cells where `actual` does not show `golden` at the offset, as a short text; a blank
    shows only its background. `free` maps cells of the golden screen (row, column) to the glyph
    they show instead, in any colour."""
    free = free or {}
    wrong = []
    for row in range(1, golden.rows + 1):
        for column in range(1, golden.columns + 1):
            want = golden.at(row, column)
            if (row, column) in free:
                want = [free[(row, column)], None, None]
            r, c = row + row_offset, column + column_offset
            got = actual.at(r, c) if r <= actual.rows and c <= actual.columns else ["?", None, None]
            bad = got[0] != want[0]
            if not glyphs_only and (row, column) not in free:
                bad = bad or got[2] != want[2] or (want[0] != " " and got[1] != want[1])
            if bad:
                wrong.append((row, column, want, got))
    if not wrong:
        return ""
    row, column, want, got = wrong[0]
    return "%d cells differ, first at %d,%d: expected %r %s on %s, got %r %s on %s" % (
        len(wrong), row, column, want[0], want[1], want[2], got[0], got[1], got[2])


# ---- processes --------------------------------------------------------------------------


def run(argv, env=None, check=False, timeout=30):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (argv[0], result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def wait_until(condition, timeout=WAIT, interval=0.05):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


class Xvfb:
    """An X server of its own: -displayfd picks a display no other run uses."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            byte = os.read(read_end, 1)
            if not byte:
                raise RuntimeError("Xvfb did not start")
            number += byte
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)


# ---- the terminals ------------------------------------------------------------------------


class Terminal:
    """One terminal running one command; subclasses start it, press keys and read it back."""
    x11 = False
    name = version = term = ""
    keypad = False      # sends the keypad's own keys (NumLock on and off)
    kitty = False       # speaks the kitty keyboard protocol (bare modifiers, Ctrl+M apart)
    ctrl_m_apart = False  # Ctrl+M arrives as a key of its own
    glyphs_only = False   # no colours in the read back

    def __init__(self, stage, work):
        self.stage, self.work = stage, work
        self.rows, self.columns = 25, 80

    def abilities(self):
        """What the table's rows may need of this terminal (see tests/cases/sessions.cases)."""
        have = {"resize", "given-back", "ctrl-bracket"}
        if self.keypad:
            have.add("keypad")
        if self.kitty:
            have |= {"kitty", "bare-modifiers"}
        if self.ctrl_m_apart:
            have.add("ctrl-m-apart")
        return have

    def key_names(self, keys):
        """The table's key names as xdotool's keysyms."""
        return [xdotool_key(k) for k in keys]

    def close(self):
        pass


XDOTOOL_KEYS = {"+": "plus", "-": "minus", "PgUp": "Prior", "PgDn": "Next", "Enter": "Return", "Esc": "Escape",
                "Space": "space", "NumLock": "Num_Lock", "Shift": "Shift_L", "Control": "Control_L", "Alt": "Alt_L",
                "[": "bracketleft"}


def xdotool_key(key):
    for prefix, modifier in (("Ctrl+", "ctrl+"), ("Alt+", "alt+"), ("Shift+", "shift+")):
        if key.startswith(prefix) and len(key) == len(prefix) + 1:
            return modifier + XDOTOOL_KEYS.get(key[-1], key[-1].lower())
    return XDOTOOL_KEYS.get(key, key)


class XTerminal(Terminal):
    x11 = True

    def __init__(self, stage, work):
        super().__init__(stage, work)
        self.process = None
        self.window = None
        self.env = dict(stage.x_env)

    def launch(self, argv):
        self.log = os.path.join(self.stage.args.out, re.sub(r"[^a-z0-9]+", "-", self.name.lower()) + ".log")
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(argv, env=self.env, cwd=self.work, stdout=log, stderr=log,
                                            start_new_session=True)
        self.window = wait_until(lambda: self.find_window() or self.process.poll() is not None, timeout=30)
        if self.window is True or not self.window:
            raise RuntimeError("%s opened no window (exit status %s; see %s)" % (
                self.name, self.process.poll(), os.path.basename(self.log)))
        run(["xdotool", "windowfocus", "--sync", self.window], env=self.env)

    def find_window(self):
        out = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], env=self.env)
        ids = [line for line in out.split() if line.isdigit()]
        return ids[0] if ids else None

    def press(self, keys):
        run(["xdotool", "windowfocus", "--sync", self.window], env=self.env)
        for key in self.key_names(keys):
            run(["xdotool", "key", "--clearmodifiers", key], env=self.env)
            time.sleep(0.03)

    def resize(self, columns, rows):
        run(["xdotool", "windowsize", "--usehints", self.window, str(columns), str(rows)], env=self.env)
        self.rows, self.columns = rows, columns

    def screenshot(self, path):
        run(["import", "-window", self.window, path], env=self.env)

    def close(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)


class Xterm(XTerminal):
    name = "xterm"
    term = "xterm-256color"
    keypad = True
    ctrl_m_apart = True  # modifyOtherKeys, which the program asks for

    def start(self, command):
        self.version = run(["xterm", "-v"]).strip()
        # Its print-immediate action leaves out the blanks at a row's end, colours and all;
        # the XHTML dump has every cell.
        self.launch(["xterm", "-geometry", "80x25+0+0", "-fa", "DejaVu Sans Mono", "-fs", "11", "-u8",
                     "-xrm", "XTerm*VT100.translations: #override <Key>F12: dump-html()",
                     "-e"] + command)

    def dumps(self):
        return sorted(f for f in os.listdir(self.work) if f.startswith("xterm.") and f.endswith(".xhtml"))

    def read(self):
        for old in self.dumps():
            os.unlink(os.path.join(self.work, old))
        self.press(["F12"])

        def dumped():
            names = self.dumps()
            if not names:
                return None
            path = os.path.join(self.work, names[0])
            text = open(path, encoding="utf-8", errors="replace").read()
            return text if text.rstrip().endswith("</html>") else None
        text = wait_until(dumped)
        if not text:
            raise RuntimeError("xterm dumped no screen")
        for old in self.dumps():
            os.unlink(os.path.join(self.work, old))
        return parse_xhtml(text, self.rows, self.columns)


def parse_xhtml(text, rows, columns):
    """xterm's XHTML screen dump: one line of spans per row, each with its colours."""
    screen = Screen(rows, columns)
    body = text[text.index("<pre>") + 5:text.index("</pre>")]
    span = re.compile(r"<span[^>]*style='color: rgb\(([\d.]+)%, ([\d.]+)%, ([\d.]+)%\); "
                      r"background: rgb\(([\d.]+)%, ([\d.]+)%, ([\d.]+)%\)'>(.*?)</span>", re.S)

    def colour(r, g, b):
        return pc_of_rgb((round(float(r) * 2.55) << 16) | (round(float(g) * 2.55) << 8) | round(float(b) * 2.55))
    for row, line in enumerate(body.split("\n")[:rows]):
        column = 0
        for m in span.finditer(line):
            fg, bg = colour(*m.group(1, 2, 3)), colour(*m.group(4, 5, 6))
            for ch in html.unescape(m.group(7)).replace("\xa0", " "):
                if column < columns:
                    screen.cells[row][column] = [ch, fg, bg]
                column += 1
    return screen


class Kitty(XTerminal):
    name = "kitty"
    term = "xterm-kitty"
    keypad = kitty = ctrl_m_apart = True

    def start(self, command):
        self.version = " ".join(run(["kitty", "--version"]).split()[:2])
        self.env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        self.socket = "unix:" + os.path.join(self.work, ".kitty.sock")
        self.launch(["kitty", "--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on", self.socket,
                     "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
                     "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=11", "-o", "window_padding_width=0",
                     "-o", "placement_strategy=top-left", "-o", "enable_audio_bell=no",
                     "-o", "update_check_interval=0"] + command)

    def read(self):
        text = run(["kitty", "@", "--to", self.socket, "get-text", "--ansi"], env=self.env)
        return parse_sgr_lines(text, self.rows, self.columns)

    def resize(self, columns, rows):
        run(["kitty", "@", "--to", self.socket, "resize-os-window", "--unit", "cells",
             "--width", str(columns), "--height", str(rows)], env=self.env)
        self.rows, self.columns = rows, columns


class Urxvt(XTerminal):
    name = "rxvt-unicode"
    term = "rxvt-unicode-256color"
    keypad = True

    def start(self, command):
        found = re.search(r"v([0-9][0-9.]*)", run(["urxvt", "-help"]))
        self.version = "rxvt-unicode " + (found.group(1) if found else "?")
        self.cells = os.path.join(self.work, ".cells")
        self.env["KALVOR_CELLS"] = self.cells
        self.launch(["urxvt", "-geometry", "80x25+0+0", "-fn", "xft:DejaVu Sans Mono:size=11", "-sl", "0",
                     "-perl-lib", os.path.join(self.stage.source, "tests", "realterm", "urxvt"), "-pe", "cells",
                     "-keysym.F12", "perl:cells:dump", "-e"] + command)

    def read(self):
        if os.path.exists(self.cells):
            os.unlink(self.cells)
        self.press(["F12"])
        if not wait_until(lambda: os.path.exists(self.cells)):
            raise RuntimeError("rxvt-unicode wrote no cells")
        lines = open(self.cells, encoding="utf-8", errors="replace").read().split("\n")
        screen = Screen(self.rows, self.columns)

        def colour(index):
            return None if index < 2 else pc_of_256(index - 2)
        for row in range(min(self.rows, len(lines) // 2)):
            rends = lines[2 * row].split(" ")
            text = lines[2 * row + 1]
            for column in range(self.columns):
                fg, bg, rv = (int(x) for x in rends[column].split(","))
                fg, bg = colour(fg), colour(bg)
                if rv:
                    fg, bg = bg, fg
                glyph = text[column] if column < len(text) else " "
                screen.cells[row][column] = [glyph, fg, bg]
        return screen


TMUX_KEYS = {"PgUp": "PPage", "PgDn": "NPage", "Esc": "Escape"}


def tmux_key(key):
    """The table's key names as tmux's send-keys names them."""
    if key.startswith("Ctrl+") and len(key) == 6:
        return "C-" + key[-1].lower()
    if key.startswith("Alt+") and len(key) == 5:
        return "M-" + key[-1]
    if key.startswith("Shift+") and len(key) == 7:
        return key[-1].upper()
    return TMUX_KEYS.get(key, key)


class Tmux(Terminal):
    """A private tmux server; read back as a read-only client draws it in a second one."""
    name = "tmux"

    def __init__(self, stage, work, term):
        super().__init__(stage, work)
        self.term = term
        self.socket = os.path.join(work, ".tmux")
        self.version = run(["tmux", "-V"]).strip()

    def tmux(self, *args, socket=None):
        return run(["tmux", "-u", "-S", socket or self.socket, "-f", "/dev/null"] + list(args),
                   env={"LANG": "C.UTF-8", "PATH": os.environ["PATH"]})

    def start(self, command):
        self.tmux(*(["start-server", ";", "set", "-g", "default-terminal", self.term, ";", "set", "-g", "status", "off",
                     ";", "set", "-g", "escape-time", "10", ";", "set", "-g", "remain-on-exit", "on", ";",
                     "new-session", "-d", "-s", "panel", "-x", "80", "-y", "25", "-c", self.work] + command))

    def key_names(self, keys):
        return [tmux_key(k) for k in keys]

    def press(self, keys):
        for key in self.key_names(keys):
            self.tmux("send-keys", "-t", "panel", key)
            time.sleep(0.03)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "panel", "-x", str(columns), "-y", str(rows))
        self.rows, self.columns = rows, columns

    def read(self):
        viewer = os.path.join(self.work, ".viewer")
        self.tmux("set", "-g", "status", "off", ";", "new-session", "-d", "-s", "view", "-x", str(self.columns),
                  "-y", str(self.rows), "tmux", "-u", "-S", self.socket, "attach", "-r", "-f", "ignore-size", "-t", "panel",
                  socket=viewer)
        inner = self.tmux("capture-pane", "-p", "-t", "panel")

        def drawn():
            outer = self.tmux("capture-pane", "-p", "-t", "view", socket=viewer)
            return [l.rstrip() for l in outer.split("\n")] == [l.rstrip() for l in inner.split("\n")]
        wait_until(drawn, timeout=3)
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "view", socket=viewer)
        self.tmux("kill-server", socket=viewer)
        return parse_sgr_lines(text, self.rows, self.columns)

    def close(self):
        self.tmux("kill-server")


class Screen_(Tmux):
    """GNU screen drawing in a tmux pane: glyphs from its hardcopy, colours from the pane."""
    name = "GNU screen"

    def __init__(self, stage, work, term):
        super().__init__(stage, work, "tmux-256color")
        self.inner_term = term
        found = re.search(r"version ([0-9][0-9.]*)", run(["screen", "-v"]))
        self.version = "GNU screen " + (found.group(1) if found else "?")
        self.term = term
        self.screenrc = os.path.join(work, ".screenrc")
        with open(self.screenrc, "w") as rc:
            # altscreen: off by default, when every full-screen program's last screen stays.
            rc.write("startup_message off\ndefutf8 on\naltscreen on\nhardstatus off\nvbell off\nmaptimeout 10\n")
        self.session = "kalvor-%d" % os.getpid()
        self.screendir = os.path.join(work, ".screens")
        os.mkdir(self.screendir, 0o700)

    def start(self, command):
        wrapped = ["env", "SCREENDIR=" + self.screendir, "screen", "-U", "-c", self.screenrc, "-S", self.session,
                   "-T", self.inner_term] + command
        Tmux.start(self, wrapped)

    def screen_command(self, *args):
        return run(["screen", "-S", self.session, "-X"] + list(args),
                   env={"SCREENDIR": self.screendir, "PATH": os.environ["PATH"], "LANG": "C.UTF-8"})

    def close(self):
        # screen detaches when its terminal goes: end it first.
        self.screen_command("quit")
        Tmux.close(self)

    def read(self):
        copy = os.path.join(self.work, ".hardcopy")
        if os.path.exists(copy):
            os.unlink(copy)
        self.screen_command("hardcopy", copy)
        wait_until(lambda: os.path.exists(copy) and os.path.getsize(copy) > 0, timeout=3)
        # screen 4.9 writes the low byte of each character into a hardcopy, UTF-8 or not.
        glyphs = open(copy, "rb").read().split(b"\n") if os.path.exists(copy) else []
        screen = parse_sgr_lines(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "panel"), self.rows, self.columns)
        for row in range(self.rows):
            line = glyphs[row] if row < len(glyphs) else b""
            for column in range(self.columns):
                hard = line[column] if column < len(line) else 0x20
                if hard != ord(screen.cells[row][column][0]) & 0xFF:
                    screen.cells[row][column][0] = "\ufffd"  # the two read-backs disagree
        return screen


# ---- the cases ----------------------------------------------------------------------------


class Stage:
    def __init__(self, args):
        self.args = args
        self.source = args.source
        self.golden = {}
        self.results = []  # (terminal, version, TERM, case, ok, why)
        self.x_env = None
        self.sessions = read_sessions(os.path.join(self.source, "tests", "cases", "sessions.cases"))

    def expected(self, name):
        if name not in self.golden:
            self.golden[name] = read_golden(os.path.join(self.source, "tests", "panel", "golden", name + ".txt"))
        return self.golden[name]

    def record(self, terminal, case, why):
        ok = not why
        self.results.append((terminal.name, terminal.version, terminal.term, case, ok, why))
        print("realterm: %s (TERM=%s): %s: %s" % (terminal.name, terminal.term, case, "ok" if ok else "failed: " + why),
              flush=True)

    def run_terminal(self, make):
        # The panel's keys, then a short run for the user's screen (a resize while the panel
        # shows may change it in the terminal itself: xterm blanks its top line).
        for session in ("panel_keys", "short_run"):
            # A desktop on a shared, loaded machine now and then drops a window or a key: a run
            # with a failure is run once more, and the second run's outcome counts.
            for attempt in (1, 2):
                first = len(self.results)
                work = tempfile.mkdtemp(prefix="kalvor-realterm-")
                try:
                    shutil.copy(os.path.join(self.source, "note.txt"), os.path.join(work, "note.txt"))
                    for name, text in self.sessions[session]["files"]:
                        with open(os.path.join(work, name), "wb") as out:
                            out.write(text.encode("latin-1"))
                    self.cases(make(work), work, session)
                finally:
                    shutil.rmtree(work, ignore_errors=True)
                failed = [r for r in self.results[first:] if not r[4]]
                if not failed or attempt == 2:
                    break
                print("realterm: %s (TERM=%s): %d cases failed; running them again" % (failed[0][0], failed[0][2], len(failed)),
                      flush=True)
                del self.results[first:]

    def command(self, terminal, work):
        """The user's shell around the program: its screen before, the modes before and after."""
        bindir = os.path.join(work, ".bin")
        os.mkdir(bindir)
        # The notes command turns on what a careless viewer might leave on, then pages.
        with open(os.path.join(bindir, "lis"), "w") as lis:
            lis.write("#!/bin/sh\nprintf '\\033[?2004h\\033[?1004h\\033[>1u'\nexec %s \"$@\"\n" % shlex.quote(self.args.lis))
        os.chmod(os.path.join(bindir, "lis"), 0o755)
        modes = os.path.join(self.source, "tests", "realterm", "modes.py")
        script = ("cd %(work)s; python3 %(modes)s before.json; printf 'realterm: the user screen\\n'; %(binary)s; "
                  "echo $? > status; python3 %(modes)s after.json; printf 'realterm: given back\\n'; exec sleep 100000") % {
            "work": shlex.quote(work), "modes": shlex.quote(modes), "binary": shlex.quote(self.args.binary)}
        # Exactly this environment, but for GNU screen's STY, by which a program knows it is inside.
        env = "exec env -i ${STY:+\"STY=$STY\"} TERM=%s LANG=C.UTF-8 PATH=%s HOME=%s /bin/sh -c %s" % (
            shlex.quote(terminal.term), shlex.quote(bindir + ":/usr/bin:/bin"), shlex.quote(work), shlex.quote(script))
        return ["/bin/sh", "-c", env]

    def cases(self, terminal, work, session):
        started = time.monotonic()
        terminal.last_screen = None
        try:
            terminal.start(self.command(terminal, work))
        except (RuntimeError, subprocess.SubprocessError) as error:
            self.record(terminal, "start", str(error))
            terminal.close()
            return
        try:
            self.run_session(terminal, work, session)
        except (RuntimeError, subprocess.SubprocessError) as error:
            self.record(terminal, "the run", str(error))
        finally:
            terminal.close()
        print("realterm: %s (TERM=%s) took %.1f s" % (terminal.name, terminal.term, time.monotonic() - started), flush=True)

    def keep(self, terminal, case):
        """The screen read back, and for an X terminal a screenshot, in the output directory."""
        base = os.path.join(self.args.out, re.sub(r"[^a-z0-9]+", "-", ("%s %s %s" % (terminal.name, terminal.term, case)).lower()))
        if terminal.last_screen:
            with open(base + ".txt", "w", encoding="utf-8") as out:
                out.write(terminal.last_screen.dump())
        if terminal.x11:
            terminal.screenshot(base + ".png")

    def run_session(self, terminal, work, name):
        """The rows of a session of the table that this terminal can run, in order."""
        for row in self.sessions[name]["rows"]:
            if row["needs"] <= terminal.abilities() and not (row["lacks"] & terminal.abilities()):
                self.record(terminal, row["name"], self.run_row(terminal, work, row))
                if row["name"] in KEPT:
                    self.keep(terminal, KEPT[row["name"]])

    def run_row(self, terminal, work, row):
        """Does what the row does and waits for what it expects; "" or what did not hold."""
        for kind, value in row["do"]:
            if kind == "key":
                terminal.press([value])
            elif kind == "resize":
                terminal.resize(*value)
            elif kind == "remove" and os.path.exists(os.path.join(work, value)):
                os.unlink(os.path.join(work, value))
        time.sleep(row["after"])
        last = [""]

        def holds():
            last[0] = self.failures(terminal, work, row)
            return not last[0]
        return "" if wait_until(holds, timeout=row["within"], interval=0.02) else last[0]

    def failures(self, terminal, work, row):
        """What of the row's checks does not hold now."""
        screen = [None]

        def seen():
            if screen[0] is None:
                screen[0] = terminal.last_screen = terminal.read()
            return screen[0]
        why = []
        try:
            for check in row["expect"]:
                kind = check["kind"]
                path = os.path.join(work, check.get("name", ""))
                if kind == "screen":
                    golden = self.expected(check["name"])
                    free = {(check["but_row"], check["but_column"] + i): ch for i, ch in enumerate(check["text"])}
                    wrong = differences(seen(), golden, check["row"] - 1, check["column"] - 1, free=free,
                                        glyphs_only=terminal.glyphs_only)
                    if wrong:
                        why.append("not %s: %s" % (check["name"], wrong))
                elif kind == "text" and check["text"] not in seen().text():
                    why.append("no %r on the screen" % check["text"])
                elif kind == "file":
                    held = open(path, "rb").read().decode("latin-1") if os.path.exists(path) else None
                    if held != check["text"]:
                        why.append("%s holds %r, not %r" % (check["name"], held, check["text"]))
                elif kind == "no-file" and os.path.exists(path):
                    why.append("there is a " + check["name"])
                elif kind == "exit":
                    status = os.path.join(work, "status")
                    ended = open(status).read().strip() if os.path.exists(status) else ""
                    if ended != str(check["status"]):
                        why.append("exit status %s" % (ended or "none: the program has not ended"))
                elif kind == "given-back":
                    why += self.not_given_back(terminal, work, check["screen"])
        except RuntimeError as error:
            why.append(str(error))
        return "; ".join(why)

    def not_given_back(self, terminal, work, user_screen):
        """The terminal after the program: the modes as before (those the notes command turned on
        included), the shell's line after it, and with `user_screen` the user's screen."""
        before, after = os.path.join(work, "before.json"), os.path.join(work, "after.json")
        if not os.path.exists(after):
            return ["the program did not end"]
        old, now = json.load(open(before)), json.load(open(after))
        if old != now:
            return ["modes before %s, after %s" % (old, now)]
        terminal.last_screen = terminal.read()
        lines = [line.strip() for line in terminal.last_screen.text().split("\n") if line.strip()]
        if "realterm: given back" not in lines:
            return ["the terminal was not given back: " + " | ".join(lines)]
        if user_screen and lines[:2] != ["realterm: the user screen", "realterm: given back"]:
            return ["the user's screen was not given back: " + " | ".join(lines)]
        return []


# The rows after which the screen read back (and an X terminal's screenshot) is kept, by name.
KEPT = {"the splash ended by a key": "panel", "bare Shift ends the splash": "panel", "H shows the notes": "notes",
        "M: save confirmation": "save confirmation", "resize to 100x30 moves the panel": "resized",
        "Esc gives the terminal back, the user's screen, modes as before": "given back"}


# ---- the table of sessions ----------------------------------------------------------------
# tests/cases/sessions.cases, read as the C++ runner of the other stages reads it (its format
# is described at its top); only what this stage can do is taken.


def unquoted(word):
    if len(word) < 2 or word[0] != '"' or word[-1] != '"':
        raise ValueError("not a quoted string: " + word)
    out, i = [], 1
    while i < len(word) - 1:
        c = word[i]
        if c == "\\":
            e = word[i + 1]
            if e == "x":
                out.append(chr(int(word[i + 2:i + 4], 16)))
                i += 2
            else:
                out.append({"r": "\r", "n": "\n", "t": "\t"}.get(e, e))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_outside_quotes(text, separator):
    parts, quoted, start, i = [], False, 0, 0
    while i < len(text):
        if text[i] == "\\" and quoted:
            i += 1
        elif text[i] == '"':
            quoted = not quoted
        elif text[i] == separator and not quoted:
            parts.append(text[start:i].strip())
            start = i + 1
        i += 1
    parts.append(text[start:].strip())
    return parts


def words(text):
    return [w for w in split_outside_quotes(text, " ") if w]


def place(text):
    row, column = text.split(",")
    return int(row), int(column)


def read_row(name, do, expect, needs, line):
    row = {"name": name, "line": line, "do": [], "expect": [], "within": WAIT, "after": 0.0,
           "needs": set(), "lacks": set()}
    for word in words(do):
        if word.startswith("resize:"):
            columns, rows = word[7:].split("x")
            row["do"].append(("resize", (int(columns), int(rows))))
            row["needs"].add("resize")
        elif word.startswith("send:"):
            row["do"].append(("send", unquoted(word[5:])))
            row["needs"].add("send")
        elif word.startswith("remove:"):
            row["do"].append(("remove", word[7:]))
        elif word == "restart":
            row["do"].append(("restart", None))
            row["needs"].add("restart")
        else:
            row["do"].append(("key", word))
            if word.startswith("KP_") or word == "NumLock":
                row["needs"].add("keypad")
            if word in ("Shift", "Control", "Alt"):
                row["needs"].add("bare-modifiers")
    for clause in split_outside_quotes(expect, ";"):
        w = words(clause)
        check = {"kind": w[0]}
        if w[0] == "screen":
            check.update(name=w[1], row=1, column=1, text="", but_row=0, but_column=0)
            rest = w[2:]
            if rest[:1] == ["at"]:
                check["row"], check["column"] = place(rest[1])
                rest = rest[2:]
            if rest[:1] == ["but"]:
                check["text"] = unquoted(rest[1])
                check["but_row"], check["but_column"] = place(rest[3])
        elif w[0] == "text":
            check["text"] = unquoted(w[1])
        elif w[0] == "file":
            check.update(name=w[1], text=unquoted(w[2]))
        elif w[0] == "no-file":
            check["name"] = w[1]
        elif w[0] == "only-files":
            row["needs"].add("clean-directory")
        elif w[0] == "exit":
            check["status"] = int(w[1])
        elif w[0] == "given-back":
            check["screen"] = w[1:] == ["screen"]
            row["needs"].add("given-back")
        elif w[0] == "cursor":
            row["needs"].add("cursor")
        elif w[0] in ("within", "after"):
            row[w[0]] = float(w[1])
            continue
        else:
            raise ValueError("line %d: an unknown check %r" % (line, clause))
        row["expect"].append(check)
    for word in words(needs):
        (row["lacks"].add(word[1:]) if word.startswith("!") else row["needs"].add(word))
    return row


def read_sessions(path):
    sessions, current = {}, None
    for number, line in enumerate(open(path, encoding="utf-8"), start=1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("session "):
            current = sessions.setdefault(line[8:].strip(), {"rows": [], "refused": False, "files": []})
        elif line.startswith("with "):
            w = words(line[5:])
            if w[0] == "refused-writes":
                current["refused"] = True
            else:
                current["files"].append((w[1], unquoted(w[2])))
        else:
            fields = split_outside_quotes(line, "|")
            current["rows"].append(read_row(fields[0], fields[1], fields[2], fields[3] if len(fields) > 3 else "",
                                            number))
        if current and current["refused"]:
            for row in current["rows"]:
                row["needs"].add("refused-writes")
    return sessions


def write_table(results, path):
    """The cases down, the terminals across, as docs/real-terminals.md shows them."""
    columns = []
    for name, version, term, _, _, _ in results:
        if (name, version, term) not in columns:
            columns.append((name, version, term))
    cases = []
    for r in results:
        if r[3] not in cases:
            cases.append(r[3])
    outcome = {(r[0], r[2], r[3]): r[4] for r in results}
    lines = ["| case | " + " | ".join("%s<br>TERM=%s" % (version, term) for _, version, term in columns) + " |",
             "|---|" + "---|" * len(columns)]
    for case in cases:
        cells = []
        for name, _, term in columns:
            ok = outcome.get((name, term, case))
            cells.append("–" if ok is None else "pass" if ok else "**FAIL**")
        lines.append("| %s | %s |" % (case.replace("|", "\\|"), " | ".join(cells)))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--lis", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    args.binary, args.lis, args.source = (os.path.abspath(p) for p in (args.binary, args.lis, args.source))
    os.makedirs(args.out, exist_ok=True)
    stage = Stage(args)
    started = time.monotonic()
    x = Xvfb()
    stage.x_env = {"DISPLAY": x.display, "PATH": os.environ["PATH"], "LANG": "C.UTF-8",
                   "HOME": tempfile.mkdtemp(prefix="kalvor-realterm-home-")}
    makers = [
        ("xterm", lambda w: Xterm(stage, w)),
        ("kitty", lambda w: Kitty(stage, w)),
        ("urxvt", lambda w: Urxvt(stage, w)),
        ("tmux", lambda w: Tmux(stage, w, "tmux-256color")),
        ("tmux-xterm", lambda w: Tmux(stage, w, "xterm-256color")),
        ("screen", lambda w: Screen_(stage, w, "screen-256color")),
        ("screen-xterm", lambda w: Screen_(stage, w, "xterm-256color")),
    ]
    only = set(filter(None, args.only.split(",")))
    try:
        for name, make in makers:
            if not only or name in only:
                stage.run_terminal(make)
    finally:
        x.close()
        shutil.rmtree(stage.x_env["HOME"], ignore_errors=True)
    failed = [r for r in stage.results if not r[4]]
    with open(os.path.join(args.out, "results.json"), "w") as out:
        json.dump([{"terminal": r[0], "version": r[1], "TERM": r[2], "case": r[3], "ok": r[4], "why": r[5]}
                   for r in stage.results], out, indent=1)
    write_table(stage.results, os.path.join(args.out, "table.md"))
    for r in failed:
        print("realterm: %s (TERM=%s): %s: FAILED: %s" % (r[0], r[2], r[3], r[5]))
    print("realterm: %d cases, %d failed, %.0f s" % (len(stage.results), len(failed), time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
