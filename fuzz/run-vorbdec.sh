#!/usr/bin/env bash
# Builds the Ogg Vorbis module's fuzz target with clang's libFuzzer and runs it.
# usage: fuzz/run-vorbdec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare vorbdec
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iplatform -Ivorbdec -Itests/support $(pkg-config --cflags vorbisfile vorbis ogg) \
  fuzz/vorbdec_fuzz.cpp vorbdec/byte_source.cpp vorbdec/vorbis_decoder.cpp vorbdec/text_info.cpp \
  "${module_input_sources[@]}" "${ogg_input_sources[@]}" \
  $(pkg-config --libs vorbisfile vorbis ogg) -o "$out/vorbdec_fuzz"
# Seed with small real files behind the target's three option bytes, so that
# the fuzzer starts past the Vorbis headers: one and six channels, a chain
# that changes format, and the damaged file of tests/data alone and after a
# good link of its format.
if [ -z "$(ls -A "$corpus")" ]; then
  python3 - "$out" <<'PY'
import math, struct, sys
out = sys.argv[1]
def wav(path, channels, rate, frames):
    pcm = b''.join(struct.pack('<h', int(8000 * math.sin(i * (c + 1) * 0.05)))
                   for i in range(frames) for c in range(channels))
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * 2, channels * 2, 16)
    body = b'WAVEfmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(pcm)) + pcm
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
wav(out + '/mono.wav', 1, 8000, 2000)
wav(out + '/stereo.wav', 2, 22050, 3000)
wav(out + '/six.wav', 6, 8000, 1500)
wav(out + '/good48k.wav', 2, 48000, 6000)
PY
  oggenc -Q -q 0 -o "$out/mono.ogg" "$out/mono.wav"
  oggenc -Q -q 0 -t title -a artist -c COMMENT=x -o "$out/stereo.ogg" "$out/stereo.wav"
  oggenc -Q -q 0 -o "$out/six.ogg" "$out/six.wav"
  oggenc -Q -q 0 -o "$out/good48k.ogg" "$out/good48k.wav"
  cat "$out/mono.ogg" "$out/stereo.ogg" > "$out/chain.ogg"
  cp tests/data/vorbis-res2-divide.ogg "$out/broken.ogg"
  cat "$out/good48k.ogg" "$out/broken.ogg" > "$out/good-broken.ogg"
  for f in mono stereo six chain broken good-broken; do
    for opt in 0 1 7 13 15; do
      { printf "\\x$(printf %02x $opt)\\x05\\x03"; cat "$out/$f.ogg"; } > "$corpus/$f-$opt"
    done
  done
fi
# libvorbisfile 1.3.7 leaks when the headers of a later link are corrupt
# (that link's serial number list, info and comments); the leak is the
# library's. libvorbis has no frame pointers: only a full unwind shows that
# libvorbisfile made the allocation.
echo "leak:libvorbisfile.so" > "$out/lsan.supp"
ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$out/lsan.supp \
"$out/vorbdec_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus"
