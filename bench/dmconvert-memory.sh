#!/usr/bin/env bash
# Peak memory of dmconvert against oggdec on the same generated 60-second Ogg
# Vorbis file, in one run: the largest max RSS of each over the runs, their
# ratio against the goal (at most 1.2 times oggdec's), the best wall times
# (the speed must not suffer), and where dmconvert's resident memory sits at
# its peak, by mapping (from one extra run sampled through /proc).
# usage: bench/dmconvert-memory.sh [RUNS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
out=build/bench-vorbdec  # the same build and file as the vorbdec benchmark
mkdir -p "$out/memory"

source bench/common.sh
bench_build "$out" vorbdec dmconvert
bench_music "$out"
cp "$out/music.ogg" "$out/memory/music.ogg"  # dmconvert writes the WAV beside its input

python3 - "$runs" "$out" <<'PY'
import collections, os, re, subprocess, sys, time
runs, out = int(sys.argv[1]), sys.argv[2]
goal = 1.2
commands = {
    'dmconvert': [out + '/build/bin/dmconvert', out + '/memory/music.ogg'],
    'oggdec': ['oggdec', '-Q', '-o', out + '/memory/oggdec.wav', out + '/music.ogg'],
}
peak = {name: 0 for name in commands}
wall = {name: float('inf') for name in commands}
for _ in range(runs):
    for name, argv in commands.items():  # in turns, so that both see the same load
        rss_file = f'{out}/memory/{name}.rss'
        t0 = time.perf_counter()
        status = subprocess.call(['/usr/bin/time', '-f', '%M', '-o', rss_file] + argv,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall[name] = min(wall[name], time.perf_counter() - t0)
        if status != 0:
            sys.exit(f'{name} failed')
        with open(rss_file) as f:
            peak[name] = max(peak[name], int(f.read().split()[-1]))

# Where the memory is: dmconvert's resident KiB per mapped file at the
# moment its total was highest.
child = subprocess.Popen(commands['dmconvert'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
top, top_total = {}, 0
while child.poll() is None:
    try:
        smaps = open(f'/proc/{child.pid}/smaps').read()
    except OSError:
        break
    per, name = collections.Counter(), '[anon]'
    for line in smaps.splitlines():
        if re.match(r'^[0-9a-f]+-[0-9a-f]+ ', line):
            fields = line.split()
            name = fields[5].split('/')[-1] if len(fields) > 5 else '[anon]'
        elif line.startswith('Rss:'):
            per[name] += int(line.split()[1])
    if sum(per.values()) > top_total:
        top, top_total = per, sum(per.values())
    time.sleep(0.002)

print(f'60 s of 44.1 kHz stereo to WAV, {runs} runs each')
print(f'{"program":10} {"max RSS KiB":>12} {"best wall s":>12}')
for name in commands:
    print(f'{name:10} {peak[name]:12d} {wall[name]:12.3f}')
ratio = peak['dmconvert'] / peak['oggdec']
print(f'dmconvert against oggdec: memory {ratio:.2f} (goal at most {goal}: {"met" if ratio <= goal else "NOT met"}), '
      f'speed {wall["oggdec"] / wall["dmconvert"]:.2f} by wall time')
print(f'dmconvert at its peak ({top_total} KiB resident), largest mappings:')
for name, kib in sorted(top.items(), key=lambda item: -item[1])[:10]:
    print(f'  {kib:6d} KiB  {name}')
print(f'sound library mapped: {"yes" if any("libasound" in n for n in top) else "no"}')
PY
