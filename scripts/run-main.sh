#!/usr/bin/env bash
# The main job: builds the programs and modules, then converts Ogg Vorbis
# files to WAV files with dmconvert. Without arguments it converts the sample
# that comes with the program and says where the WAV is.
# usage: scripts/run-main.sh [FILE.ogg...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDMOD_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" >/dev/null
exec "$root/build/release/bin/dmconvert" "$@"
