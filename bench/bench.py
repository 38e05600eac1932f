#!/usr/bin/python3
"""Benchmark: the tool beside the copy floors, ImageMagick and Pillow.

Generates deterministic workloads in a temporary directory, checks the tool's
outputs against an independent composition, then times the tool and the
references alternately and prints the median wall time and peak resident
memory of each, with the ratios tool/floor and peer/tool.

Usage: bench/bench.py [--build DIR] [--runs N] [--sets big,tiny,mixed,huge]
       [--no-peers] [--dir DIR] [--disk-dir DIR] [--before BINARY]
       [--wine BUILD_WIN_DIR [--wine-before EXE] [--wine-replace]] [--cold [--cold-fresh]]
       [--inherited N] [--alpha [--rle]] [--png [--cores N] [--noise]]
       [--with OPTIONS]

--before times an earlier build of the tool in the same rounds.

--alpha times the tool making the 32-bit sheet, and --rle writes the cels
run-length encoded (type 10), which only the 32-bit sheet takes; the runners
beside it are as without, and the tool making the 24-bit sheet of the same
cels uncompressed, with the ratio of the 32-bit run to 4/3 of its time (the
bytes each writes). The checks compare the sheet's colours with the
composition, and its alpha with the cels' rectangles.

--png times the PNG sheet (--png) beside the tool's TGA sheet, Pillow
saving the same composition as a PNG in its default settings (compression
level 6, adaptive filters) and ImageMagick writing a PNG, with their peak
memory and the size of what each wrote; the cels are drawn sprites (an
ellipse of a posterized gradient with an outline, on black), or with --noise
the random pixels of the other modes. --cores N runs every runner on the
first N processors (taskset).

--with "OPTIONS" times the tool with those options (say --padding 2
--extrude 1) beside the same runs without them, on the same workloads.

--inherited N times the tool (and the build given by --before) started with
N descriptors inherited from whoever starts it (a build tool, an IDE) beside
the same runs started with the standard three. The runs are started with
posix_spawn from a process that holds the N descriptors in both cases, marked
close-on-exec where they are not to be inherited, so that starting a run
costs the same either way.

--cold drops the page cache before every timed run (root only) and times
the tool on a folder of the disk (--disk-dir; a tmpfs is refused) beside a
sequential `cat` of the cels in merge-file order and 16 `cat`s side by side
(xargs -P 16), then the tool and `cat` again warm. Each cold run replaces
the outputs of the run before, or with --cold-fresh writes new ones: on ext4
mounted with `discard`, a rename or truncation over a large earlier file
waits for its blocks to be discarded.

--wine times the Windows build (plenkart.exe in BUILD_WIN_DIR) under Wine
beside the Windows copy floor built there (windows_copy.exe: every cel
appended to one file through a 1 MiB buffer), each run writing a fresh file,
or with --wine-replace over the output of the run before; --wine-before
times an earlier plenkart.exe in the same rounds.

The set 'limit' (a 65535 x 65535 sheet, about 13 GB) is not in the default
list; it runs on a folder of the disk (--disk-dir), without the peers, and is
skipped where that folder has too little room.
"""
import argparse
import os
import random
import shutil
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
        # 100 cels of 256 x 256, as the Windows figures are given for.
        'hundred': [[(256, 256)] * 10 for _ in range(10)],
        # A merge file of a few small cels, as a build makes of many sheets.
        'small': [[(16, 16)] * 4, [(8, 8)] * 2],
        # The tiny cels by count, for the cost per cel as the count grows.
        'tiny20k': [[(8, 8)] * 100 for _ in range(200)],
        'tiny40k': [[(8, 8)] * 100 for _ in range(400)],
        'tiny100k': [[(8, 8)] * 100 for _ in range(1000)],
        # The format's limit: 16 x 16 cels of 4096 x 4096, the last column and
        # row one pixel less, from four files named 256 times.
        'limit': [[(4096 if c < 15 else 4095, 4096 if s < 15 else 4095)
                   for c in range(16)] for s in range(16)],
    }


LIMIT_BYTES = 18 + 65535 * 65535 * 3


