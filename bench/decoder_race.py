"""Runs decoders that turn the same file into WAV in turns, keeps each one's
best wall time, best processor time (user + system, which a busy machine
disturbs less) and largest peak memory, compares their PCM with ffmpeg's and
prints ratios against the FFmpeg module. Each decoder also converts a
0.1-second file of the same format: its fixed cost per file (loading its
libraries), which the table subtracts to show the decoding proper.
Called by bench/ffdec-vs-peers.sh.

usage: decoder_race.py RUNS OUT_DIR"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_converters import run_once, wav_pcm  # noqa: E402


def best_of(runs, jobs, out):
    """jobs: key -> argv, run in turns; key -> (wall, cpu, rss) or None when it failed."""
    best = {}
    for _ in range(runs):
        for key, argv in jobs.items():
            if key in best and best[key] is None:
                continue
            result = run_once(argv, f'{out}/race.rss')
            if result is None:
                best[key] = None
                continue
            old = best.get(key) or (float('inf'), float('inf'), 0)
            best[key] = (min(old[0], result[0]), min(old[1], result[1]), max(old[2], result[2]))
    return best


def race(title, decoders, music, tiny, runs, out):
    """decoders: name -> function(input) giving (argv, wav written). True when
    the module's PCM matched ffmpeg's."""
    jobs = {}
    for name, command in decoders.items():
        jobs[name, 'music'] = command(music)[0]
        jobs[name, 'tiny'] = command(tiny)[0]
    best = best_of(runs, jobs, out)

    reference = wav_pcm(decoders['ffmpeg'](music)[1])
    print(f'\n{title}, best of {runs} runs each')
    print(f'{"decoder":10} {"wall s":>7} {"cpu s":>7} {"max RSS KiB":>12} {"fixed wall":>11} {"fixed cpu":>10}'
          f' {"decode cpu":>11}  same PCM as ffmpeg')
    ours_same = True
    rows = {}
    for name, command in decoders.items():
        whole, fixed = best[name, 'music'], best[name, 'tiny']
        if whole is None or fixed is None:
            note = ' (this dmconvert does not pick the FFmpeg module)' if name == 'dmconvert' else ''
            print(f'{name:10} failed{note}')
            continue
        same = wav_pcm(command(music)[1]) == reference
        if name in ('ffdec', 'dmconvert'):
            ours_same &= same
        decode = max(whole[1] - fixed[1], 1e-3)
        rows[name] = (whole, decode)
        print(f'{name:10} {whole[0]:7.3f} {whole[1]:7.3f} {whole[2]:12d} {fixed[0]:11.3f} {fixed[1]:10.3f}'
              f' {decode:11.3f}  {"yes" if same else "NO"}')
    ours, ours_decode = rows['ffdec']
    for name, (whole, decode) in rows.items():
        if name == 'ffdec':
            continue
        print(f'ffdec against {name}: {whole[0] / ours[0]:.2f}x by wall time, {whole[1] / ours[1]:.2f}x by cpu time, '
              f'{decode / ours_decode:.2f}x by decoding cpu (above 1: ffdec is faster); '
              f'memory {ours[2] / whole[2]:.2f}')
    return ours_same


def sox_reads(path):
    return subprocess.run(['sox', path, '-n', 'trim', '0', '0.1'],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main():
    runs, out = int(sys.argv[1]), sys.argv[2]
    module = out + '/build/bin/ffdec.dmod'

    def stem(path):
        return os.path.basename(path).replace('.', '-')

    decoders = {
        'ffdec': lambda f: ([out + '/module_convert', module, f, f'{out}/ffdec-{stem(f)}.wav'],
                            f'{out}/ffdec-{stem(f)}.wav'),
        # dmconvert writes the WAV beside its input, in a folder of its own.
        'dmconvert': lambda f: ([out + '/build/bin/dmconvert', f'{out}/dmconvert/{os.path.basename(f)}'],
                                f'{out}/dmconvert/{os.path.splitext(os.path.basename(f))[0]}.wav'),
        'ffmpeg': lambda f: (['ffmpeg', '-nostdin', '-y', '-v', 'error', '-i', f, f'{out}/ffmpeg-{stem(f)}.wav'],
                             f'{out}/ffmpeg-{stem(f)}.wav'),
    }
    same = True
    for ext in ('flac', 'mp3'):
        music, tiny = f'{out}/music.{ext}', f'{out}/tiny.{ext}'
        these = dict(decoders)
        if ext == 'flac':
            these['flac'] = lambda f: (['flac', '-s', '-d', '-f', '-o', f'{out}/flac-{stem(f)}.wav', f],
                                       f'{out}/flac-{stem(f)}.wav')
        if sox_reads(music):
            these['sox'] = lambda f: (['sox', f, f'{out}/sox-{stem(f)}.wav'], f'{out}/sox-{stem(f)}.wav')
        else:
            print(f'sox cannot read {ext} here (for MP3: Debian package libsox-fmt-mp3)')
        same &= race(f'60 s of 44.1 kHz stereo {ext.upper()} to WAV', these, music, tiny, runs, out)
    print(f'\nthe module\'s PCM equals ffmpeg\'s: {"yes" if same else "NO"}')
    sys.exit(0 if same else 1)


main()
