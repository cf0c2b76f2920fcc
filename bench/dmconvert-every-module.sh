#!/usr/bin/env bash
# One Ogg Vorbis file converted by dmconvert with every module installed
# beside it (the FFmpeg-based ones included) against oggdec, in one run:
# user+system time and peak memory of each (the median and the largest over
# the runs), how long a missing file takes to be reported, and whether the
# WAV written to a pipe (-c) reads back whole. The module registry is warmed
# once first, as a user's cache is after the first run.
# usage: bench/dmconvert-every-module.sh [RUNS] [--static-runtime]
#   (default 7 runs; --static-runtime also measures a build that links the
#   C++ runtime statically into the programs and modules)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
out=build/bench-every-module
mkdir -p "$out/run"
targets=(dmconvert vorbdec ffdec riffdec asfdec)

source bench/common.sh
bench_build "$out" "${targets[@]}"
builds=("$out/build")
if [ "${2:-}" = "--static-runtime" ]; then
  cmake -S . -B "$out/static" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDMOD_BUILD_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libstdc++ -static-libgcc" \
    -DCMAKE_MODULE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" >/dev/null
  cmake --build "$out/static" --target "${targets[@]}" >/dev/null
  builds+=("$out/static")
fi
bench_music "$out"
cp "$out/music.ogg" "$out/run/music.ogg"

python3 - "$runs" "$out" "${builds[@]}" <<'PY'
import os, statistics, subprocess, sys, time
runs, out, builds = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
env = dict(os.environ, XDG_CACHE_HOME=out + '/cache')
env.pop('DMOD_PATH', None)
commands = {}
for build in builds:
    label = 'dmconvert' + (' (static C++ runtime)' if build.endswith('static') else '')
    commands[label] = [build + '/bin/dmconvert', '-q', out + '/run/music.ogg']
commands['oggdec'] = ['oggdec', '-Q', '-o', out + '/run/oggdec.wav', out + '/run/music.ogg']

def measure(argv):
    """Exit status, user+system seconds (from the child's resource usage,
    finer than /usr/bin/time's hundredths) and max RSS KiB of one run."""
    stats = out + '/run/time.txt'
    child = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', stats] + argv, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return status, usage.ru_utime + usage.ru_stime, int(open(stats).read().split()[-1])

for argv in commands.values():  # the registry is learned on the first run
    measure(argv)
cpu = {name: [] for name in commands}
rss = {name: [] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():  # in turns, so that all see the same load
        status, seconds, kib = measure(argv)
        if status != 0:
            sys.exit(f'{name} failed')
        cpu[name].append(seconds)
        rss[name].append(kib)

missing = []
for _ in range(runs):
    t0 = time.perf_counter()
    subprocess.call([builds[0] + '/bin/dmconvert', out + '/run/missing.ogg'], env=env,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    missing.append(time.perf_counter() - t0)

piped = subprocess.run(f'{builds[0]}/bin/dmconvert -c {out}/run/music.ogg | sox -t wav - -n stat',
                       shell=True, env=env, capture_output=True, text=True)
length = [l for l in piped.stderr.splitlines() if l.startswith('Length (seconds)')]

print(f'60 s of 44.1 kHz stereo Ogg Vorbis to WAV, every module installed, {runs} runs each')
print(f'{"program":32} {"user+sys s (median)":>20} {"max RSS KiB (largest)":>22}')
for name in commands:
    print(f'{name:32} {statistics.median(cpu[name]):20.3f} {max(rss[name]):22d}')
ogg_cpu, ogg_rss = statistics.median(cpu['oggdec']), max(rss['oggdec'])
for name in commands:
    if name == 'oggdec':
        continue
    c, m = statistics.median(cpu[name]) / ogg_cpu, max(rss[name]) / ogg_rss
    print(f'{name} against oggdec: CPU time {c:.2f}x (goal at most 1: {"met" if c <= 1 else "NOT met"}), '
          f'memory {m:.2f}x (goal at most 1.5: {"met" if m <= 1.5 else "NOT met"})')
ms = statistics.median(missing) * 1000
print(f'a missing file reported in {ms:.1f} ms (median; goal under 20 ms: {"met" if ms < 20 else "NOT met"})')
print(f'dmconvert -c to a pipe, read by sox: {length[0] if length else "nothing read"}')
PY
