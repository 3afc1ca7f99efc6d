#!/usr/bin/env python3
"""Runs the layering check on small objects compiled here, laid out as CMake lays out the
program's objects, and checks what it accepts and what it refuses.

Usage: check_layering_test.py CHECKER CXX
"""
import os
import subprocess
import sys
import tempfile

CHECKER, CXX = sys.argv[1], sys.argv[2]


def stated_order():
    out = subprocess.run([sys.executable, CHECKER, os.devnull], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("order: "):
            return line[len("order: "):]
    raise SystemExit("the checker printed no order")


def build(root, sources):
    """sources: {"engine/base/low.cpp": "code"} -> object paths under CMakeFiles/<lib>.dir/source."""
    objects = []
    for rel, code in sources.items():
        src = os.path.join(root, "src", rel)
        if rel.startswith("cmake/"):   # glue CMake builds into a library
            obj = os.path.join(root, "CMakeFiles", "dz_engine.dir", ".", rel + ".o")
        else:   # CMake writes "<lib>.dir/./source/..." for sources of the top folder
            lib = "dz_" + rel.split("/", 1)[0]
            obj = os.path.join(root, "CMakeFiles", lib + ".dir", ".", "source", rel + ".o")
        os.makedirs(os.path.dirname(src), exist_ok=True)
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        with open(src, "w") as f:
            f.write(code)
        subprocess.run([CXX, "-c", "-O0", src, "-o", obj], check=True)
        objects.append(obj)
    return objects


def run(sources, readme_text):
    with tempfile.TemporaryDirectory() as root:
        readme = os.path.join(root, "README.md")
        with open(readme, "w") as f:
            f.write(readme_text)
        objects = build(root, sources)
        r = subprocess.run([sys.executable, CHECKER, readme] + objects, capture_output=True, text=True)
        return r.returncode, r.stdout


# Each case: name, sources, README text or None for the right one, expected exit, lines expected in the output.
LOW = "int lowValue() { return 1; }\n"
CASES = [
    ("a call down the engine passes",
     {"engine/base/low.cpp": LOW,
      "engine/render/high.cpp": "int lowValue(); int highValue() { return lowValue(); }\n"},
     None, 0, []),
    ("one call up the engine fails, naming the symbol",
     {"engine/base/low.cpp": "int highValue(); int lowValue() { return highValue(); }\n",
      "engine/render/high.cpp": "int highValue() { return 2; }\n"},
     None, 1, ["engine/base uses engine/render: highValue() (low.cpp.o -> high.cpp.o)"]),
    ("a variable read up the engine fails",
     {"engine/world/map.cpp": "extern int automapBits; int mapBits() { return automapBits; }\n",
      "engine/render/automap.cpp": "int automapBits = 3;\n"},
     None, 1, ["engine/world uses engine/render: automapBits"]),
    ("subfolders share their parent's layer",
     {"engine/render/loops/span.cpp": "int viewWidth(); int span() { return viewWidth(); }\n",
      "engine/render/view.cpp": "int span(); int viewWidth() { return 320; } int draw() { return span(); }\n"},
     None, 0, []),
    ("the simulation calling the screens fails",
     {"game/sim/player/player.cpp": "void status_Refresh(); void hurt() { status_Refresh(); }\n",
      "game/screens/status.cpp": "void status_Refresh() {}\n"},
     None, 1, ["game/sim/player uses game/screens: status_Refresh()"]),
    ("the upper game folders call each other and the simulation",
     {"game/sim/gametic.cpp": "void tick() {}\n",
      "game/screens/status.cpp": "void tick(); void menu(); void status_Refresh() { tick(); menu(); }\n",
      "game/shell/menu.cpp": "void status_Refresh(); void menu() {} void run() { status_Refresh(); }\n"},
     None, 0, []),
    ("the engine may call the game's entry and clock hook only",
     {"engine/platform/events.cpp": "int app_main(int, char const* const*); void PollGameClock();\n"
                                    "int start() { PollGameClock(); return app_main(0, nullptr); }\n",
      "game/shell/main.cpp": "int app_main(int, char const* const*) { return 0; } void PollGameClock() {}\n"},
     None, 0, []),
    ("any other call from the engine into the game fails",
     {"engine/platform/events.cpp": "void GameTick(); void pump() { GameTick(); }\n",
      "game/shell/main.cpp": "void GameTick() {}\n"},
     None, 1, ["engine/platform uses game/shell: GameTick()"]),
    ("a library calling a later library fails",
     {"audio/mixer.cpp": "void ExitWithError(); void mix() { ExitWithError(); }\n",
      "game/base/fatal.cpp": "void ExitWithError() {}\n"},
     None, 1, ["audio uses game/base: ExitWithError()"]),
    ("build glue outside the source folders is passed over",
     {"engine/base/low.cpp": LOW, "cmake/empty.cpp": "int emptyLibraryMember;\n"},
     None, 0, []),
    ("only glue read is a fault, not a pass",
     {"cmake/empty.cpp": "int emptyLibraryMember;\n"},
     None, 1, ["no object of the program's folders was read"]),
    ("a folder the order does not name fails",
     {"engine/extra/thing.cpp": LOW},
     None, 1, ["engine/extra/thing.cpp.o: its folder has no place in the order"]),
    ("a README stating another order fails",
     {"engine/base/low.cpp": LOW},
     "Dependencies point one way: platform <- engine <- audio <- game.\n", 1,
     ["the README does not state the order this test checks"]),
]


def main():
    right = f"Some words.\nDependencies point one way:\n{stated_order()}. More words.\n"
    failed = 0
    for name, sources, readme, want_rc, want_lines in CASES:
        rc, out = run(sources, right if readme is None else readme)
        missing = [w for w in want_lines if w not in out]
        if rc != want_rc or missing:
            failed += 1
            print(f"FAILED: {name}: exit {rc}, wanted {want_rc}; missing {missing}\n{out}")
        else:
            print(f"ok: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
