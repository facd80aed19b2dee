#!/usr/bin/env python3
"""The include check on small made-up trees: what it lets through and what it reports."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import includefloors  # noqa: E402

# base <- text <- page; the program needs page.
TABLE = """# Architecture

## Layers

| Target | Folder | Needs | Holds |
| --- | --- | --- | --- |
| `t_base` | `src/base` | Qt Core | the bottom |
| `t_text` | `src/text` | `base` | text |
| `t_page` | `src/page` | `text`, Qt WebEngine | pages |
| `prog` | `src/main.cpp` | `page` | main |

## Next section

| Folder | Needs |
| --- | --- |
| `src/page` | `nothing` |
"""

SOURCES = {
    "src/base/a.h": '#include "base/b.h"\n',
    "src/text/t.cpp": '#include "text/t.h"\n\n#include "base/a.h"\n',
    "src/page/p.cpp": '#include "page/p.h"\n#include "base/a.h"\n#include "text/t.h"\n#include "p.moc"\n',
    "src/main.cpp": '#include "page/p.h"\n#include <QString>\n',
}

CASES = [
    # (name, files to add or replace, replacements in the table, problems expected: substrings, one per problem)
    ("floors as drawn pass, the floor beneath a need too", {}, None, []),
    ("a floor above", {"src/base/up.cpp": '// a\n#include "text/t.h"\n'}, None,
     ['src/base/up.cpp:2: #include "text/t.h": src/base may include base only']),
    ("a header reaching up", {"src/text/x.h": '#  include "page/p.h" // why\n'}, None,
     ['src/text/x.h:1: #  include "page/p.h" // why: src/text may include base, text only']),
    ("a folder outside src", {"src/page/q.cpp": '#include "support/rowfill.h"\n'}, None,
     ['src/page/q.cpp:1: #include "support/rowfill.h"']),
    ("the program beyond its row", {"src/main.cpp": '#include "page/p.h"\n#include "extra/e.h"\n'}, None,
     ['src/main.cpp:2: #include "extra/e.h": src/main.cpp may include base, page, text only']),
    ("a folder without a row", {"src/extra/e.cpp": '#include "base/a.h"\n'}, None, ["src/extra has no row"]),
    ("a table that goes round", {}, [("| Qt Core |", "| `page` |")],
     ["goes round: base -> page -> text -> base"]),
    ("a floor listed after one that needs it", {},
     [("| `t_base` | `src/base` | Qt Core | the bottom |\n", ""),
      ("| `prog` |", "| `t_base` | `src/base` | Qt Core | the bottom |\n| `prog` |")],
     ["lists src/text before src/base, which it needs"]),
    ("a need without a row", {}, [("| `text`, Qt WebEngine |", "| `text`, `webengine` |")],
     ["src/page needs `webengine`, which has no row"]),
]


def make_tree(root, files, table):
    for name, text in {**SOURCES, **files}.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    (root / "docs").mkdir()
    (root / "docs/ARCHITECTURE.md").write_text(table, encoding="utf-8")


class IncludeFloorsTest(unittest.TestCase):
    def test_cases(self):
        for name, files, replacements, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                table = TABLE
                for old, new in replacements or []:
                    self.assertIn(old, table, name)
                    table = table.replace(old, new, 1)
                make_tree(pathlib.Path(folder), files, table)
                problems = includefloors.check(folder)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, wanted in zip(sorted(problems), sorted(expected)):
                    self.assertIn(wanted, problem)


if __name__ == "__main__":
    unittest.main()
