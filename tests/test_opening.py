"""The opening's layout as a real terminal shows it: the same pieces in the
same cells whatever the random pattern and colours of the run."""

import json
import os
import unittest

import tmuxterm
from tmuxterm import Terminal


# The layout, shared with the page's test: one letter per cell by the piece
# whose attribute the cell has.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "opening_layout.json")) as f:
    OPENING = json.load(f)
LAYOUT = "\n".join(OPENING["layout"])

PANEL = ["Пример:", "С 10 рублей", "при ставке", "0.5% в год", "за 100 лет", "получим", "16.47 руб."]


class OpeningInTerminal(unittest.TestCase):
    def read_layout(self, screen):
        attr = lambda x, y: screen[y - 1][x - 1].bg * 16 + screen[y - 1][x - 1].fg  # noqa: E731
        legend = {piece["attribute"] if "attribute" in piece else attr(*piece["cell"]): mark
                  for mark, piece in OPENING["legend"].items()}
        if len(legend) < len(OPENING["legend"]):
            return None  # two pieces share a colour this run: cannot be told apart
        return "\n".join("".join(legend.get(attr(x, y), "?") for x in range(1, 81))
                         for y in range(1, 26))

    def test_layout_over_several_runs(self):
        seen_backdrops, checked = set(), 0
        for _ in range(15):
            if checked == 4:
                break
            with Terminal() as term:
                term.wait_for_prompt()
                screen = term.screen()
                layout = self.read_layout(screen)
                if layout is None:
                    continue
                checked += 1
                seen_backdrops.add((screen[0][0].ch, screen[0][0].fg, screen[0][0].bg))
                self.assertEqual(layout, LAYOUT)
                self.assertEqual(term.text(1)[6:62],
                                 " ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ ")
                self.assertEqual(term.text(25)[5:64],
                                 " Для выхода из программы задайте нулевую исходную величину ")
                for row, line in enumerate(PANEL, start=8):
                    self.assertEqual(term.text(row)[69:69 + len(line)], line)
                # The box's text: 9, 9 and 8 cells of its rows 2 to 4.
                box = [term.text(row)[67:76] for row in range(19, 24)]
                self.assertEqual(box[0], " " * 9)
                self.assertEqual(box[4], " " * 9)
                self.assertEqual(box[3][8], " ")
                self.assertNotIn(" " * 9, box[1:3])
                # The backdrop's pattern stands everywhere the layout has b or r.
                pattern = screen[0][0].ch
                for y, row in enumerate(LAYOUT.split("\n")):
                    for x, mark in enumerate(row):
                        if mark in "br":
                            self.assertEqual(screen[y][x].ch, pattern, (x + 1, y + 1))
                self.assertEqual(term.cursor(), (22, 2, True))
        self.assertEqual(checked, 4)
        self.assertGreater(len(seen_backdrops), 1)


if __name__ == "__main__":
    tmuxterm.main()
