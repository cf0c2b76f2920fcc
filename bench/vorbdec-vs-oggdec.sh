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
bench_module_host "$out"
bench_music "$out"
# dmconvert writes the WAV beside its input.
mkdir -p "$out/dmconvert"
cp "$out/music.ogg" "$out/dmconvert/music.ogg"

python3 - "$runs" "$out" <<'PY'
import sys
sys.path.insert(0, 'bench')
from compare_converters import compare
runs, out = int(sys.argv[1]), sys.argv[2]
compare(runs, '60 s of 44.1 kHz stereo to WAV', 60, out, [
    ('vorbdec', [out + '/module_convert', out + '/build/bin/vorbdec.dmod', out + '/music.ogg', out + '/vorbdec.wav'],
     out + '/vorbdec.wav'),
    ('dmconvert', [out + '/build/bin/dmconvert', out + '/dmconvert/music.ogg'], out + '/dmconvert/music.wav'),
    ('oggdec', ['oggdec', '-Q', '-o', out + '/oggdec.wav', out + '/music.ogg'], out + '/oggdec.wav'),
], reference='oggdec')
PY
