#!/usr/bin/env bash
# The main job: builds the programs and modules, then converts Ogg Vorbis
# files to WAV files with dmconvert. Without arguments it converts the sample
# that comes with the program and says where the WAV is.
# With --play it plays files to the sound device with dmplay instead (the
# sample when nothing else is given; dmplay's options may come with the files).
# usage: scripts/run-main.sh [FILE.ogg...]
#        scripts/run-main.sh --play [FILE...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
play=false
if [[ ${1:-} == --play ]]; then
  play=true
  shift
fi
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDMOD_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" >/dev/null
bin="$root/build/release/bin"
if (($# == 0)); then
  set -- "$bin/sample.ogg"
fi
if ! $play; then
  exec "$bin/dmconvert" "$@"
fi
exec "$bin/dmplay" "$@"
