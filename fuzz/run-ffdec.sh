#!/usr/bin/env bash
# Builds the FFmpeg module's fuzz target with clang's libFuzzer and runs it.
# Our code (the module's input, the FFmpeg layer) is instrumented; FFmpeg
# itself is the system's build, so the fuzzer is guided by our side only and
# finds FFmpeg's faults only as far as mutations of the seeds reach them.
# usage: fuzz/run-ffdec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare ffdec
ffmpeg_libs="libavformat libavcodec libswresample libavutil"
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iplatform -Iffmedia -Iffdec -Itests/support $(pkg-config --cflags $ffmpeg_libs) \
  fuzz/ffdec_fuzz.cpp ffdec/media_input.cpp ffdec/byte_sources.cpp ffdec/text_info.cpp \
  "${ffmedia_sources[@]}" \
  modkit/caller_input.cpp modkit/text_fields.cpp platform/wide_text.cpp tests/support/memory_stream.cpp \
  $(pkg-config --libs $ffmpeg_libs) -o "$out/ffdec_fuzz"
# Seed with short files of every format the module claims (the first byte is
# the target's option byte), so that the fuzzer starts inside each demuxer.
if [ -z "$(ls -A "$corpus")" ]; then
  tone="aevalsrc=exprs=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=8000:d=0.25"
  seed() {  # name, then ffmpeg output options
    local name=$1; shift
    ffmpeg -nostdin -y -v error -f lavfi -i "$tone" -metadata title=t -metadata artist=a "$@" "$out/$name"
  }
  seed tone.mp3 -c:a libmp3lame -b:a 32k
  seed tone.flac -c:a flac
  seed tone.opus -ar 48000 -c:a libopus -b:a 16k
  seed tone.m4a -c:a aac -b:a 32k
  seed alac.m4a -c:a alac
  seed tone.aac -c:a aac -b:a 32k
  seed tone.mka -c:a libvorbis
  seed tone.wv -c:a wavpack
  seed tone.aiff -c:a pcm_s16be
  seed tone.au -c:a pcm_s16be
  seed tone.caf -c:a pcm_s24le
  seed tone.ac3 -ar 48000 -c:a ac3 -b:a 64k
  seed float.wav -c:a pcm_f32le
  seed six.wav -ac 6 -c:a pcm_s24le
  seed flac.oga -c:a flac -f ogg
  seed six.opus -ar 48000 -ac 6 -c:a libopus -b:a 32k
  # A chain whose second link has another channel count.
  cat "$out/tone.opus" "$out/six.opus" > "$out/tone.chain"
  for f in "$out"/tone.* "$out"/alac.m4a "$out"/float.wav "$out"/six.wav "$out"/flac.oga; do
    for opt in 0 1 7; do
      { printf "\\x$(printf %02x $opt)"; cat "$f"; } > "$corpus/$(basename "$f")-$opt"
    done
  done
fi
"$out/ffdec_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$corpus"
