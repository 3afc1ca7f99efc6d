#!/usr/bin/env python3
"""Checks the direction of dependencies between the built libraries.

platform <- engine <- audio <- game: a library may use symbols of the libraries before it only.
The engine reaches the game through the few callbacks of gamehooks.h and app.h, nothing else.
Usage: check_layering.py platform.a engine.a audio.a game.a
"""
import subprocess
import sys

# What the engine may call or read in the game: the game's entry and the engine's game hooks.
ENGINE_TO_GAME = {"app_main", "PollGameClock", "maxRefreshFreq", "windowPosX", "windowPosY"}


def symbols(lib, undefined):
    args = ["nm", "-C", "-u" if undefined else "--defined-only", lib]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2 if not undefined else 1)
        if undefined and len(parts) == 2 and parts[0] == "U":
            names.add(parts[1])
        elif not undefined and len(parts) == 3 and parts[1] in "TDBRVWtdbr" and parts[1].isupper():
            names.add(parts[2])
    return names


def bare(name):
    return name.split("(")[0]


def main():
    order = ["platform", "engine", "audio", "game"]
    libs = dict(zip(order, sys.argv[1:5]))
    defined = {k: symbols(v, False) for k, v in libs.items()}
    faults = []
    for i, user in enumerate(order):
        wanted = symbols(libs[user], True) - defined[user]
        for later in order[i + 1:]:
            for name in sorted(wanted & defined[later]):
                if user == "engine" and later == "game" and bare(name) in ENGINE_TO_GAME:
                    continue
                faults.append(f"{user} uses {later}: {name}")
    for f in faults:
        print(f)
    print(f"{len(faults)} uses against the direction of dependencies")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
