#!/usr/bin/env bash
# start_timing.sh: how long the program takes to reach level 1 (and, with -l, level 2 after a
# level change) when a definitions file imports many tiles from loose pictures on disk, for one
# or more builds, started in turn so that each sees the same machine.
#
#   bench/start_timing.sh [options] BUILD...
#
# BUILD is a build folder holding the program (dozaduzor), e.g. /work/rel-f46bcbf/build/release,
# or a commit: that commit is then checked out in a detached worktree beside this checkout
# (../rel-<sha>, kept for later runs) and built there as Release with the synthetic episode's
# writer (build/release: dozaduzor and make_episode), unless already built.
#
# What it makes once, in the work folder (-o): the synthetic episode (make_episode of the first
# build that has it), a definitions file bench.def importing -t tiles (2000) with
#   tilefromtexture N { file "tiles/tNNNN.png" }
# from as many loose 16x16 PNG pictures in tiles/, and that data set twice: shallow/ and, the
# same, in a folder 40 levels deep (deep/l01/.../l40).
#
# Each start: its own HOME and XDG folders, SDL's dummy video and audio, bound to one core (-c),
#   dozaduzor -j <data set> -h bench.def -quick -1
# ended with SIGTERM once its log shows the level running ("Error opening music track", which
# the synthetic episode, having no music, says as each level starts). Wall time from the start
# to that line; CPU time (user + system, all threads, from /proc) at that moment. Starts go
# round the builds in turn (the order flips every round), -n rounds, after -w uncounted warm-up
# starts of each build and scenario. The table (table.md) gives each build's mean ± sd (min–max)
# and, for the later builds, each start against the first build's start of the same round, as
# mean ± sd of those percentages: other work on the machine moves both alike. The machine's load
# average at the start and the end is written under it.
#
# A level change (-l) is a recorded game played back (-quick -playback, DATA.VCR in the start
# folder): the player walks into level 1's exit and level 2 starts. Timed to level 2's line, and
# from level 1's line to level 2's (this includes the walk, about 2.3 s of game time played in
# real time: compare builds, not the figure itself). The recording, bench/levelchange.vcr, was made
# by the test program's recorded game (as determinism_test.cpp records it, 240 tics):
#   mkdir rec && cd rec && HOME=$PWD XDG_CONFIG_HOME=$PWD/config XDG_STATE_HOME=$PWD/state \
#     XDG_DATA_HOME=$PWD/share SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
#     DZ_GAMERUN="record 30 0 240 <episode folder>" <build>/tests/test_headless \
#     --gtest_filter=GameRunChild.RunsTheGameItIsGiven        # leaves DATA.VCR here
# A build whose game plays it differently (never reaching level 2) stops the script with its log.
#
# Options:
#   -n N       timed starts per build and scenario (10)
#   -w N       warm-up starts per build and scenario, not counted (1)
#   -c CORE    the core every start is bound to (the last one)
#   -t N       tiles imported (2000)
#   -d N       depth of the deep data set (40)
#   -l         also time a level change (shallow and deep)
#   -r FILE    the recording played for a level change (bench/levelchange.vcr)
#   -z N       zips in the player's autoload folder for the autoload scenario (2000)
#   -f N       game folders (-j) for the folders scenario (300)
#   -s LIST    scenarios to time, comma-separated: shallow,deep,shallow-change,deep-change,autoload,folders
#              (autoload: the episode without the definitions file, and -z small zips, one member
#              each, in the profile's autoload folder with NoAutoLoad = 0 in the settings;
#              folders: the episode without the definitions file, then -f more game folders, each
#              holding one small file, with the open files limited to 256, soft and hard)
#   -o DIR     work folder: the data sets, each run's raw figures (runs.csv) and the table
#              (table.md); a new folder under /tmp by default. Data sets already there are reused.
#   -j N       compile jobs when a commit has to be built (3)
#
# Examples: two commits (built first where needed), then the same builds and a new one, each
# start measured against the first build's:
#   bench/start_timing.sh -l 9216681 f46bcbf
#   bench/start_timing.sh -l /work/rel-9216681/build/release /work/rel-f46bcbf/build/release \
#     /work/rel-<new>/build/release
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs=10 warmups=1 core=$(( $(nproc) - 1 )) tiles=2000 depth=40 change=0 scenarios="" work="" jobs=3 zips=2000 folders=300
demo="$root/bench/levelchange.vcr"
while getopts "n:w:c:t:d:lr:s:o:j:z:f:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    w) warmups=$OPTARG ;;
    c) core=$OPTARG ;;
    t) tiles=$OPTARG ;;
    d) depth=$OPTARG ;;
    l) change=1 ;;
    r) demo=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    s) scenarios=$OPTARG ;;
    o) work=$OPTARG ;;
    j) jobs=$OPTARG ;;
    z) zips=$OPTARG ;;
    f) folders=$OPTARG ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "start_timing.sh: name at least one build folder or commit (-h for help)" >&2; exit 2; }
