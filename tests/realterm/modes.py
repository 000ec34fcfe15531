#!/usr/bin/env python3
"""Asks the terminal it runs in for the modes a full-screen program may leave behind and
writes the answers as JSON to the file named by its argument: DECRQM for the cursor, the
alternate screen, bracketed paste, focus and mouse reports and autowrap, and the kitty
keyboard flags. A terminal that does not answer a request leaves it out; the device
attributes request, which every terminal answers, ends the wait."""
import json
import os
import re
import select
import sys
import termios
import time
import tty

MODES = (25, 1049, 2004, 1004, 1000, 1006, 7)


def main():
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        request = "".join(f"\x1b[?{mode}$p" for mode in MODES) + "\x1b[?u\x1b[c"
        os.write(sys.stdout.fileno(), request.encode())
        answer = b""
        deadline = time.monotonic() + 3
        while not re.search(rb"\x1b\[\?[0-9;]*c", answer) and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                answer += os.read(fd, 4096)
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, saved)
    found = {f"mode {m.group(1).decode()}": int(m.group(2)) for m in re.finditer(rb"\x1b\[\?([0-9]+);([0-9]+)\$y", answer)}
    flags = re.search(rb"\x1b\[\?([0-9]+)u", answer)
    if flags:
        found["kitty flags"] = int(flags.group(1))
    with open(sys.argv[1] + ".part", "w") as out:
        json.dump(found, out, sort_keys=True)
    os.rename(sys.argv[1] + ".part", sys.argv[1])


if __name__ == "__main__":
    main()
