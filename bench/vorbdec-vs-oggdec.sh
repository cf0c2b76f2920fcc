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

cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDMOD_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/build" --target vorbdec dmconvert >/dev/null
cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Imodapi bench/vorbdec_convert.c -ldl -o "$out/vorbdec_convert"

if [ ! -f "$out/music.ogg" ]; then
  # 60 s of stereo 44.1 kHz: a few drifting tones over noise, so that the
  # encoder spends bits as on music.
  python3 - "$out/music.wav" <<'PY'
import array, math, random, struct, sys
rate, seconds = 44100, 60
random.seed(7)
samples = array.array('h')
for i in range(rate * seconds):
    t = i / rate
    tone = sum(math.sin(2 * math.pi * f * (1 + 0.01 * math.sin(t)) * t) for f in (220, 330, 440, 587))
    for c in (0, 1):
        samples.append(int(4000 * tone + random.randint(-900, 900) + 300 * c))
pcm = samples.tobytes()
fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
body = b'WAVEfmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(pcm)) + pcm
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
  oggenc -Q -o "$out/music.ogg" "$out/music.wav"
fi
# dmconvert writes the WAV beside its input.
mkdir -p "$out/dmconvert"
cp "$out/music.ogg" "$out/dmconvert/music.ogg"

python3 - "$runs" "$out" <<'PY'
import sys
sys.path.insert(0, 'bench')
from compare_converters import compare
runs, out = int(sys.argv[1]), sys.argv[2]
compare(runs, '60 s of 44.1 kHz stereo to WAV', 60, out, [
    ('vorbdec', [out + '/vorbdec_convert', out + '/build/bin/vorbdec.dmod', out + '/music.ogg', out + '/vorbdec.wav'],
     out + '/vorbdec.wav'),
    ('dmconvert', [out + '/build/bin/dmconvert', out + '/dmconvert/music.ogg'], out + '/dmconvert/music.wav'),
    ('oggdec', ['oggdec', '-Q', '-o', out + '/oggdec.wav', out + '/music.ogg'], out + '/oggdec.wav'),
], reference='oggdec')
PY
