#!/usr/bin/env bash
# One generated 60-second file of each format the reference-library modules
# read (FLAC, MP3, Opus) converted to WAV by dmconvert with every module
# installed beside it, against the format's own decoder (flac -d, mpg123 -w,
# opusdec) and sox where it reads the format, in one run: the median wall
# time and the largest peak memory (max RSS) of each, and whether each wrote
# the PCM the format's own decoder wrote.
# usage: bench/format-modules-vs-peers.sh [RUNS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
out=build/bench-formats
mkdir -p "$out/run"

source bench/common.sh
bench_build "$out" dmconvert "${bench_every_module[@]}"

if [ ! -f "$out/music.flac" ] || [ ! -f "$out/music.mp3" ] || [ ! -f "$out/music.opus" ]; then
  # 60 s of stereo 44.1 kHz: a few drifting tones over noise, so that the
  # encoders spend bits as on music.
  tones="0.1*(sin(2*PI*220*t)+sin(2*PI*330*t*(1+0.01*sin(t)))+sin(2*PI*440*t)+sin(2*PI*587*t))"
  ffmpeg -nostdin -y -v error -f lavfi \
    -i "aevalsrc=exprs=$tones+0.03*(2*random(0)-1)|$tones+0.03*(2*random(1)-1):s=44100:d=60" \
    -c:a pcm_s16le "$out/music.wav"
  flac -s -f -8 -o "$out/music.flac" "$out/music.wav"
  ffmpeg -nostdin -y -v error -i "$out/music.wav" -c:a libmp3lame -q:a 2 "$out/music.mp3"
  opusenc --quiet "$out/music.wav" "$out/music.opus"
fi
cp "$out"/music.{flac,mp3,opus} "$out/run/"  # dmconvert writes the WAV beside its input

python3 - "$runs" "$out" <<'PY'
import os, statistics, subprocess, sys
sys.path.insert(0, 'bench')
from compare_converters import run_once, wav_pcm
runs, out = int(sys.argv[1]), sys.argv[2]
run = out + '/run'
os.environ['XDG_CACHE_HOME'] = out + '/cache'
os.environ.pop('DMOD_PATH', None)
dmconvert = out + '/build/bin/dmconvert'
formats = {
    'FLAC': ('flac', [
        ('flac -d', ['flac', '-s', '-f', '-d', '-o', run + '/flac.wav', run + '/music.flac'], run + '/flac.wav'),
        ('sox', ['sox', run + '/music.flac', run + '/sox-flac.wav'], run + '/sox-flac.wav')]),
    'MP3': ('mp3', [
        ('mpg123 -w', ['mpg123', '-q', '-w', run + '/mpg123.wav', run + '/music.mp3'], run + '/mpg123.wav')]),
    'Opus': ('opus', [
        ('opusdec', ['opusdec', '--quiet', '--no-dither', '--rate', '48000', run + '/music.opus', run + '/opusdec.wav'],
         run + '/opusdec.wav')]),
}
subprocess.call([dmconvert, '-q', run + '/music.flac'])  # the registry is learned once, as a user's cache is
print(f'60 s of 44.1 kHz stereo to WAV, every module installed, {runs} runs each (median wall, largest max RSS)')
print(f'{"format":6} {"converter":12} {"wall s":>8} {"max RSS KiB":>12}')
verdicts = []
for title, (ext, peers) in formats.items():
    converters = [('dmconvert', [dmconvert, '-q', f'{run}/music.{ext}'], f'{run}/music.wav')] + peers
    walls = {name: [] for name, _, _ in converters}
    rss = {name: 0 for name, _, _ in converters}
    for _ in range(runs):
        for name, argv, _ in converters:  # in turns, so that all see the same load
            result = run_once(argv, f'{run}/time.rss')
            if result is None:
                sys.exit(f'{name} failed on {title}')
            walls[name].append(result[0])
            rss[name] = max(rss[name], result[2])
    reference = wav_pcm(converters[1][2])
    same = wav_pcm(converters[0][2]) == reference
    for name, _, _ in converters:
        print(f'{title:6} {name:12} {statistics.median(walls[name]):8.3f} {rss[name]:12d}')
    ours = statistics.median(walls['dmconvert'])
    fastest = min(converters[1:], key=lambda c: statistics.median(walls[c[0]]))[0]
    faster = all(ours < statistics.median(walls[name]) for name, _, _ in converters[1:])
    memory = rss['dmconvert'] / rss[fastest]
    print(f'{title}: dmconvert {"faster than each peer" if faster else "NOT faster than every peer"}; '
          f'memory {memory:.2f}x {fastest}\'s (goal at most 2: {"met" if memory <= 2 else "NOT met"}); '
          f'PCM equal to {converters[1][0]}\'s: {"yes" if same else "NO"}')
    verdicts.append(faster and memory <= 2 and same)
print('all goals met' if all(verdicts) else 'some goal NOT met')
PY
