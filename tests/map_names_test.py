#!/usr/bin/env python3
"""The map "Where things happen" in docs/architecture.md cannot go stale.

Reads the map and, for each file it names in parentheses, checks that the
file exists and holds every function named in backticks since the file
named before it in the same entry: for `Class::Member`, each part. Fails,
naming each stale name, when one is missing; also when the map names no
file at all. Usage: map_names_test.py [repository root]
"""
import os
import re
import sys

PATH = re.compile(r"\b[a-z_]+(?:/[a-z_0-9]+)*/[a-z_0-9]+\.(?:h|cpp|sh|py)\b")
NAME = re.compile(r"^[A-Za-z_][A-Za-z_0-9]*(?:::[A-Za-z_~][A-Za-z_0-9]*)*$")
TOKEN = re.compile(r"`([^`]*)`|\(([^()]*)\)")


def map_entries(text):
    """The map's entries: the text under each ### heading of its section."""
    section = re.search(r"^## Where things happen\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        return []
    entries = re.split(r"^### .*$", section.group(1), flags=re.M)
    return [entry for entry in entries[1:] if entry.strip()]


def problems_of(root):
    with open(os.path.join(root, "docs/architecture.md"), encoding="utf-8") as doc:
        entries = map_entries(doc.read())
    if not entries:
        return ["docs/architecture.md has no map (## Where things happen, ### entries)"], 0
    problems = []
    checked = 0
    for entry in entries:
        entry = " ".join(entry.split())
        names = []
        for match in TOKEN.finditer(entry):
            if match.group(1) is not None:
                if NAME.match(match.group(1)):
                    names.append(match.group(1))
                continue
            paths = PATH.findall(match.group(2))
            names.extend(n for n in re.findall(r"`([^`]*)`", match.group(2)) if NAME.match(n))
            if not paths:
                continue
            texts = {}
            for path in paths:
                full = os.path.join(root, path)
                if not os.path.isfile(full):
                    problems.append(f"{path}: named by the map, not there")
                    continue
                with open(full, encoding="utf-8", errors="replace") as source:
                    texts[path] = source.read()
            for name in names:
                parts = name.split("::")
                if texts and not any(all(part in text for part in parts) for text in texts.values()):
                    problems.append(f"{name}: not in {' or '.join(paths)}")
                checked += 1
            names = []
    if checked == 0:
        problems.append("the map names no function beside a file")
    return problems, checked


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems, checked = problems_of(root)
    for problem in problems:
        print("stale map: " + problem)
    if problems:
        return 1
    print(f"the map's {checked} names are where it says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
