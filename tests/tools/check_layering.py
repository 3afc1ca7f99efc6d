#!/usr/bin/env python3
"""Checks the direction of calls between the program's folders, from the built objects.

The order below, lowest first, is the one the README's Layout section states (this script checks
that the README says it word for word). A folder may use the symbols of its own layer and of the
layers before it, nothing later; subfolders belong to the layer of their parent (render/loops,
sim/player, shell/input). The engine reaches the game through the few callbacks of gamehooks.h
and app.h, nothing else. Every object must sit in a folder the order names.

Usage: check_layering.py README.md OBJECT...   (the objects of the four libraries, at CMake's
paths .../CMakeFiles/<library>.dir/source/<folder>/<file>.o)
"""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# (library, [(layer as the README names it, folders below source/), ...]), lowest first.
ORDER = [
    ("platform", [("platform", ["platform"])]),
    ("engine", [("base", ["engine/base"]),
                ("files", ["engine/files"]),
                ("console", ["engine/console"]),
                ("platform", ["engine/platform"]),
                ("art", ["engine/art"]),
                ("world", ["engine/world"]),
                ("render", ["engine/render"])]),
    ("audio", [("audio", ["audio"])]),
    ("game", [("base", ["game/base"]),
              ("sim", ["game/sim"]),
              ("shell, screens, save, net", ["game/shell", "game/screens", "game/save", "game/net"])]),
]

# What the engine may call or read in the game: the game's entry and the engine's game hooks.
ENGINE_TO_GAME = {"app_main", "PollGameClock", "maxRefreshFreq", "windowPosX", "windowPosY"}


def stated_order():
    parts = []
    for lib, layers in ORDER:
        if len(layers) == 1 and layers[0][0] == lib:
            parts.append(lib)
        else:
            parts.append(f"{lib} ({' <- '.join(name for name, _ in layers)})")
    return " <- ".join(parts)


def layer_table():
    """Folder prefix -> (rank, layer label), one rank per layer in the order."""
    table = {}
    rank = 0
    for lib, layers in ORDER:
        for name, folders in layers:
            label = lib if name == lib else f"{lib}/{name}"
            for f in folders:
                table[f] = (rank, label)
            rank += 1
    return table


def folder_of(path):
    """The source folder of an object from CMake's object path: "" for build glue outside
    source/ (an empty file each library carries), None for a path CMake would not give."""
    m = re.search(r"CMakeFiles/[^/]+\.dir/(.*)$", os.path.normpath(path))
    if not m:
        return None
    rel = m.group(1)
    if not rel.startswith("source/"):
        return ""
    return os.path.dirname(rel[len("source/"):])


def layer_of(folder, table):
    best = None
    for prefix, value in table.items():
        if folder == prefix or folder.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, value)
    return best[1] if best else None


def read_object(path):
    """(strong definitions, weak definitions, undefined references) of one object."""
    out = subprocess.run(["nm", "-C", path], check=True, capture_output=True, text=True).stdout
    strong, weak, undefined = set(), set(), set()
    for line in out.splitlines():
        text = line.strip()
        if text.startswith("U "):
            undefined.add(text[2:])
            continue
        parts = text.split(None, 2)
        if len(parts) == 3 and parts[1] in "TDBRVW":
            (weak if parts[1] in "VW" else strong).add(parts[2])
    return strong, weak, undefined


def bare(name):
    return name.split("(")[0]


def main():
    readme, objects = sys.argv[1], sys.argv[2:]
    faults = []

    with open(readme, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    if f"Dependencies point one way: {stated_order()}." not in text:
        faults.append(f"the README does not state the order this test checks: {stated_order()}")

    table = layer_table()
    placed = {}   # object -> (rank, label, folder)
    strong_at, weak_at, uses = {}, {}, {}
    wanted = []
    for obj in objects:
        folder = folder_of(obj)
        if folder == "":
            continue
        layer = layer_of(folder, table) if folder else None
        if layer is None:
            faults.append(f"{obj}: its folder has no place in the order")
            continue
        placed[obj] = (layer[0], layer[1], folder)
        wanted.append(obj)
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        contents = list(pool.map(read_object, wanted))
    for obj, (strong, weak, undefined) in zip(wanted, contents):
        for name in strong:
            strong_at.setdefault(name, set()).add(obj)
        for name in weak:
            weak_at.setdefault(name, set()).add(obj)
        uses[obj] = undefined

    if objects and not placed:
        faults.append("no object of the program's folders was read")

    for obj, names in sorted(uses.items()):
        rank, label, folder = placed[obj]
        for name in sorted(names):
            owners = strong_at.get(name) or weak_at.get(name)
            if not owners:
                continue   # a library outside the program
            if any(placed[o][0] <= rank for o in owners):
                continue
            owner = min(owners, key=lambda o: placed[o][0])
            if folder.startswith("engine") and placed[owner][2].startswith("game") and bare(name) in ENGINE_TO_GAME:
                continue
            faults.append(f"{folder} uses {placed[owner][2]}: {name} "
                          f"({obj.rsplit('/', 1)[-1]} -> {owner.rsplit('/', 1)[-1]})")

    for f in faults:
        print(f)
    print(f"order: {stated_order()}")
    print(f"{len(objects)} objects, {len(faults)} uses against the order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
