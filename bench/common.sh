# Shared by the benchmark scripts (source it from the repository root).

# bench_build OUT TARGET...: a Release build of the targets in OUT/build.
bench_build() {
  local out=$1; shift
  cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDMOD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$out/build" --target "$@" >/dev/null
}

# The decoder modules an installation holds, for runs with every module installed.
bench_every_module=(riffdec vorbdec ffdec asfdec flacdec mp3dec opusdec)

# bench_module_host OUT: OUT/module_convert, the small C host that converts a
# file to WAV through any module's exports (bench/vorbdec_convert.c).
bench_module_host() {
  cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Imodapi bench/vorbdec_convert.c -ldl -o "$1/module_convert"
}

# bench_music OUT: OUT/music.ogg, 60 s of generated stereo music, made once.
bench_music() {
  local out=$1
  [ -f "$out/music.ogg" ] && return
  # 60 s of stereo 44.1 kHz: a few drifting tones over noise, so that the
  # encoder spends bits as on music.
  python3 - "$out/music.wav" <<'PY'
import array, math, random, struct, sys
rate, seconds = 44100, 60
random.seed(7)
samples = array.array('h')
for i in range(rate * seconds):
    t = i / rate
    tone = sum(math.sin(2 * math.pi * f * (1 + 0.01 * math.sin(t)) * t) for f in (220, 330, 440, 587))
    for c in (0, 1):
        samples.append(int(4000 * tone + random.randint(-900, 900) + 300 * c))
pcm = samples.tobytes()
fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
body = b'WAVEfmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(pcm)) + pcm
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
  oggenc -Q -o "$out/music.ogg" "$out/music.wav"
}
