#!/usr/bin/env bash
# Builds the wave header fuzz target with clang's libFuzzer and runs it.
# usage: fuzz/run-riffdec.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
source fuzz/common.sh
fuzz_prepare riffdec
fuzz_build \
  -Imodapi -Imodkit -Imodbase -Iriffdec -Ioutdrv -Iplatform \
  fuzz/riffdec_header_fuzz.cpp riffdec/byte_stream.cpp riffdec/fmt_chunk.cpp riffdec/wave_input.cpp \
  modkit/caller_input.cpp \
  -o "$out/riffdec_header_fuzz"
# Seed with a few valid files so the walk gets past the RIFF header at once.
python3 - "$corpus" <<'PY'
import struct, sys, os
d = sys.argv[1]
def chunk(i, b): return i + struct.pack('<I', len(b)) + b + (b'\0' if len(b) % 2 else b'')
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 176400, 4, 16)
pcm_guid = bytes.fromhex('0100000000001000800000aa00389b71')
ext = struct.pack('<HHIIHHHHI', 0xFFFE, 6, 48000, 864000, 18, 24, 22, 24, 0x3F) + pcm_guid
def data_claiming(size, body): return b'data' + struct.pack('<I', size) + body
for name, chunks in {
    'canonical': [chunk(b'fmt ', fmt), chunk(b'data', bytes(64))],
    'fmt-after-data': [chunk(b'data', bytes(63)), chunk(b'junk', b'abc'), chunk(b'fmt ', fmt + b'\0\0')],
    'extensible': [chunk(b'fmt ', ext), chunk(b'data', bytes(72))],
    'cut-off': [chunk(b'fmt ', fmt), data_claiming(4000, bytes(30))],
    'streamed': [chunk(b'fmt ', fmt), data_claiming(0xFFFFFFFF, bytes(40))],
}.items():
    body = b'WAVE' + b''.join(chunks)
    open(os.path.join(d, name), 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
"$out/riffdec_header_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
