#!/usr/bin/env python3
"""Renders the program's screen as an SVG picture: 80 x 25 cells in the
text-mode palette with the code page 866 glyphs, from the cell model that
screen_dump writes (4000 bytes of character and attribute, then the cursor).

    screenshot.py path/to/screen_dump output.svg
"""

import html
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from tmuxterm import PALETTE, glyph_of  # noqa: E402

CELL_W, CELL_H = 9, 18
COLUMNS, ROWS = 80, 25


def render(cells, cursor):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d" font-family="DejaVu Sans Mono, Consolas, monospace" '
           'font-size="15">' % (COLUMNS * CELL_W, ROWS * CELL_H, COLUMNS * CELL_W, ROWS * CELL_H)]
    for row in range(ROWS):
        # Backgrounds as runs of one colour.
        column = 0
        while column < COLUMNS:
            bg = (cells[(row * COLUMNS + column) * 2 + 1] >> 4) & 7
            end = column
            while end < COLUMNS and (cells[(row * COLUMNS + end) * 2 + 1] >> 4) & 7 == bg:
                end += 1
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#%s"/>' % (
                column * CELL_W, row * CELL_H, (end - column) * CELL_W, CELL_H, PALETTE[bg]))
            column = end
    for row in range(ROWS):
        for column in range(COLUMNS):
            code = cells[(row * COLUMNS + column) * 2]
            fg = cells[(row * COLUMNS + column) * 2 + 1] & 15
            glyph = glyph_of(code)
            if glyph in (" ", "\u00a0"):
                continue
            out.append('<text x="%.1f" y="%d" fill="#%s" text-anchor="middle">%s</text>' % (
                column * CELL_W + CELL_W / 2, row * CELL_H + 14, PALETTE[fg], html.escape(glyph)))
    x, y, shown = cursor
    if shown:
        attr = cells[(y * COLUMNS + x) * 2 + 1]
        out.append('<rect x="%d" y="%d" width="%d" height="2" fill="#%s"/>' % (
            x * CELL_W, y * CELL_H + CELL_H - 3, CELL_W, PALETTE[attr & 15]))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    dump = subprocess.run([sys.argv[1]], capture_output=True, check=True).stdout
    if len(dump) != COLUMNS * ROWS * 2 + 3:
        sys.exit("screen_dump wrote %d bytes" % len(dump))
    svg = render(dump[:4000], tuple(dump[4000:]))
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(svg)


if __name__ == "__main__":
    main()
