#!/usr/bin/env bash
# Builds the Ogg Opus module's fuzz target with clang's libFuzzer and runs it.
# usage: fuzz/run-opusdec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare opusdec
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iplatform -Iopusdec -Itests/support $(pkg-config --cflags opusfile ogg) \
  fuzz/opusdec_fuzz.cpp opusdec/link_layout.cpp opusdec/opus_file_decoder.cpp opusdec/text_info.cpp \
  "${module_input_sources[@]}" "${ogg_input_sources[@]}" \
  $(pkg-config --libs opusfile ogg) -o "$out/opusdec_fuzz"
# Seed with small real files behind the option byte, so that the fuzzer
# starts past the Opus headers: mono, stereo with tags, 5.1 with a page every
# 20 ms, and chains that change the channel count both ways.
if [ -z "$(ls -A "$corpus")" ]; then
  sox -n -r 48000 -c 1 -b 16 "$out/mono.wav" synth 0.3 sine 440 vol 0.3
  sox -n -r 48000 -c 2 -b 16 "$out/stereo.wav" synth 0.3 sine 440 sine 660 vol 0.3
  sox -n -r 48000 -c 6 -b 16 "$out/six.wav" synth 0.2 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800 vol 0.3
  opusenc --quiet --bitrate 16 --serial 1 "$out/mono.wav" "$out/mono.opus"
  opusenc --quiet --bitrate 16 --serial 2 --title title --artist artist "$out/stereo.wav" "$out/stereo.opus"
  opusenc --quiet --bitrate 32 --serial 3 --max-delay 20 "$out/six.wav" "$out/six.opus"
  cat "$out/stereo.opus" "$out/six.opus" > "$out/up.opus"
  cat "$out/six.opus" "$out/mono.opus" > "$out/down.opus"
  for f in mono stereo six up down; do
    for opt in 0 1 3 5 101; do
      { printf "\\x$(printf %02x $opt)"; cat "$out/$f.opus"; } > "$corpus/$f-$opt"
    done
  done
fi
# libopusfile 0.12 leaks the tags it parsed while opening a stream that it
# then gives up on (opus_tags_parse inside op_open_callbacks; the module
# frees what the library hands back); the leak is the library's. Only a full
# unwind shows that libopusfile made the allocation.
echo "leak:libopusfile.so" > "$out/lsan.supp"
ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$out/lsan.supp \
"$out/opusdec_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus"