if [ -z "$scenarios" ]; then
  scenarios=shallow,deep
  [ $change = 1 ] && scenarios=$scenarios,shallow-change,deep-change
fi
[ -n "$work" ] || work=$(mktemp -d /tmp/dz-start-timing-XXXXXX)
mkdir -p "$work"
work=$(cd "$work" && pwd)

# A commit is built once in its own detached worktree beside this checkout.
build_commit() {
  local sha tree
  sha=$(git -C "$root" rev-parse --short=7 "$1^{commit}") || { echo "start_timing.sh: $1 is neither a build folder nor a commit" >&2; exit 2; }
  tree="$(dirname "$root")/rel-$sha"
  [ -d "$tree" ] || git -C "$root" worktree add --detach "$tree" "$sha" >&2
  (
    cd "$tree"
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDZ_EPISODE=ON >/dev/null
    cmake --build build/release -j "$jobs" --target dozaduzor make_episode >&2
  )
  echo "$tree/build/release"
}

builds=()
for b in "$@"; do
  if [ -x "$b/dozaduzor" ]; then builds+=("$(cd "$b" && pwd)"); else builds+=("$(build_commit "$b")"); fi
done

episode_writer=""
for b in "${builds[@]}"; do
  if [ -x "$b/tests/support/make_episode" ]; then episode_writer="$b/tests/support/make_episode"; break; fi
done

# --- the data sets ---------------------------------------------------------------------------
deep_part=""
for i in $(seq -f %02g 1 "$depth"); do deep_part="$deep_part/l$i"; done
make_set() {
  [ -f "$1/bench.def" ] && return 0
  mkdir -p "$1"
  cp -r "$work/source/." "$1/"
}
if [ ! -f "$work/source/bench.def" ]; then
  [ -n "$episode_writer" ] || { echo "start_timing.sh: no build has make_episode (build it: -DDZ_EPISODE=ON)" >&2; exit 2; }
  rm -rf "$work/source"
  mkdir -p "$work/source"
  "$episode_writer" "$work/source" >/dev/null
  python3 - "$work/source" "$tiles" <<'EOF'
# Loose 16x16 RGBA pictures, each its own colour, and the definitions file importing them.
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
first = 4096   # above every tile the synthetic episode uses
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
os.makedirs(os.path.join(folder, "tiles"), exist_ok=True)
lines = []
for i in range(count):
    pixel = bytes(((i * 37) & 255, (i * 91) & 255, (i * 13 + 64) & 255, 255))
    rows = b"".join(b"\0" + pixel * 16 for _ in range(16))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    name = "tiles/t%04d.png" % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png)
    lines.append('tilefromtexture %d { file "%s" }\n' % (first + i, name))
with open(os.path.join(folder, "bench.def"), "w") as f:
    f.writelines(lines)
EOF
fi
IFS=, read -r -a wanted <<<"$scenarios"
case ",$scenarios," in
  *-change,*) [ -f "$demo" ] || { echo "start_timing.sh: no recording $demo for the level change (-r)" >&2; exit 2; } ;;
