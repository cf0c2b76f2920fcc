#!/usr/bin/env bash
# Converts 8 generated 60-second Ogg Vorbis files to WAV three ways in one
# run: dmconvert -j 2 (two files at a time), dmconvert -j 1, and oggdec given
# all 8 files in one process as users run it. Checks that all wrote the same
# PCM and prints the wall times and their ratios. Goal: -j 2 at least 1.8x
# oggdec on a machine with two free processors. Measure on an idle machine:
# under load, the kernel's autogroups give a session one share of processor
# time however many threads it runs, so -j 2 cannot show its gain.
# usage: bench/dmconvert-parallel.sh [RUNS]   (default 3; the best run counts)
set -euo pipefail
out=build/bench-parallel
cd "$(dirname "$0")/.." && mkdir -p "$out/in"
# A release build of the two pieces measured, without the tests.
source bench/common.sh
bench_build "$out" vorbdec dmconvert

if [ ! -f "$out/in/music8.ogg" ]; then
  # 60 s of stereo 44.1 kHz: drifting tones over noise, so that the encoder
  # spends bits as on music; each file with its own noise.
  for i in 1 2 3 4 5 6 7 8; do
    python3 - "$out/music.wav" "$i" <<'PY'
import array, math, random, struct, sys
rate, seconds = 44100, 60
random.seed(int(sys.argv[2]))
tones = [math.sin(2 * math.pi * 220 * n / rate) for n in range(rate)]
samples = array.array('h')
for i in range(rate * seconds):
    tone = tones[i % rate] + tones[(i * 3 // 2) % rate] + tones[(i * 2) % rate]
    noise = random.randint(-900, 900)
    samples.append(int(5000 * tone) + noise)
    samples.append(int(5000 * tone) - noise)
pcm = samples.tobytes()
fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
body = b'WAVEfmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(pcm)) + pcm
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
    oggenc -Q -o "$out/in/music$i.ogg" "$out/music.wav"
  done
  rm -f "$out/music.wav"
fi

python3 - "${1:-3}" "$out" <<'PY'
import glob, os, shutil, subprocess, sys, time
runs, out = int(sys.argv[1]), sys.argv[2]
inputs = sorted(glob.glob(out + '/in/music*.ogg'))
dmconvert = out + '/build/bin/dmconvert'
commands = {
    'dmconvert -j 2': [dmconvert, '-q', '-j', '2', '-o', out + '/j2'] + inputs,
    'dmconvert -j 1': [dmconvert, '-q', '-j', '1', '-o', out + '/j1'] + inputs,
    'oggdec': ['oggdec', '-Q'] + inputs,  # writes each WAV beside its input
}
best = {name: float('inf') for name in commands}
for _ in range(runs):
    # In turns, so that all three see the same load on the machine.
    for name, argv in commands.items():
        if '-o' in argv:
            folder = argv[argv.index('-o') + 1]
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        t0 = time.perf_counter()
        if subprocess.run(argv, stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit(f'{name} failed')
        best[name] = min(best[name], time.perf_counter() - t0)

def pcm(path, header):
    with open(path, 'rb') as f:
        return f.read()[header:]
same = True
for ogg in inputs:
    name = os.path.basename(ogg)[:-4] + '.wav'
    reference = pcm(ogg[:-4] + '.wav', 44)
    # What the last run of -j 1 and of -j 2 wrote.
    for folder in ('/j1/', '/j2/'):
        path = out + folder + name
        if not os.path.exists(path) or pcm(path, 46) != reference:
            same = False

print(f'8 files of 60 s, 44.1 kHz stereo, to WAV; best wall time of {runs} runs each; {os.cpu_count()} processors, '
      f'load average {os.getloadavg()[0]:.1f} (other work on the machine takes processors from -j 2)')
for name, wall in best.items():
    print(f'{name:16} {wall:8.3f} s  {8 * 60 / wall:7.1f} x real time')
o, j1, j2 = best['oggdec'], best['dmconvert -j 1'], best['dmconvert -j 2']
print(f'dmconvert -j 2 against oggdec: {o / j2:.2f}x (goal 1.8x)')
print(f'dmconvert -j 1 against oggdec: {o / j1:.2f}x')
print(f'dmconvert -j 2 against -j 1:   {j1 / j2:.2f}x')
print(f'same PCM: {"yes" if same else "NO"}')
sys.exit(0 if same else 1)
PY
