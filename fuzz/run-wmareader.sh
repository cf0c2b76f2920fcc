#!/usr/bin/env bash
# Builds the reader library's fuzz target with clang's libFuzzer and runs it
# over FFmpeg's ASF demuxer and WMA decoders (the system's FFmpeg, which is
# not instrumented: coverage and address checks see our code and FFmpeg's
# heap use through the interposed allocator).
# usage: fuzz/run-wmareader.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare wmareader
ffmpeg_libs="libavformat libavcodec libswresample libavutil"
fuzz_build \
  -Iffmedia -Iwmareader -Iplatform -Itests/ffmedia $(pkg-config --cflags $ffmpeg_libs) \
  fuzz/wmareader_fuzz.cpp "${ffmedia_sources[@]}" wmareader/delivery_thread.cpp wmareader/media_reader.cpp \
  wmareader/reader_attributes.cpp wmareader/stated_length.cpp platform/wide_text.cpp tests/ffmedia/memory_source.cpp \
  $(pkg-config --libs $ffmpeg_libs) -o "$out/wmareader_fuzz"
# Seed with small real files (the first byte is the target's option byte),
# so that the fuzzer starts inside ASF headers and WMA packets.
if [ -z "$(ls -A "$corpus")" ]; then
  tone() { ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$1:sample_rate=$2:duration=0.3" "${@:3}"; }
  tone 440 22050 -ac 1 -c:a wmav1 "$out/mono1.wma"
  tone 660 44100 -ac 2 -c:a wmav2 -b:a 48k -metadata Title=t -metadata Author=a -metadata WM/Year=2001 "$out/stereo2.wma"
  tone 880 48000 -ac 2 -c:a wmav2 -metadata WM/AlbumTitle=album -metadata Description=d "$out/tagged.wma"
  for f in mono1 stereo2 tagged; do
    for opt in 0 1 9; do
      { printf "\\x$(printf %02x $opt)"; cat "$out/$f.wma"; } > "$corpus/$f-$opt"
    done
  done
fi
nice -n 10 "$out/wmareader_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$corpus"