esac
for s in "${wanted[@]}"; do
  case $s in
    shallow | shallow-change) make_set "$work/shallow" ;;
    deep | deep-change) make_set "$work/deep$deep_part" ;;
    autoload)
      [ -f "$work/autoload-$zips/done" ] || python3 - "$work/autoload-$zips" "$zips" <<'EOF'
# Small zips, one stored member each, as a player's autoload folder holds add-ons.
import os, sys, zipfile
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
for i in range(count):
    with zipfile.ZipFile(os.path.join(folder, "mod%04d.zip" % i), "w", zipfile.ZIP_STORED) as z:
        z.writestr("m%04d.txt" % i, "add-on %d\n" % i)
open(os.path.join(folder, "done"), "w").close()
EOF
      ;;
    folders)
      if [ ! -f "$work/folders-$folders/done" ]; then
        for i in $(seq -f %03g 1 "$folders"); do
          mkdir -p "$work/folders-$folders/f$i" && echo "folder $i" >"$work/folders-$folders/f$i/note$i.txt"
        done
        touch "$work/folders-$folders/done"
      fi
      ;;
    *) echo "start_timing.sh: unknown scenario $s" >&2; exit 2 ;;
  esac
done

# --- the starts --------------------------------------------------------------------------------
echo "builds: ${builds[*]}" >&2
echo "work folder: $work; core $core; $runs timed starts (+$warmups warm-up) per build and scenario" >&2
python3 - "$work" "$deep_part" "$core" "$runs" "$warmups" "$scenarios" "$demo" "$zips" "$folders" "${builds[@]}" <<'EOF'
import os, resource, shutil, signal, statistics, subprocess, sys, tempfile, time

work, deep_part, core, runs, warmups, scenarios, demo, zips, folders = sys.argv[1:10]
builds = sys.argv[10:]
core, runs, warmups = int(core), int(runs), int(warmups)
scenarios = scenarios.split(",")
MARK = b"Error opening music track"
TICK = os.sysconf("SC_CLK_TCK")
data_of = {"shallow": work + "/shallow", "deep": work + "/deep" + deep_part, "autoload": work + "/source",
           "folders": work + "/source"}

def cpu_seconds(pid):
    # user + system of every thread so far (fields 14 and 15, after the name in brackets)
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK

