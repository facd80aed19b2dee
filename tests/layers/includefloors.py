#!/usr/bin/env python3
"""Holds the sources to the floors docs/ARCHITECTURE.md draws.

    tests/layers/includefloors.py ROOT

The Layers section of ROOT/docs/ARCHITECTURE.md has a table with a Folder
column (`src/<folder>`, or `src/main.cpp` for the program) and a Needs column
whose backticked words are the folders that floor uses. A file in src/<folder>
may include headers of its own folder, of the folders it needs and of what
those need in turn, and nothing else. Fails, naming file, line and include,
on every include across floors the table does not allow, and on a table that
has a folder needing itself through others, lists a folder before one it
needs, names a folder that is not there or leaves a folder of src out.
"""

import pathlib
import re
import sys

DOC = pathlib.Path("docs/ARCHITECTURE.md")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
BACKTICKED = re.compile(r"`([^`]+)`")


class TableError(Exception):
    pass


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_floors(doc_text):
    """The Layers table as {floor: [floors it needs]}; a floor is a folder name or "main.cpp"."""
    section = re.search(r"^## Layers\s*$(.*?)(?=^## |\Z)", doc_text, re.M | re.S)
    if not section:
        raise TableError(f"{DOC} has no Layers section")
    lines = section.group(1).splitlines()
    header = next((i for i, l in enumerate(lines) if l.startswith("|") and "Folder" in cells(l)), None)
    if header is None:
        raise TableError(f"the Layers section of {DOC} has no table with a Folder column")
    columns = cells(lines[header])
    if "Needs" not in columns:
        raise TableError(f"the Layers table of {DOC} has no Needs column")
    folder_at, needs_at = columns.index("Folder"), columns.index("Needs")
    floors = {}
    for line in lines[header + 2:]:
        if not line.startswith("|"):
            break
        row = cells(line)
        places = BACKTICKED.findall(row[folder_at])
        if len(places) != 1 or not places[0].startswith("src/"):
            raise TableError(f"a Layers row names no single `src/...` folder: {row[folder_at]}")
        floor = places[0][len("src/"):]
        if floor in floors:
            raise TableError(f"src/{floor} has two rows in the Layers table")
        floors[floor] = BACKTICKED.findall(row[needs_at])
    for floor, needs in floors.items():
        for need in needs:
            if need not in floors:
                raise TableError(f"src/{floor} needs `{need}`, which has no row in the Layers table")
    return floors


def find_cycle(floors):
    """A list of floors that need each other round, first one repeated at the end; None when there is none."""
    state = {}
    path = []

    def visit(floor):
        state[floor] = "open"
        path.append(floor)
        for need in floors[floor]:
            if state.get(need) == "open":
                return path[path.index(need):] + [need]
            if need not in state:
                cycle = visit(need)
                if cycle:
                    return cycle
        path.pop()
        state[floor] = "done"
        return None

    for floor in floors:
        if floor not in state:
            cycle = visit(floor)
            if cycle:
                return cycle
    return None


def beneath(floors, floor):
    """The folders floor may include: its own, what it needs and what those need."""
    allowed = {floor}
    todo = list(floors[floor])
    while todo:
        need = todo.pop()
        if need not in allowed:
            allowed.add(need)
            todo.extend(floors[need])
    return allowed


def sources(src):
    """(floor, file) for every source of src: the files of each folder, and main.cpp."""
    for path in sorted(src.rglob("*")):
        if path.is_file() and path.suffix in (".h", ".cpp"):
            relative = path.relative_to(src)
            yield (relative.parts[0] if len(relative.parts) > 1 else relative.name), path


def check(root):
    """The problems found under root, one line each."""
    root = pathlib.Path(root)
    try:
        floors = read_floors((root / DOC).read_text(encoding="utf-8"))
    except (OSError, TableError) as e:
        return [str(e)]
    cycle = find_cycle(floors)
    if cycle:
        return [f"the Layers table of {DOC} goes round: " + " -> ".join(cycle)]
    order = list(floors)
    for floor, needs in floors.items():
        for need in needs:
            if order.index(need) > order.index(floor):
                return [f"the Layers table of {DOC} lists src/{floor} before src/{need}, which it needs"]
    src = root / "src"
    problems = [f"src/{folder.name} has no row in the Layers table of {DOC}"
                for folder in sorted(src.iterdir()) if folder.is_dir() and folder.name not in floors]
    for floor, path in sources(src):
        if floor not in floors:
            if path.parent == src:
                problems.append(f"src/{floor} has no row in the Layers table of {DOC}")
            continue
        allowed = beneath(floors, floor)
        shown = ", ".join(sorted(allowed - {"main.cpp"}))
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) not in allowed:
                problems.append(f"{path.relative_to(root)}:{number}: {line.strip()}: src/{floor} may include "
                                f"{shown} only")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