def run_length_encoded(pixels, width, height):
    """24-bit pixels as a type-10 file holds them: packets of up to 128
    values, runs of equal ones, raw ones between (random pixels give raw
    packets almost only: the decoder's longest path)."""
    out = bytearray()
    count = width * height
    i = 0
    while i < count:
        value = pixels[i * 3:i * 3 + 3]
        same = 1
        while i + same < count and same < 128 and pixels[(i + same) * 3:(i + same) * 3 + 3] == value:
            same += 1
        if same > 1:
            out += bytes([0x80 | (same - 1)]) + value
            i += same
            continue
        raw = min(128, count - i)
        out += bytes([raw - 1]) + pixels[i * 3:(i + raw) * 3]
        i += raw
    return bytes(out)


def sprite_pixels(w, h, rng):
    """A cel as pixel art is drawn: a posterized gradient inside an ellipse
    with a dark outline, on black; BGR bytes, top row first."""
    from PIL import Image, ImageDraw, ImageOps
    gx = Image.linear_gradient('L').rotate(90).resize((w, h))
    gy = Image.linear_gradient('L').resize((w, h))
    hue = Image.new('L', (w, h), rng.randrange(256))
    fill = ImageOps.posterize(Image.merge('RGB', (gx, gy, hue)), 3)
    mask = Image.new('L', (w, h), 0)
    draw = ImageDraw.Draw(mask)
    box = (rng.randrange(max(1, w // 4)), rng.randrange(max(1, h // 4)),
           w - 1 - rng.randrange(max(1, w // 4)), h - 1 - rng.randrange(max(1, h // 4)))
    draw.ellipse(box, fill=255)
    im = Image.composite(fill, Image.new('RGB', (w, h)), mask)
    ImageDraw.Draw(im).ellipse(box, outline=(20, 16, 12))
    r, g, b = im.split()
    return Image.merge('RGB', (b, g, r)).tobytes()


def write_workload(directory, strips, seed, share_files=False, rle=False, sprites=False):
    """Writes the cels (about half bottom row first; with `share_files`, cels
    of the same size share one file; with `rle`, run-length encoded, beside
    an uncompressed twin `*.raw` for the checks) and a CR LF merge file;
    returns the merged size and the layout: for each strip its top, height,
    width and cels, each cel as (left, width, height, bottom_first, file)."""
    rng = random.Random(seed)
    lines = ['; generated workload']
    files = {}
    number = 0
    layout = []
    top = 0
    for s, strip in enumerate(strips):
        lines.append('$STRIP = strip%d' % s)
        cels = []
        left = 0
        for (w, h) in strip:
            if not share_files or (w, h) not in files:
                name = 'c%05d.tga' % number
                number += 1
                bottom_first = rng.random() < 0.5
                header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0,
                                     w, h, 24, 0x00 if bottom_first else 0x20)
                pixels = sprite_pixels(w, h, rng) if sprites else rng.randbytes(w * h * 3)
                if bottom_first and sprites:
                    pixels = b''.join(pixels[r * w * 3:(r + 1) * w * 3] for r in range(h - 1, -1, -1))
                with open(os.path.join(directory, name + ('.raw' if rle else '')), 'wb') as f:
                    f.write(header)
                    f.write(pixels)
                if rle:
                    with open(os.path.join(directory, name), 'wb') as f:
                        f.write(header[:2] + b'\x0a' + header[3:])
                        f.write(run_length_encoded(pixels, w, h))
                files[(w, h)] = (name, bottom_first)
            name, bottom_first = files[(w, h)]
            cels.append((left, w, h, bottom_first, name))
            left += w
            lines.append('$CEL = ' + name)
        height = max(h for _, h in strip)
        layout.append((top, height, left, cels))
        top += height
    with open(os.path.join(directory, 'job.mrg'), 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode())
    # The same sheet from uncompressed 24-bit cels, for the run without
    # --alpha.
    plain = [l + '.raw' if rle and l.startswith('$CEL') else l for l in lines]
    with open(os.path.join(directory, 'plain.mrg'), 'wb') as f:
        f.write(('\r\n'.join(plain) + '\r\n').encode())
    with open(os.path.join(directory, 'layout.txt'), 'w') as f:
        width = max(strip[2] for strip in layout)
        f.write('%d %d\n' % (width, top))
        for (strip_top, height, strip_width, cels) in layout:
            f.write('S %d %d %d\n' % (strip_top, height, strip_width))
            for (left, w, h, bottom_first, name) in cels:
                f.write('C %d %d %d %d 18 %s\n' % (left, w, h, bottom_first, name))
    return width, top, layout


def cel_names(layout):
    """Every cel's file in merge-file order, one entry per $CEL line."""
    return [cel[4] for strip in layout for cel in strip[3]]


def opaque(row, width):
    """A row of 24-bit pixels as the 32-bit sheet holds them."""
    out = bytearray(b'\xff' * (width * 4))
    for channel in range(3):
        out[channel::4] = row[channel::3]
    return bytes(out)


def check_banded(directory, width, height, layout, band_rows=64, suffix='', pixel_bytes=3):
    """The tool's image against a composition made here from the cel files,
    band by band, so that not even the checker holds the whole sheet."""
    cels = {}
    for strip in layout:
        for (_, w, h, bottom_first, name) in strip[3]:
            if name not in cels:
                with open(os.path.join(directory, name + suffix), 'rb') as f:
                    data = f.read()[18:18 + w * h * 3]
                rows = [data[r * w * 3:(r + 1) * w * 3] for r in range(h)]
                if pixel_bytes == 4:
                    rows = [opaque(row, w) for row in rows]
                cels[name] = rows[::-1] if bottom_first else rows
    row_bytes = width * pixel_bytes
    with open(os.path.join(directory, 'job.TGA'), 'rb') as f:
        header = f.read(18)
        if header[12:16] != struct.pack('<HH', width, height):
            sys.exit('wrong size of the merged image')
        for band_top in range(0, height, band_rows):
            band_end = min(band_top + band_rows, height)
            expected = bytearray((band_end - band_top) * row_bytes)
            for (top, strip_height, _, strip_cels) in layout:
                if top >= band_end or top + strip_height <= band_top:
                    continue
                for (left, w, h, _, name) in strip_cels:
                    for y in range(max(top, band_top), min(top + h, band_end)):
                        at = (y - band_top) * row_bytes + left * pixel_bytes
                        expected[at:at + w * pixel_bytes] = cels[name][y - top]
            if f.read(len(expected)) != expected:
                sys.exit('the merged image differs from the composition in '
                         'rows %d to %d' % (band_top, band_end - 1))
        if f.read(1):
            sys.exit('the merged image is longer than its header says')


def check(directory, tool, width, height, flags=(), layout=None):
    """The tool's image against Pillow's composition, pixel for pixel; with
    --alpha in `flags`, its colours, and alpha opaque on every cel of
    `layout` and transparent elsewhere."""
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = None
    subprocess.run([tool] + list(flags) + ['job.mrg'], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(HERE, 'pillow_merge.py'),
                    'job.mrg', 'pillow.tga'], cwd=directory, check=True)
    ours = os.path.join(directory, 'job.TGA')
    alpha = '--alpha' in flags
    if os.path.getsize(ours) != 18 + width * height * (4 if alpha else 3):
        sys.exit('wrong size of the merged image')
    a = Image.open(ours)
    b = Image.open(os.path.join(directory, 'pillow.tga'))
    if a.size != (width, height) or a.convert('RGB').tobytes() != b.tobytes():
        sys.exit('the merged image differs from the Pillow composition')
    if alpha:
        mask = Image.new('L', (width, height), 0)
        for (top, _, _, cels) in layout:
            for (left, w, h, _, _) in cels:
                mask.paste(255, (left, top, left + w, top + h))
        if a.getchannel('A').tobytes() != mask.tobytes():
            sys.exit('the merged image is not opaque just where cels stand')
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


def magick_command(layout, strips, output='TGA:magick.tga'):
    names = iter(cel_names(layout))
    args = [CONVERT, '-background', 'black']
    for strip in strips:
        args += ['('] + [next(names) for _ in strip] + ['-auto-orient', '+append', ')']
    if output.startswith('PNG'):
        return args + ['-append', output]
    return args + ['-append', '-type', 'TrueColor', '-compress', 'None', output]


def with_main(options):
    """The tool with the options of --with beside the same runs without them,
    on the same workloads: what the options cost."""
    tool = os.path.join(options.build, 'plenkart')
    extra = options.with_options.split()
    print('| set | cels | runner | median s | peak MiB | with/without |')
    print('|---|---|---|---|---|---|')
    for name in options.sets.split(','):
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.dir) as directory:
            width, height, layout = write_workload(directory, sets()[name], seed=len(name))
            check(directory, tool, width, height)
            runners = {'plenkart': [tool, 'job.mrg'],
                       'plenkart ' + options.with_options: [tool] + extra + ['job.mrg']}
            samples = {r: [] for r in runners}
            shuffle = random.Random(len(name))
            for _ in range(options.runs):
                for runner in shuffle.sample(list(runners), len(runners)):
                    samples[runner].append(timed(runners[runner], directory))
            medians = {r: statistics.median(x[0] for x in v) for r, v in samples.items()}
            for runner in runners:
                ratio = '' if runner == 'plenkart' else '%.2f' % (medians[runner] / medians['plenkart'])
                print('| %s | %d | %s | %.4f | %.0f | %s |' % (
                    name, len(cel_names(layout)), runner, medians[runner],
                    max(x[1] for x in samples[runner]) / 1024, ratio), flush=True)


def png_main(options):
    """The PNG sheet: the tool with --png beside its own TGA sheet, Pillow
    saving the same composition as a PNG in its default settings, and
    ImageMagick; time, peak memory and file size, on all processors or the
    first --cores of them."""
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = None
    tool = os.path.join(options.build, 'plenkart')
    pin = ['taskset', '-c', '0-%d' % (options.cores - 1)] if options.cores else []
    print('| set | cels | processors | runner | median s | peak MiB | MB written | ratios |')
    print('|---|---|---|---|---|---|---|---|')
    for name in options.sets.split(','):
        strips = sets()[name]
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.dir) as directory:
            width, height, layout = write_workload(directory, strips, seed=len(name),
                                                   sprites=not options.noise)
            check(directory, tool, width, height)
            subprocess.run([tool, '--png', 'job.mrg'], cwd=directory, check=True,
                           stdout=subprocess.DEVNULL)
            if (Image.open(os.path.join(directory, 'job.PNG')).tobytes() !=
                    Image.open(os.path.join(directory, 'job.TGA')).convert('RGB').tobytes()):
                sys.exit('the PNG sheet differs from the TGA sheet on ' + name)
            env = dict(os.environ, MAGICK_CONFIGURE_PATH=magick_policy(directory))
            runners = {
                'plenkart --png': (pin + [tool, '--png', 'job.mrg'], None, 'job.PNG'),
                'plenkart (TGA)': (pin + [tool, 'job.mrg'], None, 'job.TGA'),
                'Pillow': (pin + [sys.executable, os.path.join(HERE, 'pillow_merge.py'),
                                  'job.mrg', 'pillow.png'], None, 'pillow.png'),
            }
            if not options.no_peers:
                runners['ImageMagick'] = (pin + magick_command(layout, strips, 'PNG24:magick.png'),
                                          env, 'magick.png')
            samples = {r: [] for r in runners}
            shuffle = random.Random(len(name))
            for _ in range(options.runs):
                for runner in shuffle.sample(list(runners), len(runners)):
                    command, run_env, _ = runners[runner]
                    samples[runner].append(timed(command, directory, run_env))
            sizes = {r: os.path.getsize(os.path.join(directory, runners[r][2])) for r in runners}
            medians = {r: statistics.median(x[0] for x in v) for r, v in samples.items()}
            peaks = {r: max(x[1] for x in v) / 1024 for r, v in samples.items()}
            ours = medians['plenkart --png']
            processors = options.cores or os.cpu_count()
            for runner in runners:
                if runner == 'plenkart --png':
                    ratio = 'size/Pillow %.3f' % (sizes[runner] / sizes['Pillow'])
                elif runner == 'plenkart (TGA)':
                    ratio = 'png/tga %.2f' % (ours / medians[runner])
                else:
                    ratio = '%s/plenkart %.1f' % (runner, medians[runner] / ours)
                print('| %s | %d | %d | %s | %.3f | %.0f | %.2f | %s |' % (
                    name, len(cel_names(layout)), processors, runner, medians[runner],
                    peaks[runner], sizes[runner] / 1e6, ratio), flush=True)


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


def wine_main(options):
    """The Windows build under Wine beside the Windows copy floor."""
    prefix = tempfile.mkdtemp(prefix='plenkart-bench-wine-')
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=', LANG='C.UTF-8')
    env.pop('DISPLAY', None)
    subprocess.run(['wineboot', '-i'], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    exe = os.path.abspath(os.path.join(options.wine, 'plenkart.exe'))
    runners = {
        'plenkart.exe': (['wine', exe, 'job.mrg'], 'job.TGA'),
        'windows copy': (['wine', os.path.abspath(os.path.join(options.wine, 'windows_copy.exe')),
                          'job.mrg', 'copy.out'], 'copy.out'),
    }
    if options.wine_before:
        runners['plenkart.exe before'] = (['wine', options.wine_before, 'job.mrg'],
                                          'job.TGA')
    print('| set | cels | out MiB | runner | median s | best s | ratio (medians, best) |')
    print('|---|---|---|---|---|---|---|')
    try:
        for name in options.sets.split(','):
            strips = sets()[name]
            with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.dir) as directory:
                width, height, layout = write_workload(directory, strips, seed=len(name))
                subprocess.run(['wine', exe, 'job.mrg'], cwd=directory, env=env, check=True,
                               stdout=subprocess.DEVNULL)
                ours = read_bytes(os.path.join(directory, 'job.TGA'))
                subprocess.run([os.path.join(options.build, 'plenkart'), 'job.mrg'],
                               cwd=directory, check=True, stdout=subprocess.DEVNULL)
                if ours != read_bytes(os.path.join(directory, 'job.TGA')):
                    sys.exit('plenkart.exe and the Linux build disagree on ' + name)
                samples = {r: [] for r in runners}
                shuffle = random.Random(len(name))
                for _ in range(options.runs):
                    for runner in shuffle.sample(list(runners), len(runners)):
                        command, output = runners[runner]
                        path = os.path.join(directory, output)
                        if os.path.exists(path) and not options.wine_replace:
                            os.remove(path)  # every run writes a fresh file
                        samples[runner].append(wall_time(command, directory, env))
                best = {r: min(v) for r, v in samples.items()}
                median = {r: statistics.median(v) for r, v in samples.items()}
                for runner in runners:
                    if runner == 'plenkart.exe':
                        ratio = ''
                    elif runner == 'windows copy':
                        ratio = 'plenkart.exe/copy %.2f, %.2f' % (
                            median['plenkart.exe'] / median[runner],
                            best['plenkart.exe'] / best[runner])
                    else:
                        ratio = 'before/plenkart.exe %.2f, %.2f' % (
                            median[runner] / median['plenkart.exe'],
                            best[runner] / best['plenkart.exe'])
                    print('| %s | %d | %.0f | %s | %.3f | %.3f | %s |' % (
                        name, len(cel_names(layout)), width * height * 3 / 2**20, runner,
                        median[runner], best[runner], ratio), flush=True)
    finally:
        subprocess.run(['wineserver', '-k'], env=env)
        shutil.rmtree(prefix, ignore_errors=True)


def wall_time(command, directory, env):
    """Wall seconds of one run. Not under GNU time: wine under it, with its
    standard error a pipe, ran several times slower after its first run.
    Output goes to files, not pipes, for the same reason. Wine now and then
    starts nothing (no output, status 1); that run is made again, and said."""
    for attempt in range(3):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            done = subprocess.run(command, cwd=directory, env=env, stdout=out, stderr=err)
            took = time.perf_counter() - start
            if done.returncode == 0:
                return took
            out.seek(0)
            err.seek(0)
            said, errors = out.read(), err.read()
        if said:
            sys.exit('%s failed (%d): %s%s' % (' '.join(command), done.returncode,
                                               said.decode(errors='replace'),
                                               errors.decode(errors='replace')))
        print('note: Wine started nothing (%s); once more'
              % errors.decode(errors='replace')[-200:].strip(), file=sys.stderr, flush=True)
    sys.exit('%s: Wine started nothing three times' % ' '.join(command))


def tool_flags(options):
    """The tool's options for the runs: --alpha, which --rle cels need."""
    if options.rle and not options.alpha:
        sys.exit('--rle cels are read with --alpha only')
    return ['--alpha'] if options.alpha else []


def inherited_main(options):
    tool = os.path.join(options.build, 'plenkart')
    tools = {'plenkart': tool}
    if options.before:
        tools['plenkart before'] = options.before
    held = [os.open('/dev/null', os.O_RDONLY) for _ in range(options.inherited)]
    print('| set | runner | median ms, 3 descriptors | median ms, %d more inherited | ratio |'
          % options.inherited)
    print('|---|---|---|---|---|')
    for name in options.sets.split(','):
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.dir) as directory:
            width, height, _ = write_workload(directory, sets()[name], seed=len(name))
            check(directory, tool, width, height)
            samples = {(runner, inherit): [] for runner in tools for inherit in (False, True)}
            shuffle = random.Random(len(name))
            # posix_spawn starts a run in this process's directory.
            here = os.getcwd()
            os.chdir(directory)
            for _ in range(options.runs):
                for runner, inherit in shuffle.sample(list(samples), len(samples)):
                    for fd in held:
                        os.set_inheritable(fd, inherit)
                    start = time.perf_counter()
                    pid = os.posix_spawn(tools[runner], [tools[runner], 'job.mrg'], os.environ,
                                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, '/dev/null',
                                                        os.O_WRONLY, 0)])
                    _, status = os.waitpid(pid, 0)
                    samples[(runner, inherit)].append(time.perf_counter() - start)
                    if status != 0:
                        sys.exit('%s failed on %s' % (runner, name))
            os.chdir(here)
            for runner in tools:
                plain = statistics.median(samples[(runner, False)]) * 1000
                inherited = statistics.median(samples[(runner, True)]) * 1000
                print('| %s | %s | %.2f | %.2f | %.2f |' % (name, runner, plain, inherited,
                                                          inherited / plain), flush=True)
    for fd in held:
        os.close(fd)


