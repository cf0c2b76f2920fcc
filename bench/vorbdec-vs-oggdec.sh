#!/usr/bin/env bash
# Converts the same generated 60-second Ogg Vorbis file to WAV with our module
# and with oggdec, in one run, checks that all wrote the same PCM, and prints
# the throughput ratio and the peak memory (max RSS) of each. Our module runs
# twice: driven through its exports by a small C host (the module's own cost)
# and through the converter's command line, dmconvert (what a user runs).
# usage: bench/vorbdec-vs-oggdec.sh [RUNS]   (default 5; the best run counts)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
out=build/bench-vorbdec
mkdir -p "$out"

source bench/common.sh
bench_build "$out" vorbdec dmconvert
cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Imodapi bench/vorbdec_convert.c -ldl -o "$out/vorbdec_convert"
bench_music "$out"
# dmconvert writes the WAV beside its input.
mkdir -p "$out/dmconvert"
cp "$out/music.ogg" "$out/dmconvert/music.ogg"

# Both decoders run in turns, so that both see the same load; per decoder the
# best wall time and the best processor time (user + system, which a busy
# machine disturbs less) count, and the largest max RSS.
python3 - "$runs" "$out" <<'PY'
import os, subprocess, sys, time
runs, out = int(sys.argv[1]), sys.argv[2]
commands = {
    'vorbdec': [out + '/vorbdec_convert', out + '/build/bin/vorbdec.dmod', out + '/music.ogg', out + '/vorbdec.wav'],
    'dmconvert': [out + '/build/bin/dmconvert', out + '/dmconvert/music.ogg'],
    'oggdec': ['oggdec', '-Q', '-o', out + '/oggdec.wav', out + '/music.ogg'],
}
best = {name: [float('inf'), float('inf'), 0] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():
        # /usr/bin/time reports the peak memory of the decoder alone, not
        # of this Python process that forks it.
        rss_file = f'{out}/{name}.rss'
        t0 = time.perf_counter()
        child = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', rss_file] + argv,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - t0
        if status != 0:
            sys.exit(f'{name} failed')
        b = best[name]
        b[0] = min(b[0], wall)
        b[1] = min(b[1], usage.ru_utime + usage.ru_stime)
        with open(rss_file) as f:
            b[2] = max(b[2], int(f.read().split()[-1]))

def pcm(path, header):
    with open(path, 'rb') as f:
        return f.read()[header:]
reference = pcm(out + '/oggdec.wav', 44)
same = pcm(out + '/vorbdec.wav', 46) == reference and pcm(out + '/dmconvert/music.wav', 46) == reference

print(f'60 s of 44.1 kHz stereo to WAV, best of {runs} runs each')
print(f'{"decoder":10} {"wall s":>8} {"x real time":>12} {"cpu s":>8} {"max RSS KiB":>12}')
for name, (wall, cpu, rss) in best.items():
    print(f'{name:10} {wall:8.3f} {60 / wall:12.1f} {cpu:8.3f} {rss:12d}')
o = best['oggdec']
for name in ('vorbdec', 'dmconvert'):
    v = best[name]
    print(f'{name} against oggdec: throughput {o[0] / v[0]:.2f} by wall time, {o[1] / v[1]:.2f} by cpu time; '
          f'memory {v[2] / o[2]:.2f}')
print(f'same PCM: {"yes" if same else "NO"}')
sys.exit(0 if same else 1)
PY
