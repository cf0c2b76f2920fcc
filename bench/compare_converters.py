"""Runs converters of one input file in turns, checks that they wrote the
same PCM, and prints wall time, processor time and peak memory with the
ratios against a reference converter. Shared by the bench/ scripts (and
its WAV reader and timed run by decoder_race.py)."""
import os
import struct
import subprocess
import sys
import time


def wav_pcm(path):
    """The "data" chunk's bytes, whatever chunks come before it."""
    with open(path, 'rb') as f:
        wav = f.read()
    at = 12
    while at + 8 <= len(wav):
        tag, size = wav[at:at + 4], struct.unpack('<I', wav[at + 4:at + 8])[0]
        if tag == b'data':
            return wav[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return b''


def run_once(argv, rss_file):
    """Wall seconds, processor seconds (user + system) and max RSS (KiB) of
    one run; None when it failed. /usr/bin/time reports the peak memory of
    the program alone, not of this Python process that forks it."""
    t0 = time.perf_counter()
    child = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', rss_file] + argv,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        return None
    with open(rss_file) as f:
        return wall, usage.ru_utime + usage.ru_stime, int(f.read().split()[-1])


def compare(runs, title, seconds, out, converters, reference, optional=()):
    """converters: (name, argv, wav written) in the order they run; the
    ones in optional may refuse the input and are then shown as n/a.
    Exits non-zero when a converter fails or the PCM differs."""
    best = {name: [float('inf'), float('inf'), 0] for name, _, _ in converters}
    refused = set()
    # All run in turns, so that all see the same load; per converter the best
    # wall time and the best processor time (user + system, which a busy
    # machine disturbs less) count, and the largest max RSS.
    for _ in range(runs):
        for name, argv, _ in converters:
            if name in refused:
                continue
            result = run_once(argv, f'{out}/{name}.rss')
            if result is None:
                if name in optional:
                    refused.add(name)
                    continue
                sys.exit(f'{name} failed')
            b = best[name]
            b[0] = min(b[0], result[0])
            b[1] = min(b[1], result[1])
            b[2] = max(b[2], result[2])

    wavs = {name: wav for name, _, wav in converters}
    expected = wav_pcm(wavs[reference])
    same = all(wav_pcm(wavs[name]) == expected for name in wavs if name not in refused)

    print(f'{title}, best of {runs} runs each')
    print(f'{"converter":10} {"wall s":>8} {"x real time":>12} {"cpu s":>8} {"max RSS KiB":>12}')
    for name, (wall, cpu, rss) in best.items():
        if name in refused:
            print(f'{name:10} n/a: it refused the input')
            continue
        print(f'{name:10} {wall:8.3f} {seconds / wall:12.1f} {cpu:8.3f} {rss:12d}')
    r = best[reference]
    for name, (wall, cpu, rss) in best.items():
        if name == reference or name in refused:
            continue
        print(f'{name} against {reference}: throughput {r[0] / wall:.2f}x by wall time, {r[1] / cpu:.2f}x by cpu '
              f'time; memory {rss / r[2]:.2f}')
    print(f'same PCM: {"yes" if same else "NO"}')
    sys.exit(0 if same else 1)
