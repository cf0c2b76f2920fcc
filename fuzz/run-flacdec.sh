#!/usr/bin/env bash
# Builds the FLAC module's fuzz target with clang's libFuzzer and runs it.
# usage: fuzz/run-flacdec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare flacdec
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iplatform -Iflacdec -Itests/support $(pkg-config --cflags flac) \
  fuzz/flacdec_fuzz.cpp flacdec/flac_decoder.cpp flacdec/flac_input.cpp flacdec/pcm_packing.cpp \
  flacdec/text_info.cpp modkit/vorbis_comment_fields.cpp "${module_input_sources[@]}" \
  $(pkg-config --libs flac) -o "$out/flacdec_fuzz"
# Seed with small real files behind the option byte: mono 8-bit, stereo
# 16-bit with tags, 5.1 24-bit, Ogg FLAC, and one without a length.
if [ -z "$(ls -A "$corpus")" ]; then
  sox -n -r 8000 -c 1 -b 8 "$out/mono.wav" synth 0.3 sine 300
  sox -n -r 22050 -c 2 -b 16 "$out/stereo.wav" synth 0.3 sine 300 sine 500
  sox -n -r 8000 -c 6 -b 24 "$out/six.wav" synth 0.2 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700
  flac -s -f --no-padding --blocksize=576 -o "$out/mono.flac" "$out/mono.wav"
  flac -s -f --no-padding -T TITLE=t -T ARTIST=a -o "$out/stereo.flac" "$out/stereo.wav"
  flac -s -f --no-padding -o "$out/six.flac" "$out/six.wav"
  flac -s -f --no-padding --ogg -o "$out/stereo.oga" "$out/stereo.wav"
  flac -s -c --no-padding --no-seektable "$out/stereo.wav" > "$out/stream.flac" 2>/dev/null
  for f in mono.flac stereo.flac six.flac stereo.oga stream.flac; do
    for opt in 0 1 5 7 13 255; do
      { printf "\\x$(printf %02x $opt)"; cat "$out/$f"; } > "$corpus/$f-$opt"
    done
  done
fi
"$out/flacdec_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus"
