#!/usr/bin/env bash
# Converts one generated 60-second FLAC and one MP3 to WAV with the FFmpeg
# module and with the peers a user would pick (ffmpeg, flac -d, sox, where
# they read the format), in one run; checks the PCM against ffmpeg's and
# prints the speed ratio and the peak memory (max RSS) of each, and each
# one's fixed cost per file (a 0.1-second file: mostly loading its libraries;
# Debian's FFmpeg pulls in some 130 of them) apart from the decoding. The module
# runs driven through its exports by a small C host (bench/vorbdec_convert.c:
# the module's own cost) and, where this build's dmconvert picks it for the
# file, through dmconvert (what a user runs).
# usage: bench/ffdec-vs-peers.sh [RUNS]   (default 5; the best run counts)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
out=build/bench-ffdec
mkdir -p "$out"

source bench/common.sh
bench_build "$out" ffdec dmconvert
bench_module_host "$out"

if [ ! -f "$out/music.flac" ] || [ ! -f "$out/music.mp3" ] || [ ! -f "$out/tiny.mp3" ]; then
  # 60 s of stereo 44.1 kHz: a few drifting tones over noise, so that the
  # encoders spend bits as on music.
  tones="0.1*(sin(2*PI*220*t)+sin(2*PI*330*t*(1+0.01*sin(t)))+sin(2*PI*440*t)+sin(2*PI*587*t))"
  ffmpeg -nostdin -y -v error -f lavfi \
    -i "aevalsrc=exprs=$tones+0.03*(2*random(0)-1)|$tones+0.03*(2*random(1)-1):s=44100:d=60" \
    -c:a pcm_s16le "$out/music.wav"
  flac -s -f -8 -o "$out/music.flac" "$out/music.wav"
  ffmpeg -nostdin -y -v error -i "$out/music.wav" -c:a libmp3lame -q:a 2 "$out/music.mp3"
  # A tenth of a second: what a decoder costs for a file whatever its length.
  ffmpeg -nostdin -y -v error -i "$out/music.wav" -t 0.1 "$out/tiny.wav"
  flac -s -f -8 -o "$out/tiny.flac" "$out/tiny.wav"
  ffmpeg -nostdin -y -v error -i "$out/tiny.wav" -c:a libmp3lame -q:a 2 "$out/tiny.mp3"
fi
# dmconvert writes the WAV beside its input.
mkdir -p "$out/dmconvert"
cp "$out"/music.{flac,mp3} "$out"/tiny.{flac,mp3} "$out/dmconvert/"

python3 bench/decoder_race.py "$runs" "$out"
