#!/usr/bin/python3
"""Benchmark: the tool beside the copy floor, ImageMagick and Pillow.

Generates deterministic workloads in a temporary directory, checks the tool's
outputs against a composition made with Pillow, then times the tool and the
references alternately and prints the median wall time and peak resident
memory of each, with the ratios tool/floor and peer/tool.

Usage: bench/bench.py [--build DIR] [--runs N] [--sets big,tiny,mixed,huge]
       [--no-peers] [--dir DIR]
"""
import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# ImageMagick 6's own binary, not a wrapper of the same name earlier on PATH.
CONVERT = '/usr/bin/convert' if os.path.exists('/usr/bin/convert') else 'convert'
ROOT = os.path.dirname(HERE)


def sets():
    """name -> list of strips, each a list of (width, height)."""
    rng = random.Random(7)
    mixed = [[(rng.randint(1, 300), rng.randint(1, 300))
              for _ in range(rng.randint(40, 60))] for _ in range(40)]
    return {
        'big': [[(128, 128)] * 16 for _ in range(64)],
        'tiny': [[(8, 8)] * 100 for _ in range(100)],
        'mixed': mixed,
        'huge': [[(1024, 1024)] * 16 for _ in range(16)],
    }


def write_workload(directory, strips, seed):
    """Writes the cels (about half bottom row first) and a CR LF merge file;
    returns the merge file's name and the merged size."""
    rng = random.Random(seed)
    lines = ['; generated workload']
    number = 0
    for s, strip in enumerate(strips):
        lines.append('$STRIP = strip%d' % s)
        for (w, h) in strip:
            name = 'c%05d.tga' % number
            number += 1
            bottom_first = rng.random() < 0.5
            header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0,
                                 w, h, 24, 0x00 if bottom_first else 0x20)
            with open(os.path.join(directory, name), 'wb') as f:
                f.write(header)
                f.write(rng.randbytes(w * h * 3))
            lines.append('$CEL = ' + name)
    with open(os.path.join(directory, 'job.mrg'), 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode())
    width = max(sum(w for w, _ in s) for s in strips)
    height = sum(max(h for _, h in s) for s in strips)
    return 'job.mrg', width, height


def cel_names(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith('c'))


def check(directory, tool, width, height):
    """The tool's image against Pillow's composition, pixel for pixel."""
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = None
    subprocess.run([tool, 'job.mrg'], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(HERE, 'pillow_merge.py'),
                    'job.mrg', 'pillow.tga'], cwd=directory, check=True)
    ours = os.path.join(directory, 'job.TGA')
    if os.path.getsize(ours) != 18 + width * height * 3:
        sys.exit('wrong size of the merged image')
    a = Image.open(ours)
    b = Image.open(os.path.join(directory, 'pillow.tga'))
    if a.size != (width, height) or a.tobytes() != b.tobytes():
        sys.exit('the merged image differs from the Pillow composition')
    os.remove(os.path.join(directory, 'pillow.tga'))


def magick_policy(directory):
    """A policy that lifts ImageMagick's resource limits for large sets."""
    path = os.path.join(directory, 'magick')
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, 'policy.xml'), 'w') as f:
        f.write('<policymap>\n' + ''.join(
            '  <policy domain="resource" name="%s" value="%s"/>\n' % kv
            for kv in [('memory', '16GiB'), ('map', '32GiB'), ('disk', '64GiB'),
                       ('area', '64GP'), ('width', '1MP'), ('height', '1MP')])
            + '</policymap>\n')
    return path


def magick_command(directory, strips):
    names = iter(cel_names(directory))
    args = [CONVERT, '-background', 'black']
    for strip in strips:
        args += ['('] + [next(names) for _ in strip] + ['-auto-orient', '+append', ')']
    return args + ['-append', '-type', 'TrueColor', '-compress', 'None',
                   'TGA:magick.tga']


def timed(command, directory, env=None):
    """Wall seconds and peak resident memory (KiB) of one run. GNU time
    reports the memory, so that the fork of this large Python process does not
    count; the wall time is taken here around the whole run."""
    start = time.perf_counter()
    result = subprocess.run(['/usr/bin/time', '-f', '%M'] + command,
                            cwd=directory, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        return None
    return seconds, int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--sets', default='big,tiny,mixed')
    parser.add_argument('--no-peers', action='store_true')
    parser.add_argument('--dir', default='/dev/shm' if os.path.isdir('/dev/shm') else None,
                        help='where the workloads go (default: /dev/shm, a tmpfs, '
                             'so that disk writeback does not swamp the comparison)')
    options = parser.parse_args()
    tool = os.path.join(options.build, 'plenkart')
    floor = os.path.join(options.build, 'plenkart_floor')
    all_sets = sets()
    print('| set | cels | in MiB | out MiB | runner | median s | peak MiB | ratio |')
    print('|---|---|---|---|---|---|---|---|')
    for name in options.sets.split(','):
        strips = all_sets[name]
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.dir) as directory:
            _, width, height = write_workload(directory, strips, seed=len(name))
            check(directory, tool, width, height)
            cels = cel_names(directory)
            merged = width * height * 3
            cat = 'cat %s > floor.out && truncate -s %d floor.out' % (
                ' '.join(cels), 18 + merged)
            env = dict(os.environ, MAGICK_CONFIGURE_PATH=magick_policy(directory))
            runners = {
                'plenkart': ([tool, 'job.mrg'], None),
                'cat floor': (['sh', '-c', cat], None),
                'composite floor': ([floor, 'floor.out', str(merged)] + cels, None),
            }
            if not options.no_peers:
                runners['ImageMagick'] = (magick_command(directory, strips), env)
                runners['Pillow'] = ([sys.executable,
                                      os.path.join(HERE, 'pillow_merge.py'),
                                      'job.mrg', 'pillow.tga'], None)
            samples = {r: [] for r in runners}
            order = list(runners)
            for round_number in range(options.runs):
                # Each round starts with the next runner, so that none always
                # follows the same neighbour (a peer's exit frees much memory).
                shift = round_number % len(order)
                for runner in order[shift:] + order[:shift]:
                    command, run_env = runners[runner]
                    samples[runner].append(timed(command, directory, run_env))
            size_in = sum(os.path.getsize(os.path.join(directory, c))
                          for c in cels) / 2**20
            medians = {}
            for runner, runs in samples.items():
                if any(r is None for r in runs):
                    medians[runner] = None
                    continue
                medians[runner] = (statistics.median(r[0] for r in runs),
                                   max(r[1] for r in runs) / 1024)
            ours = medians['plenkart'][0]
            for runner, m in medians.items():
                if m is None:
                    print('| %s | %d | %.0f | %.0f | %s | failed | | |' % (
                        name, len(cels), size_in, merged / 2**20, runner))
                    continue
                if runner == 'plenkart':
                    ratio = ''
                elif 'floor' in runner:
                    ratio = 'plenkart/floor %.2f' % (ours / max(m[0], 1e-3))
                else:
                    ratio = '%s/plenkart %.1f' % (runner, m[0] / max(ours, 1e-3))
                print('| %s | %d | %.0f | %.0f | %s | %.4f | %.0f | %s |' % (
                    name, len(cels), size_in, merged / 2**20, runner, m[0],
                    m[1], ratio), flush=True)
            pixels = sum(w * h * 3 for s in strips for w, h in s)
            bound = (pixels + merged) / 2**20 + 8
            print('| %s | | | | memory bound (cels + merged + 8 MiB) | | %.0f | |' % (
                name, bound), flush=True)


if __name__ == '__main__':
    main()
