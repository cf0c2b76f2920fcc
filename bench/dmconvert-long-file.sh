#!/usr/bin/env bash
# One 30-minute file converted to WAV on every processor: dmconvert (its
# default workers: one segment per processor) against dmconvert -j 1 (one
# module instance), oggdec for Ogg Vorbis and flac -d for FLAC, in one run:
# median wall time, processor time and peak memory, and whether all wrote
# the same PCM. Goals on 2 processors: 2.0x oggdec's speed, 1.6x flac's.
# usage: bench/dmconvert-long-file.sh [RUNS]   (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
out=build/bench-long
mkdir -p "$out/run"

source bench/common.sh
bench_build "$out" dmconvert "${bench_every_module[@]}"
bench_music "$out"
if [ ! -f "$out/long.ogg" ] || [ ! -f "$out/long.flac" ]; then
  sox "$out/music.wav" "$out/long.wav" repeat 29
  oggenc -Q -o "$out/long.ogg" "$out/long.wav"
  flac -s -f -o "$out/long.flac" "$out/long.wav"
  rm -f "$out/long.wav"
fi
cp "$out"/long.{ogg,flac} "$out/run/"  # dmconvert writes the WAV beside its input
mkdir -p "$out/run/one"

python3 - "$runs" "$out" <<'PY'
import os, statistics, subprocess, sys
sys.path.insert(0, 'bench')
from compare_converters import run_once, wav_pcm
runs, out = int(sys.argv[1]), sys.argv[2]
run = out + '/run'
os.environ['XDG_CACHE_HOME'] = out + '/cache'
os.environ.pop('DMOD_PATH', None)
os.environ.pop('DMCONVERT_SPLIT_SECONDS', None)
dmconvert = out + '/build/bin/dmconvert'
processors = len(os.sched_getaffinity(0))
subprocess.call([dmconvert, '-q', run + '/long.flac'])  # the registry is learned once, as a user's cache is
goals = {'ogg': ('oggdec', 2.0), 'flac': ('flac -d', 1.6)}
print(f'30 min of 44.1 kHz stereo to WAV on {processors} processors, {runs} runs each '
      '(median wall and processor seconds, largest max RSS)')
print(f'{"format":6} {"converter":14} {"wall s":>8} {"cpu s":>8} {"max RSS KiB":>12}')
verdicts = []
for ext in ('ogg', 'flac'):
    peer, goal = goals[ext]
    peer_argv = (['oggdec', '-Q', '-o', run + '/peer.wav', run + '/long.ogg'] if ext == 'ogg' else
                 ['flac', '-s', '-f', '-d', '-o', run + '/peer.wav', run + '/long.flac'])
    converters = [('dmconvert', [dmconvert, '-q', f'{run}/long.{ext}'], f'{run}/long.wav'),
                  ('dmconvert -j 1', [dmconvert, '-q', '-j', '1', '-o', run + '/one', f'{run}/long.{ext}'],
                   f'{run}/one/long.wav'),
                  (peer, peer_argv, run + '/peer.wav')]
    walls = {name: [] for name, _, _ in converters}
    cpus = {name: [] for name, _, _ in converters}
    rss = {name: 0 for name, _, _ in converters}
    for _ in range(runs):
        for name, argv, _ in converters:  # in turns, so that all see the same load
            result = run_once(argv, run + '/time.rss')
            if result is None:
                sys.exit(f'{name} failed on {ext}')
            walls[name].append(result[0])
            cpus[name].append(result[1])
            rss[name] = max(rss[name], result[2])
    for name, _, _ in converters:
        print(f'{ext:6} {name:14} {statistics.median(walls[name]):8.2f} {statistics.median(cpus[name]):8.2f} '
              f'{rss[name]:12d}')
    ours = statistics.median(walls['dmconvert'])
    speed = statistics.median(walls[peer]) / ours
    one = statistics.median(walls['dmconvert -j 1']) / ours
    with open(converters[0][2], 'rb') as f, open(converters[1][2], 'rb') as g:
        identical = f.read() == g.read()
    same = wav_pcm(converters[0][2]) == wav_pcm(converters[2][2])
    print(f'{ext}: {speed:.2f}x {peer}\'s speed (goal {goal}: {"met" if speed >= goal else "NOT met"}), '
          f'{one:.2f}x one instance\'s; file identical to one instance\'s: {"yes" if identical else "NO"}; '
          f'PCM equal to {peer}\'s: {"yes" if same else "NO"}')
    verdicts.append(speed >= goal and identical and same)
print('all goals met' if all(verdicts) else 'some goal NOT met')
PY
