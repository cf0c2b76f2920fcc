#!/usr/bin/env bash
# Converts the same generated 60-second WMA file to WAV with the WMA module
# and with ffmpeg, in one run, checks that both wrote the same PCM, and
# prints the throughput ratio and the peak memory (max RSS) of each. The
# module runs through the converter's command line, dmconvert (what a user
# runs), and through a small C host that drives its exports (the module's
# own cost).
# usage: bench/asfdec-vs-ffmpeg.sh [RUNS]   (default 5; the best run counts)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
out=build/bench-asfdec
mkdir -p "$out"

source bench/common.sh
bench_build "$out" asfdec dmconvert
bench_module_host "$out"

if [ ! -f "$out/music.wma" ]; then
  # 60 s of stereo 44.1 kHz: drifting tones over noise, so that the encoder
  # spends its bits as on music.
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "aevalsrc=exprs=0.2*sin(2*PI*220*(1+0.01*sin(t))*t)+0.15*sin(2*PI*330*t)+0.1*sin(2*PI*587*t)|0.2*sin(2*PI*440*(1+0.01*sin(t))*t)+0.1*sin(2*PI*660*t):s=44100:d=60" \
    -f lavfi -i "anoisesrc=d=60:r=44100:a=0.03:seed=7" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
    -c:a wmav2 -b:a 128k "$out/music.wma"
fi
# dmconvert writes the WAV beside its input.
mkdir -p "$out/dmconvert"
cp "$out/music.wma" "$out/dmconvert/music.wma"

python3 - "$runs" "$out" <<'PY'
import sys
sys.path.insert(0, 'bench')
from compare_converters import compare
runs, out = int(sys.argv[1]), sys.argv[2]
compare(runs, '60 s of 44.1 kHz stereo WMA (wmav2, 128 kb/s) to WAV', 60, out, [
    ('asfdec', [out + '/module_convert', out + '/build/bin/asfdec.dmod', out + '/music.wma', out + '/asfdec.wav'],
     out + '/asfdec.wav'),
    ('dmconvert', [out + '/build/bin/dmconvert', out + '/dmconvert/music.wma'], out + '/dmconvert/music.wav'),
    ('ffmpeg', ['ffmpeg', '-nostdin', '-v', 'error', '-y', '-i', out + '/music.wma', out + '/ffmpeg.wav'],
     out + '/ffmpeg.wav'),
], reference='ffmpeg')
PY