def start(build, scenario):
    """One start: [(wall, cpu)] when level 1 (and level 2, for a level change) is seen running."""
    change = scenario.endswith("-change")
    marks_wanted = 2 if change else 1
    home = tempfile.mkdtemp(prefix="run-", dir=work)
    for d in ("home", "config", "state", "share"):
        os.mkdir(os.path.join(home, d))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("HOME", "XDG_", "SDL_", "KORVAX_LOGSTDOUT", "DZ_GAMERUN"))}
    env.update(HOME=home + "/home", XDG_CONFIG_HOME=home + "/config", XDG_STATE_HOME=home + "/state",
               XDG_DATA_HOME=home + "/share", SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    log = home + "/state/dozaduzor/dozaduzor.log"
    out = open(home + "/out.txt", "wb")
    t0 = time.monotonic()
    args = [build + "/dozaduzor", "-j", data_of[scenario.replace("-change", "")], "-h", "bench.def", "-quick"]
    if scenario == "autoload":
        profile = home + "/config/dozaduzor"
        os.makedirs(profile)
        with open(profile + "/dozaduzor.cfg", "w") as f:
            f.write("[Setup]\nNoAutoLoad = 0\n")
        os.symlink(work + "/autoload-" + zips, profile + "/autoload")
        args = [build + "/dozaduzor", "-j", data_of["autoload"], "-quick"]
    limit = None
    if scenario == "folders":
        args = [build + "/dozaduzor", "-j", data_of["folders"]]
        for i in range(1, int(folders) + 1):
            args += ["-j", "%s/folders-%s/f%03d" % (work, folders, i)]
        args.append("-quick")
        limit = 256

    def prepare():
        os.sched_setaffinity(0, {core})
        if limit:
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    if change:
        shutil.copyfile(demo, home + "/DATA.VCR")
        args.append("-playback")
    else:
        args.append("-1")
    proc = subprocess.Popen(args,
                            cwd=home, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                            preexec_fn=prepare)
    seen, text, result = [], b"", None
    while proc.poll() is None:
        now = time.monotonic()
        try:
            with open(log, "rb") as f:
                f.seek(len(text))
                text += f.read()
        except FileNotFoundError:
            pass
        while len(seen) < text.count(MARK):
            seen.append((now - t0, cpu_seconds(proc.pid)))
        if len(seen) >= marks_wanted:
            result = seen[:marks_wanted]
            break
        if now - t0 > 180:
            break
        time.sleep(0.002)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    out.close()
    if result is None:
        tail = open(log, "rb").read()[-2000:].decode(errors="replace") if os.path.exists(log) else ""
        sys.exit("start_timing: %s on %s never reached the level (status %s); the folder %s keeps its output\n%s"
                 % (build, scenario, proc.returncode, home, tail))
    shutil.rmtree(home)
    return result

loadStart = open("/proc/loadavg").read().split()[:3]
figures = {}   # (build, what) -> [(wall, cpu)]
rows = []      # what, in the order of the table
for scenario in scenarios:
    rows += [scenario, scenario + " (level 1 to 2)"] if scenario.endswith("-change") else [scenario]
with open(work + "/runs.csv", "w") as csv:
    csv.write("build,what,round,wall_s,cpu_s\n")
    for rnd in range(-warmups, runs):
        for scenario in scenarios:
            order = builds if rnd % 2 == 0 else builds[::-1]
            for build in order:
                marks = start(build, scenario)
                if rnd < 0:
                    print("%-30s %-40s warm-up" % (scenario, build), file=sys.stderr)
                    continue
                timed = [(scenario, marks[-1])]
                if len(marks) == 2:
                    timed.append((scenario + " (level 1 to 2)",
                                  (marks[1][0] - marks[0][0], marks[1][1] - marks[0][1])))
                for what, (wall, cpu) in timed:
                    figures.setdefault((build, what), []).append((wall, cpu))
                    csv.write("%s,%s,%d,%.4f,%.3f\n" % (build, what, rnd, wall, cpu))
                    print("%-30s %-40s wall %6.3f s  cpu %6.3f s" % (what, build, wall, cpu), file=sys.stderr)
                csv.flush()

def summary(values):
    mean = statistics.mean(values)
    sd = statistics.stdev(values) if len(values) > 1 else 0.0
    return "%.2f ± %.2f (%.2f–%.2f)" % (mean, sd, min(values), max(values))

def against(values, base, index):
    # Each start against the first build's start of the same round, which saw the same machine.
    ratios = [100.0 * (v[index] / b[index] - 1) for v, b in zip(values, base)]
    sd = statistics.stdev(ratios) if len(ratios) > 1 else 0.0
    return "%+.1f%% ± %.1f" % (statistics.mean(ratios), sd)

lines = ["| scenario | build | wall s, mean ± sd (min–max) | CPU s, mean ± sd (min–max) "
         "| wall vs first build, round by round | CPU vs first build |",
         "| --- | --- | --- | --- | --- | --- |"]
for what in rows:
    base = figures[(builds[0], what)]
    for build in builds:
        values = figures[(build, what)]
        walls, cpus = [w for w, _ in values], [c for _, c in values]
        paired = ("%s | %s" % (against(values, base, 0), against(values, base, 1))) if build != builds[0] else "– | –"
        lines.append("| %s | %s | %s | %s | %s |" % (what, build, summary(walls), summary(cpus), paired))
lines.append("")
lines.append("%d starts of each (after %d warm-up), on core %d; load average %s at the start, %s at the end."
             % (runs, warmups, core, "/".join(loadStart), "/".join(open("/proc/loadavg").read().split()[:3])))
table = "\n".join(lines) + "\n"
with open(work + "/table.md", "w") as f:
    f.write(table)
print(table, end="")
EOF