def drop_caches():
    """Drops the page cache, then brings GNU time, which wraps every timed
    run, back in with the C library it shares with every runner: loading
    them from the disk is no runner's own cost."""
    subprocess.run(['sync'], check=True)
    with open('/proc/sys/vm/drop_caches', 'w') as f:
        f.write('3\n')
    subprocess.run(['/usr/bin/time', '-f', '%M', 'true'], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cold_main(options):
    """The tool against sequential and parallel `cat`s, the page cache
    dropped before every run, then warm."""
    if os.geteuid() != 0:
        sys.exit('--cold drops the page cache, which takes root')
    kind = subprocess.run(['stat', '-f', '-c', '%T', options.disk_dir], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    if kind in ('tmpfs', 'ramfs'):
        sys.exit('--cold needs a folder of a disk, and %s is a %s: its files never leave memory'
                 % (options.disk_dir, kind))
    tool = os.path.join(options.build, 'plenkart')
    flags = tool_flags(options)
    before = options.before
    print('| set | cels | runner | cold median s | warm median s | cold ratio |')
    print('|---|---|---|---|---|---|')
    for name in options.sets.split(','):
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=options.disk_dir) as directory:
            width, height, layout = write_workload(directory, sets()[name], seed=len(name),
                                                   rle=options.rle)
            check(directory, tool, width, height, flags, layout)
            cels = cel_names(layout)
            with open(os.path.join(directory, 'cels.txt'), 'w') as f:
                f.write('\n'.join(cels) + '\n')
            runners = {
                'plenkart': [tool] + flags + ['job.mrg'],
                'cat': ['sh', '-c', 'xargs cat < cels.txt > floor.out'],
                '16 cats': ['sh', '-c', 'xargs -P 16 -n 64 cat < cels.txt > /dev/null'],
            }
            if before:
                runners['plenkart before'] = [before, 'job.mrg']
            cold = {r: [] for r in runners}
            warm = {r: [] for r in runners}
            shuffle = random.Random(len(name))
            outputs = ['job.TGA', 'job.INC', 'floor.out']
            for _ in range(options.runs):
                for runner in shuffle.sample(list(runners), len(runners)):
                    if options.cold_fresh:
                        for output in outputs:
                            if os.path.exists(os.path.join(directory, output)):
                                os.remove(os.path.join(directory, output))
                    drop_caches()
                    cold[runner].append(timed(runners[runner], directory)[0])
                for runner in shuffle.sample(list(runners), len(runners)):
                    timed(runners[runner], directory)  # warms the cache
                    warm[runner].append(timed(runners[runner], directory)[0])
            med = {r: (statistics.median(cold[r]), statistics.median(warm[r])) for r in runners}
            for runner in runners:
                if runner == 'plenkart':
                    ratio = ('plenkart/cat %.2f, plenkart/16 cats %.2f (warm: plenkart/cat %.2f)'
                             % (med['plenkart'][0] / med['cat'][0],
                                med['plenkart'][0] / med['16 cats'][0],
                                med['plenkart'][1] / med['cat'][1]))
                elif runner == 'plenkart before':
                    ratio = 'before/plenkart %.2f (warm %.2f)' % (
                        med[runner][0] / med['plenkart'][0], med[runner][1] / med['plenkart'][1])
                else:
                    ratio = ''
                print('| %s | %d | %s | %.3f | %.3f | %s |' % (
                    name, len(cels), runner, med[runner][0], med[runner][1], ratio), flush=True)


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--sets', default='big,tiny,mixed')
    parser.add_argument('--no-peers', action='store_true')
    parser.add_argument('--dir', default='/dev/shm' if os.path.isdir('/dev/shm') else None,
                        help='where the workloads go (default: /dev/shm, a tmpfs, '
                             'so that disk writeback does not swamp the comparison)')
    parser.add_argument('--before', help='an earlier build of the tool, timed beside it')
    parser.add_argument('--disk-dir', default='/var/tmp',
                        help="where the set 'limit' goes: a folder of the disk")
    parser.add_argument('--cold', action='store_true',
                        help='drop the page cache before every timed run (root)')
    parser.add_argument('--cold-fresh', action='store_true',
                        help='with --cold, every run writes new outputs instead of replacing')
    parser.add_argument('--wine', help='a Windows build folder: time plenkart.exe under Wine')
    parser.add_argument('--wine-before', help='an earlier plenkart.exe, timed beside it')
    parser.add_argument('--wine-replace', action='store_true',
                        help='every Wine run replaces the output of the one before')
    parser.add_argument('--alpha', action='store_true',
                        help='time the tool making the 32-bit sheet (--alpha)')
    parser.add_argument('--rle', action='store_true',
                        help='write the cels run-length encoded (with --alpha)')
    parser.add_argument('--with', dest='with_options',
                        help='time the tool with these options beside it without them')
    parser.add_argument('--png', action='store_true',
                        help='time the PNG sheet against Pillow and ImageMagick saving PNG')
    parser.add_argument('--cores', type=int, default=0,
                        help='with --png, run every runner on the first N processors')
    parser.add_argument('--noise', action='store_true',
                        help='with --png, random pixels instead of drawn sprites')
    parser.add_argument('--inherited', type=int, default=0,
                        help='time runs that inherit this many more descriptors')
    options = parser.parse_args()
    if options.with_options:
        return with_main(options)
    if options.png:
        return png_main(options)
    if options.inherited:
        return inherited_main(options)
    if options.wine:
        return wine_main(options)
    if options.cold:
        return cold_main(options)
    tool = os.path.join(options.build, 'plenkart')
    flags = tool_flags(options)
    floor = os.path.join(options.build, 'plenkart_floor')
    stream_floor = os.path.join(options.build, 'plenkart_stream_floor')
    all_sets = sets()
    print('| set | cels | in MiB | out MiB | runner | median s | peak MiB | ratio |')
    print('|---|---|---|---|---|---|---|---|')
    for name in options.sets.split(','):
        strips = all_sets[name]
        limit = name == 'limit'
        where = options.disk_dir if limit else options.dir
        if limit:
            free = shutil.disk_usage(where).free
            if free < LIMIT_BYTES + (1 << 30):
                print('| limit | skipped: it needs %.1f GB free in %s, which has %.1f GB | | | | | | |'
                      % ((LIMIT_BYTES + (1 << 30)) / 1e9, where, free / 1e9), flush=True)
                continue
        with tempfile.TemporaryDirectory(prefix='plenkart-bench-', dir=where) as directory:
            width, height, layout = write_workload(directory, strips, seed=len(name),
                                                   share_files=limit, rle=options.rle)
            cels = cel_names(layout)
            merged = width * height * 3
            if limit:
                run = subprocess.run([tool] + flags + ['job.mrg'], cwd=directory,
                                     check=True, stdout=subprocess.PIPE)
                if not run.stdout.endswith(b'Completed.\r\n'):
                    sys.exit('the tool did not complete: %r' % run.stdout)
                check_banded(directory, width, height, layout,
                             suffix='.raw' if options.rle else '',
                             pixel_bytes=4 if options.alpha else 3)
            else:
                check(directory, tool, width, height, flags, layout)
            cat = 'cat %s > floor.out && truncate -s %d floor.out' % (
                ' '.join(cels), 18 + merged)
            if len(cat) > 100000:
                # One argument may hold at most 128 KiB: the names from a
                # file, through xargs, a few cats one after the other.
                with open(os.path.join(directory, 'cels.txt'), 'w') as f:
                    f.write('\n'.join(cels) + '\n')
                cat = 'xargs cat < cels.txt > floor.out && truncate -s %d floor.out' % (
                    18 + merged)
            runners = {
                'plenkart': ([tool] + flags + ['job.mrg'], None, 'job.TGA'),
                'cat floor': (['sh', '-c', cat], None, 'floor.out'),
                'stream floor': ([stream_floor, 'stream.out', 'layout.txt'], None,
                                 'stream.out'),
            }
            if options.before:
                runners['plenkart before'] = ([options.before] + flags + ['job.mrg'],
                                              None, 'job.TGA')
            if options.alpha:
                runners['plenkart, 24-bit sheet'] = ([tool, 'plain.mrg'], None,
                                                     'plain.TGA')
            if not limit:
                runners['composite floor'] = (
                    [floor, 'floor.out', str(merged)] + cels, None, 'floor.out')
            if not options.no_peers and not limit:
                env = dict(os.environ, MAGICK_CONFIGURE_PATH=magick_policy(directory))
                runners['ImageMagick'] = (magick_command(layout, strips), env,
                                          'magick.tga')
                runners['Pillow'] = ([sys.executable,
                                      os.path.join(HERE, 'pillow_merge.py'),
                                      'job.mrg', 'pillow.tga'], None, 'pillow.tga')
            samples = {r: [] for r in runners}
            shuffle = random.Random(len(name))
            for _ in range(options.runs):
                # A new order each round, so that no runner always follows the
                # same neighbour (a peer's exit frees much memory, and whoever
                # comes next pays for taking it up again). Turning one fixed
                # order would keep every neighbour.
                for runner in shuffle.sample(list(runners), len(runners)):
                    command, run_env, output = runners[runner]
                    samples[runner].append(timed(command, directory, run_env))
                    if limit:
                        # Room for one sheet at a time, and no writeback of
                        # one run's output left for the next run to wait on.
                        os.remove(os.path.join(directory, output))
                        subprocess.run(['sync'], check=True)
            size_in = sum(os.path.getsize(os.path.join(directory, c))
                          for c in set(cels)) / 2**20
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
                elif runner == 'plenkart before':
                    ratio = 'before/plenkart %.2f' % (m[0] / max(ours, 1e-3))
                elif runner == 'plenkart, 24-bit sheet':
                    # The 32-bit sheet writes 4/3 of the bytes.
                    ratio = 'plenkart/(this x 4/3) %.2f' % (
                        ours / max(m[0] * 4 / 3, 1e-3))
                elif 'floor' in runner:
                    ratio = 'plenkart/floor %.2f' % (ours / max(m[0], 1e-3))
                else:
                    ratio = '%s/plenkart %.1f' % (runner, m[0] / max(ours, 1e-3))
                print('| %s | %d | %.0f | %.0f | %s | %.4f | %.0f | %s |' % (
                    name, len(cels), size_in, merged / 2**20, runner, m[0],
                    m[1], ratio), flush=True)
            if limit:
                # A disk shared with other guests moves from run to run: every
                # sample, in the order taken.
                for runner, runs in samples.items():
                    print('| limit | | | | %s, each run | %s | | |' % (
                        runner, ' '.join('%.2f' % r[0] for r in runs if r)), flush=True)
            print('| %s | | | | memory bound | | 16 | |' % name, flush=True)


if __name__ == '__main__':
    main()
