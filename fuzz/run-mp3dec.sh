#!/usr/bin/env bash
# Builds the MPEG audio module's fuzz target with clang's libFuzzer and runs it.
# usage: fuzz/run-mp3dec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare mp3dec
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iplatform -Imp3dec -Itests/support $(pkg-config --cflags libmpg123) \
  fuzz/mp3dec_fuzz.cpp $(ls mp3dec/*.cpp | grep -v module_entry) "${module_input_sources[@]}" \
  $(pkg-config --libs libmpg123) -o "$out/mp3dec_fuzz"
# Seed with small real streams behind the option byte: MPEG-1, 2 and 2.5
# layer III with and without a Xing header, layer II, and ID3v2 and ID3v1 tags.
if [ -z "$(ls -A "$corpus")" ]; then
  ffmpeg -v error -y -f lavfi -i "sine=f=440:d=0.3" -ac 2 -ar 44100 "$out/tone.wav"
  ffmpeg -v error -y -i "$out/tone.wav" -c:a libmp3lame -b:a 32k -id3v2_version 3 -metadata title=Tïtle \
    -metadata comment=c -write_id3v1 1 "$out/a.mp3"
  ffmpeg -v error -y -i "$out/tone.wav" -c:a libmp3lame -ar 22050 -ac 1 -write_xing 0 -id3v2_version 0 "$out/b.mp3"
  ffmpeg -v error -y -i "$out/tone.wav" -c:a libmp3lame -ar 8000 -q:a 6 "$out/c.mp3"
  ffmpeg -v error -y -i "$out/tone.wav" -c:a mp2 -b:a 64k -ar 24000 -f mp2 "$out/d.mp2"
  for f in a.mp3 b.mp3 c.mp3 d.mp2; do
    for opt in 0 1 7 13 255; do
      { printf "\\x$(printf %02x $opt)"; cat "$out/$f"; } > "$corpus/$f-$opt"
    done
  done
fi
"$out/mp3dec_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus"
