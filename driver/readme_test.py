#!/usr/bin/python3
"""The README's recipes and commands, run as the README writes them.

Usage: readme_test.py PLENKART BUILD_DIR KIND

KIND is one of
  make, ninja, cmake-ninja, cmake-make
      the README's make, ninja or CMake recipe, pasted into a fresh folder
      holding the example's merge file and cels and no output folder, and
      built step by step (outputs deleted and made stale, cels touched,
      edited, renamed and deleted, strips added and removed), counting the
      tool's runs at each: each due run once, none other. CMake's two
      generators also build one source folder side by side without making
      each other's sheet again.
  make-keep-unchanged, ninja-keep-unchanged
      the recipe with --keep-unchanged and a Free Pascal game including the
      include file: the game is compiled again only when a rectangle changed.
  make-made-cels, ninja-made-cels
      the recipe whose build makes the cels from PNGs with ImageMagick, from
      a clean tree (where ImageMagick is missing, a stand-in converts).
  documents
      the options --help lists are those of the README's table and of the
      manual's OPTIONS and SYNOPSIS, and every option they name is known.
  blocks
      every shell, make, ninja and CMake block of the README is one of
      these kinds' (or the first, CI's two commands); a Pascal block is
      the example program's own lines.
  install, imagemagick, pillow, imagemagick-alpha, pillow-alpha, free-pascal,
  free-pascal-png, free-pascal-alpha
      the README's shell block marked <!-- test: KIND -->, run in a scratch
      folder, and what it made checked.

Exits 77 (skipped) where a program the block needs is missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
README = os.path.join(ROOT, 'README.md')
EXAMPLES = os.path.join(ROOT, 'examples')


def marked_block(name, info='sh'):
    """The fenced block (```INFO) the README marks <!-- test: NAME -->."""
    text = open(README, encoding='utf-8').read()
    found = re.findall(r'^<!-- test: %s -->\n```%s\n(.*?)^```$' % (re.escape(name), info),
                       text, re.M | re.S)
    if len(found) != 1:
        sys.exit('the README marks %d ```%s blocks "%s", not one' % (len(found), info, name))
    return found[0]


def skip(why):
    print('skipped: ' + why)
    sys.exit(77)


def need(program):
    if shutil.which(program) is None:
        skip('no %s here' % program)


def fail(why):
    print('FAIL: ' + why)
    sys.exit(1)


def run_shell(commands, cwd, env=None):
    done = subprocess.run(['bash', '-e', '-c', commands], cwd=cwd, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail('%r failed (%d): %s%s' % (commands, done.returncode, done.stdout, done.stderr))
    return done


def tga_pixels(path):
    """Width, height and BGR bytes top row first of a type-2, 24-bit TGA."""
    data = open(path, 'rb').read()
    if data[16] == 32:
        fail('%s is a 32-bit TGA' % path)
    id_length, cmap_type, image_type = data[0], data[1], data[2]
    cmap_length, cmap_size = struct.unpack('<H', data[5:7])[0], data[7]
    width, height, depth, descriptor = struct.unpack('<HHBB', data[12:18])
    if image_type != 2 or depth != 24:
        fail('%s is type %d at %d bits, not an uncompressed 24-bit TGA'
             % (path, image_type, depth))
    start = 18 + id_length + (cmap_length * ((cmap_size + 7) // 8) if cmap_type else 0)
    rows = [data[start + r * width * 3:start + (r + 1) * width * 3] for r in range(height)]
    if not descriptor & 0x20:
        rows.reverse()
    if descriptor & 0x10:
        rows = [b''.join(row[i:i + 3] for i in range(len(row) - 3, -3, -3)) for row in rows]
    return width, height, b''.join(rows)


def later(path):
    """Gives the file a time past the outputs', as an edit after the build
    would; file times are kept to the clock's tick, so one passes first."""
    time.sleep(0.05)
    os.utime(path)


class Counter:
    """`plenkart` on PATH is a wrapper that writes down each run, the
    listings (--list-cels, --list-outputs) apart from the merges; so are the
    other programs named, each run of which counts. With `prefix`, the tool
    installed there (the build's install step) is that wrapper too, for
    find_package(Plenkart)."""

    def __init__(self, work, tool, others=(), prefix=None):
        self.log = os.path.join(work, 'runs')
        bin_dir = os.path.join(work, 'bin')
        os.makedirs(bin_dir)
        programs = {'plenkart': tool}
        for name in others:
            programs[name] = shutil.which(name)
        for name, path in programs.items():
            wrapper = os.path.join(bin_dir, name)
            with open(wrapper, 'w') as f:
                f.write('#!/usr/bin/env bash\n'
                        'kind=%s\n'
                        'for a in "$@"; do\n'
                        '  [ "$a" = --list-cels ] && kind=listing\n'
                        '  [ "$a" = --list-outputs ] && kind=outputs\n'
                        'done\n'
                        'echo $kind >>"%s"\n'
                        'exec "%s" "$@"\n'
                        % ('merge' if name == 'plenkart' else name, self.log, path))
            os.chmod(wrapper, 0o755)
            if prefix is not None and name == 'plenkart':
                shutil.copy(wrapper, os.path.join(prefix, 'bin', 'plenkart'))
        open(self.log, 'w').close()
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'])

    def counts(self):
        runs = open(self.log).read().split()
        return {kind: runs.count(kind) for kind in set(runs)}


def copy_example(src, cel_folder=''):
    """The example's cels and its merge file, the cels named in
    `cel_folder`."""
    os.makedirs(src)
    for name in os.listdir(EXAMPLES):
        if name.endswith('.tga'):
            shutil.copy(os.path.join(EXAMPLES, name), src)
    text = open(os.path.join(EXAMPLES, 'hero.mrg')).read()
    open(os.path.join(src, 'hero.mrg'), 'w').write(
        text.replace('$CEL = ', '$CEL = ' + cel_folder))


def builder(kind, src, work, env, recipe_name):
    """Writes the recipe into `src`; the function that builds, and the
    folder the outputs go to."""
    if kind in ('make', 'cmake-make'):
        need('make')
    if kind in ('ninja', 'cmake-ninja'):
        need('ninja')
    if kind == 'make':
        open(os.path.join(src, 'Makefile'), 'w').write(marked_block(recipe_name, 'make'))
        command = ['make', '-s', '-C', src]
        out = os.path.join(src, 'gfx')
    elif kind == 'ninja':
        open(os.path.join(src, 'build.ninja'), 'w').write(marked_block(recipe_name, 'ninja'))
        command = ['ninja', '-C', src]
        out = os.path.join(src, 'gfx')
    else:
        need('cmake')
        open(os.path.join(src, 'CMakeLists.txt'), 'w').write(marked_block(recipe_name, 'cmake'))
        generator = 'Ninja' if kind == 'cmake-ninja' else 'Unix Makefiles'
        build_dir = os.path.join(work, 'build')
        configured = subprocess.run(['cmake', '-S', src, '-B', build_dir, '-G', generator,
                                     '-DCMAKE_PREFIX_PATH=' + os.path.join(work, 'prefix')],
                                    env=env, capture_output=True, text=True)
        if configured.returncode != 0:
            fail('configuring (%s): %s%s' % (kind, configured.stdout, configured.stderr))
        command = ['cmake', '--build', build_dir]
        out = os.path.join(build_dir, 'gfx')

    def build():
        done = subprocess.run(command, env=env, capture_output=True, text=True)
        return done.returncode == 0, done.stdout + done.stderr
    return build, out


def drive(kind, build, counter, steps, outputs):
    """Takes the steps in turn, building after each, and checks the runs
    each step is due; every output is there after every build."""
    for what, action, due in steps:
        before = counter.counts()
        action()
        ok, log = build()
        if not ok:
            fail('%s (%s): the build failed: %s' % (what, kind, log))
        after = counter.counts()
        ran = {k: after.get(k, 0) - before.get(k, 0) for k in set(after) | set(due)}
        ran = {k: v for k, v in ran.items() if v or k in due}
        if ran != due:
            fail('%s (%s): ran %s where %s were due' % (what, kind, ran, due))
        for output in outputs:
            if not os.path.exists(output):
                fail('%s (%s): no %s after the build' % (what, kind, output))
    print('ok (%s): %d steps, each due run once' % (kind, len(steps)))


def nothing():
    pass


def stale(path):
    """An output older than everything it is made from."""
    def action():
        os.utime(path, (time.time() - 3600, time.time() - 3600))
    return action


def edit_merge_file(src, change):
    def action():
        path = os.path.join(src, 'hero.mrg')
        text = change(open(path).read())
        open(path, 'w').write(text)
        later(path)
    return action


def installed(build_dir, work):
    """The tool's package, installed from the build as the README installs it,
    into a prefix of the work folder; the prefix."""
    prefix = os.path.join(work, 'prefix')
    done = subprocess.run(['cmake', '--install', build_dir, '--prefix', prefix],
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail('installing the package: %s%s' % (done.stdout, done.stderr))
    return prefix


def recipe(kind, tool, work, build_dir):
    src = os.path.join(work, 'src')
    copy_example(src)
    prefix = installed(build_dir, work) if kind.startswith('cmake') else None
    counter = Counter(work, tool, prefix=prefix)
    build, out = builder(kind, src, work, counter.env,
                         'cmake' if kind.startswith('cmake') else kind)
    outputs = [os.path.join(out, 'hero.' + ext) for ext in ('PNG', 'INC', 'json')]
    # CMake lists the cels again when the merge file changed.
    lists = kind.startswith('cmake')

    def merged(listed=False):
        return {'merge': 1, **({'listing': 1, 'outputs': 1} if listed and lists else {})}

    def remove(path):
        return lambda: os.remove(path)

    def edit_cel():
        path = os.path.join(src, 'walk0.tga')
        data = bytearray(open(path, 'rb').read())
        data[-1] ^= 0xFF
        open(path, 'wb').write(bytes(data))
        later(path)

    renamed = '#coin 2$#%.tga'

    def rename_cel():
        os.rename(os.path.join(src, 'coin.tga'), os.path.join(src, renamed))
        edit_merge_file(src, lambda t: t.replace('coin.tga', renamed))()

    def delete_cel():
        edit_merge_file(src, lambda t: ''.join(
            l for l in t.splitlines(True) if renamed not in l))()
        os.remove(os.path.join(src, renamed))

    steps = [
        ('the first build', nothing, merged(False)),
        ('nothing changed', nothing, {}),
    ]
    for number, output in enumerate(outputs):
        name = os.path.basename(output)
        # An output older than the inputs is made again, but by CMake's
        # rules: with Ninja its custom commands take the times ninja noted
        # (restat), and with make the outputs after the first are touched.
        redone = merged() if not lists or (kind == 'cmake-make' and number == 0) else {}
        steps += [('%s deleted' % name, remove(output), merged()),
                  ('%s stale' % name, stale(output), redone)]
    steps += [
        ('nothing changed after the outputs', nothing, {}),
        ('a cel touched', lambda: later(os.path.join(src, 'coin.tga')), merged()),
        ('a cel edited', edit_cel, merged()),
        ('nothing changed after the cels', nothing, {}),
        ('the merge file edited', edit_merge_file(src, lambda t: t + '; a comment\n'),
         merged(True)),
        ('a strip added', edit_merge_file(src, lambda t: t + '$STRIP = More\n$CEL = spark.tga\n'),
         merged(True)),
        ('a cel renamed to "%s"' % renamed, rename_cel, merged(True)),
        ('nothing changed after the rename', nothing, {}),
        ('the renamed cel touched', lambda: later(os.path.join(src, renamed)), merged()),
        ('a cel deleted with its file', delete_cel, merged(True)),
        ('nothing changed after the delete', nothing, {}),
        ('a strip deleted', edit_merge_file(src, lambda t: t.replace(
            '$STRIP = More\n$CEL = spark.tga\n', '')), merged(True)),
        ('nothing changed at the end', nothing, {}),
    ]
    drive(kind, build, counter, steps, outputs)
    if kind == 'cmake-ninja' and shutil.which('make'):
        # A second build folder, with the other generator, beside the first:
        # each has its own sheet, and neither makes the other's again.
        other = os.path.join(work, 'build-make')
        subprocess.run(['cmake', '-S', src, '-B', other, '-G', 'Unix Makefiles',
                        '-DCMAKE_PREFIX_PATH=' + prefix],
                       env=counter.env, check=True, capture_output=True)
        command = ['cmake', '--build', other]

        def build_other():
            done = subprocess.run(command, env=counter.env, capture_output=True, text=True)
            return done.returncode == 0, done.stdout + done.stderr
        drive('a second build folder', build_other, counter,
              [('its first build', nothing, {'merge': 1}),
               ('nothing changed', nothing, {})], [])
        drive('the first build folder again', build, counter,
              [('after the second', nothing, {})], outputs)
    if kind.startswith('cmake'):
        # A second sheet in the same project, from its own merge file beside
        # the first, with other outputs: each is made once, a cel both take
        # makes both again, and neither is made for the other's change.
        with open(os.path.join(src, 'foe.mrg'), 'w') as f:
            f.write('$STRIP = Foe\n$CEL = walk1.tga\n$CEL = spark.tga\n')
        with open(os.path.join(src, 'CMakeLists.txt'), 'a') as f:
            f.write('plenkart_add_sheet(foe MERGE_FILE foe.mrg OUTPUT_DIR gfx\n'
                    '  OPTIONS --json-array ${CMAKE_CURRENT_BINARY_DIR}/gfx/foe.json)\n')
        later(os.path.join(src, 'CMakeLists.txt'))
        both = {'listing': 2, 'outputs': 2}
        foe = [os.path.join(out, 'foe.' + ext) for ext in ('TGA', 'INC', 'json')]
        drive('two sheets', build, counter,
              [('the second sheet added', nothing, {'merge': 1, **both}),
               ('nothing changed', nothing, {}),
               ('a cel of both touched', lambda: later(os.path.join(src, 'walk1.tga')),
                {'merge': 2}),
               ('a cel of the first touched', lambda: later(os.path.join(src, 'walk0.tga')),
                {'merge': 1}),
               ('the second merge file edited',
                lambda: (open(os.path.join(src, 'foe.mrg'), 'a').write('; more\n'),
                         later(os.path.join(src, 'foe.mrg'))),
                {'merge': 1, **both}),
               ('its atlas deleted', remove(foe[2]), {'merge': 1})],
              outputs + foe)
        # A cel named in another case than its file's, and one CMake cannot
        # carry, fail configuring with the tool's own message, its line and
        # what was meant.
        shutil.copy(os.path.join(src, 'spark.tga'), os.path.join(src, 'a:b.tga'))
        for cel, said in (('Spark.tga', 'Spark.tga: No such file or directory (spark.tga exists: '
                                        'names are case-sensitive)'),
                          ('a:b.tga', 'a:b.tga: CMake')):
            edit_merge_file(src, lambda t: t + '$CEL = %s\n' % cel)()
            line = len(open(os.path.join(src, 'hero.mrg')).read().splitlines())
            ok, log = build()
            if ok or ('hero.mrg:%d: %s' % (line, said)) not in ' '.join(log.split()):
                fail('a cel "%s" (%s): %s' % (cel, kind, log))
            edit_merge_file(src, lambda t: t.replace('$CEL = %s\n' % cel, ''))()


def keep_unchanged(tool_kind, tool, work, build_dir):
    """A game compiled from the include file (with CMake, a C game from the
    C header), again only when a rectangle changed."""
    src = os.path.join(work, 'src')
    copy_example(src)
    kind = tool_kind + '-keep-unchanged'
    cmake = tool_kind.startswith('cmake')
    if cmake:
        need('cc')
        open(os.path.join(src, 'game.c'), 'w').write(
            '#include <stdio.h>\n#include "hero.h"\n'
            'int main(void) { printf("%d\\n", WALK_CEL_1_LEFT); return 0; }\n')
        compiler = 'cc'
        counter = Counter(work, tool, [compiler], prefix=installed(build_dir, work))
        counter.env['CC'] = os.path.join(work, 'bin', compiler)
    else:
        need('fpc')
        open(os.path.join(src, 'game.pas'), 'w').write(
            'program game;\n{$I hero.INC}\nbegin\n  WriteLn(WALK_CEL_1_LEFT);\nend.\n')
        compiler = 'fpc'
        counter = Counter(work, tool, [compiler])
    build, out = builder(tool_kind, src, work, counter.env,
                         'cmake-keep-unchanged' if cmake else kind)
    include = os.path.join(out, 'hero.h' if cmake else 'hero.INC')
    # A compile with CMake is a compile and a link.
    compiled = {compiler: 2 if cmake else 1}
    listed = {'listing': 1, 'outputs': 1} if cmake else {}

    def redraw(name, grow=False):
        """New pixels for a cel; a column more when `grow`."""
        def action():
            path = os.path.join(src, name)
            data = bytearray(open(path, 'rb').read())
            if grow:
                width, height = struct.unpack('<HH', data[12:16])
                rows = [data[18 + r * width * 3:18 + (r + 1) * width * 3] for r in range(height)]
                data[12:14] = struct.pack('<H', width + 1)
                data[18:] = b''.join(bytes(r) + b'\x10\x20\x30' for r in rows)
            else:
                data[-1] ^= 0xFF
            open(path, 'wb').write(bytes(data))
            later(path)
        return action

    steps = [
        ('the first build', nothing, {'merge': 1, **compiled}),
        ('nothing changed', nothing, {}),
        ('a cel redrawn', redraw('walk0.tga'), {'merge': 1}),
        ('nothing changed after the redraw', nothing, {}),
        ('the merge file edited', edit_merge_file(src, lambda t: t + '; a comment\n'),
         {'merge': 1, **listed}),
        ('nothing changed after the edit', nothing, {}),
        ('a cel a column wider', redraw('walk0.tga', grow=True), {'merge': 1, **compiled}),
        ('nothing changed after the wider cel', nothing, {}),
    ]
    # The Makefiles generator makes no deleted byproduct again (the README
    # says so).
    if tool_kind != 'cmake-make':
        steps.append(('%s deleted' % os.path.basename(include), lambda: os.remove(include),
                      {'merge': 1, **compiled}))
    steps += [
        ('hero.TGA deleted', lambda: os.remove(os.path.join(out, 'hero.TGA')), {'merge': 1}),
        ('nothing changed at the end', nothing, {}),
    ]
    game = os.path.join(os.path.dirname(out), 'game') if cmake else os.path.join(src, 'game')
    drive(kind, build, counter, steps, [include, game])


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG, each row unfiltered."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack(
            '>I', zlib.crc32(kind + body))
    raw = b''.join(b'\0' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2,
                                                                   0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def stand_in_convert(arguments):
    """What the recipe's convert line does to an opaque PNG: the first
    argument read, the last written as an uncompressed 24-bit TGA, top row
    first."""
    width, height, channels, pixels = png_pixels(arguments[0])
    if channels != 3:
        fail('the stand-in converts opaque PNGs only')
    bgr = b''.join(pixels[i:i + 3][::-1] for i in range(0, len(pixels), 3))
    header = bytes([0, 0, 2]) + bytes(9) + struct.pack('<HHBB', width, height, 24, 0x20)
    open(arguments[-1], 'wb').write(header + bgr)


def image_magick_here():
    convert = shutil.which('convert')
    return convert is not None and subprocess.run(
        [convert, '-version'], capture_output=True, text=True).stdout.startswith(
            'Version: ImageMagick')


def made_cels(tool_kind, tool, work):
    """Cels made by the build from PNGs, from a clean tree. Where ImageMagick
    is missing, a stand-in takes convert's place: what is judged is when the
    build tool runs each step."""
    src = os.path.join(work, 'src')
    copy_example(src, 'tga/')
    os.makedirs(os.path.join(src, 'png'))
    cels = [n[:-4] for n in sorted(os.listdir(src)) if n.endswith('.tga')]
    for cel in cels:
        tga = os.path.join(src, cel + '.tga')
        width, height, bgr = tga_pixels(tga)
        rgb = b''.join(bgr[i:i + 3][::-1] for i in range(0, len(bgr), 3))
        write_png(os.path.join(src, 'png', cel + '.png'), width, height, rgb)
        os.remove(tga)
    if not image_magick_here():
        stand_in = os.path.join(work, 'stand-in')
        os.makedirs(stand_in)
        with open(os.path.join(stand_in, 'convert'), 'w') as f:
            f.write('#!/bin/sh\nexec /usr/bin/python3 "%s" --stand-in-convert "$@"\n'
                    % os.path.abspath(__file__))
        os.chmod(os.path.join(stand_in, 'convert'), 0o755)
        os.environ['PATH'] = stand_in + os.pathsep + os.environ['PATH']
    counter = Counter(work, tool, ['convert'])
    kind = tool_kind + '-made-cels'
    build, out = builder(tool_kind, src, work, counter.env, kind)
    listed = {'listing': 1} if tool_kind == 'make' else {}

    def add_cel():
        shutil.copy(os.path.join(src, 'png', 'coin.png'), os.path.join(src, 'png', 'extra.png'))
        edit_merge_file(src, lambda t: t + '$CEL = tga/extra.tga\n')()

    steps = [
        ('the first build from a clean tree', nothing,
         {'merge': 1, 'convert': len(cels), **listed}),
        ('nothing changed', nothing, {}),
        ('a PNG touched', lambda: later(os.path.join(src, 'png', 'spark.png')),
         {'merge': 1, 'convert': 1}),
        ('nothing changed after the PNG', nothing, {}),
    ]
    if tool_kind == 'make':
        # ninja's build lines name the cels; make learns a new one from the
        # merge file.
        steps += [('a cel added', add_cel, {'merge': 1, 'convert': 1, 'listing': 1}),
                  ('nothing changed after the new cel', nothing, {})]
    drive(kind, build, counter, steps, [os.path.join(out, 'hero.TGA')])
    width, height, pixels = tga_pixels(os.path.join(src, 'tga', 'walk1.tga'))
    if (width, height, pixels) != tga_pixels(os.path.join(EXAMPLES, 'walk1.tga')):
        fail('the cel made from walk1.png is not walk1.tga')


def check_cel(work, tool, width, height, expected, flags=()):
    """Merges coin.tga alone and compares the sheet's pixels (BGR, or BGRA
    with --alpha)."""
    with open(os.path.join(work, 'm.mrg'), 'w') as f:
        f.write('$STRIP = s\n$CEL = coin.tga\n')
    done = subprocess.run([tool] + list(flags) + ['m.mrg'], cwd=work, capture_output=True)
    if not done.stdout.endswith(b'Completed.\r\n'):
        fail('the tool refused the cel: %r %r' % (done.stdout, done.stderr))
    if '--alpha' in flags:
        data = open(os.path.join(work, 'm.TGA'), 'rb').read()
        if data[16:18] != b'\x20\x28' or data[18:] != expected:
            fail('the 32-bit sheet is not the picture: %s against %s'
                 % (data[18:].hex(), expected.hex()))
        return
    got = tga_pixels(os.path.join(work, 'm.TGA'))
    if got != (width, height, expected):
        fail('the sheet is not the picture: %r, %s against %s'
             % (got[:2], got[2].hex(), expected.hex()))


def imagemagick(tool, work):
    convert = '/usr/bin/convert'
    if not os.path.exists(convert):
        skip('no ImageMagick here')
    png = os.path.join(work, 'coin.png')
    subprocess.run([convert, '-size', '7x5', 'gradient:#c04020-#2040c0',
                    '(', '-size', '7x5', 'xc:white', '-fill', 'black', '-draw', 'point 3,2',
                    ')', '-alpha', 'off', '-compose', 'copy-opacity', '-composite', png],
                   check=True)
    # The gradient's colours, the transparent pixel black.
    colours = bytearray(subprocess.run([convert, png, '-alpha', 'off', '-depth', '8', 'bgr:-'],
                                       check=True, capture_output=True).stdout)
    colours[(2 * 7 + 3) * 3:(2 * 7 + 4) * 3] = bytes(3)
    env = dict(os.environ, PATH='/usr/bin' + os.pathsep + os.environ['PATH'])
    run_shell(marked_block('imagemagick'), work, env)
    check_cel(work, tool, 7, 5, bytes(colours))
    # A grey picture stays true colour.
    subprocess.run([convert, '-size', '7x5', 'gradient:black-white', '-depth', '8', png],
                   check=True)
    expected = subprocess.run([convert, png, '-depth', '8', 'bgr:-'], check=True,
                              capture_output=True).stdout
    run_shell(marked_block('imagemagick'), work, env)
    check_cel(work, tool, 7, 5, expected)
    print('ok (imagemagick)')


def pillow(tool, work):
    python = '/usr/bin/python3'
    if subprocess.run([python, '-c', 'from PIL import Image'], capture_output=True).returncode:
        skip('no Pillow here')
    png = os.path.join(work, 'coin.png')
    subprocess.run([python, '-c', '''
import sys
from PIL import Image
im = Image.new("RGBA", (7, 5))
for y in range(5):
    for x in range(7):
        im.putpixel((x, y), (30 * x, 40 * y, 200 - 20 * x, 255))
im.putpixel((3, 2), (255, 255, 255, 0))
im.save(sys.argv[1])
''', png], check=True)
    # The colours, the transparent white pixel black.
    expected = bytearray()
    for y in range(5):
        for x in range(7):
            expected += bytes((200 - 20 * x, 40 * y, 30 * x))
    expected[(2 * 7 + 3) * 3:(2 * 7 + 4) * 3] = bytes(3)
    expected = bytes(expected)
    env = dict(os.environ, PATH='/usr/bin' + os.pathsep + os.environ['PATH'])
    run_shell(marked_block('pillow'), work, env)
    check_cel(work, tool, 7, 5, expected)
    print('ok (pillow)')


def imagemagick_alpha(tool, work):
    convert = '/usr/bin/convert'
    if not os.path.exists(convert):
        skip('no ImageMagick here')
    png = os.path.join(work, 'coin.png')
    subprocess.run([convert, '-size', '7x5', 'gradient:#c04020-#2040c0', '-alpha', 'set',
                    '-channel', 'A', '-fx', '(i+j)/12', '+channel', png], check=True)
    expected = subprocess.run([convert, png, '-depth', '8', 'bgra:-'], check=True,
                              capture_output=True).stdout
    env = dict(os.environ, PATH='/usr/bin' + os.pathsep + os.environ['PATH'])
    run_shell(marked_block('imagemagick-alpha'), work, env)
    check_cel(work, tool, 7, 5, expected, ['--alpha'])
    print('ok (imagemagick-alpha)')


def pillow_alpha(tool, work):
    python = '/usr/bin/python3'
    if subprocess.run([python, '-c', 'from PIL import Image'], capture_output=True).returncode:
        skip('no Pillow here')
    png = os.path.join(work, 'coin.png')
    expected = subprocess.run([python, '-c', '''
import sys
from PIL import Image
im = Image.new("RGBA", (7, 5))
for y in range(5):
    for x in range(7):
        im.putpixel((x, y), (30 * x, 40 * y, 200 - 20 * x, 40 * x + 10 * y))
im.save(sys.argv[1])
r, g, b, a = Image.open(sys.argv[1]).split()
sys.stdout.buffer.write(Image.merge("RGBA", (b, g, r, a)).tobytes())
''', png], check=True, capture_output=True).stdout
    env = dict(os.environ, PATH='/usr/bin' + os.pathsep + os.environ['PATH'])
    run_shell(marked_block('pillow-alpha'), work, env)
    check_cel(work, tool, 7, 5, expected, ['--alpha'])
    print('ok (pillow-alpha)')


def install(tool, build_dir, work):
    need('cmake')
    need('cpack')
    os.symlink(build_dir, os.path.join(work, 'build'))
    home = os.path.join(work, 'home')
    os.makedirs(home)
    run_shell(marked_block('install'), work, dict(os.environ, HOME=home))
    installed = os.path.join(home, '.local', 'bin', 'plenkart')
    banner = subprocess.run([installed, '--version'], capture_output=True).stdout
    if banner != b'Plenkart             v 1.0\r\n':
        fail('the installed tool says %r' % banner)
    if not os.path.exists(os.path.join(home, '.local', 'share', 'man', 'man1', 'plenkart.1.gz')):
        fail('no manual page installed')
    if not os.path.exists(os.path.join(build_dir, 'plenkart_1.0_amd64.deb')):
        fail('no package made')
    print('ok (install)')


def png_pixels(path):
    """Width, height and RGB or RGBA bytes of an 8-bit, non-interlaced PNG
    of colour type 2 or 6, read here with zlib alone."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('%s is no PNG' % path)
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        fail('%s is not an 8-bit RGB or RGBA PNG' % path)
    channels = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, b''.join(rows)


def free_pascal(tool, work, kind):
    """The example cut out of the sheet: out of the TGA, the PNG, and the
    PNG with alpha, where the cel's alpha is kept whole."""
    need('fpc')
    shutil.copytree(EXAMPLES, os.path.join(work, 'examples'))
    os.makedirs(os.path.join(work, 'build'))
    shutil.copy(tool, os.path.join(work, 'build', 'plenkart'))
    run_shell('cd examples && ../build/plenkart hero.mrg', work)
    run_shell(marked_block('free-pascal'), work)
    width, height, bgr = tga_pixels(os.path.join(EXAMPLES, 'walk1.tga'))
    rgb = b''.join(bgr[i:i + 3][::-1] for i in range(0, len(bgr), 3))
    if kind == 'free-pascal':
        if tga_pixels(os.path.join(work, 'build', 'walk1-cut.tga')) != (width, height, bgr):
            fail('the cel cut out of the sheet is not walk1.tga')
    elif kind == 'free-pascal-png':
        run_shell(marked_block('free-pascal-png'), work)
        if png_pixels(os.path.join(work, 'build', 'walk1-cut.png')) != (width, height, 3, rgb):
            fail('the cel cut out of the PNG sheet is not walk1.tga')
    else:
        # The cel with alpha: 96 and 200 by turns, which FPReadTGA would
        # read as 0 and 255.
        alpha = bytes(96 if (i // 3) % 2 else 200 for i in range(0, len(bgr), 3))
        bgra = b''.join(bgr[i * 3:i * 3 + 3] + alpha[i:i + 1] for i in range(len(alpha)))
        header = bytes([0, 0, 2]) + bytes(9) + struct.pack('<HHBB', width, height, 32, 0x28)
        open(os.path.join(work, 'examples', 'walk1.tga'), 'wb').write(header + bgra)
        run_shell(marked_block('free-pascal-alpha'), work)
        rgba = b''.join(rgb[i * 3:i * 3 + 3] + alpha[i:i + 1] for i in range(len(alpha)))
        if png_pixels(os.path.join(work, 'build', 'walk1-cut.png')) != (width, height, 4, rgba):
            fail('the cel cut out of the PNG sheet with alpha lost its alpha')
    print('ok (%s)' % kind)


# The marks of blocks this test runs (the cmake block by two kinds), and
# the JavaScript ones the engine test runs in the browser.
MARKS = {'phaser', 'pixi', 'make', 'ninja', 'cmake', 'make-keep-unchanged', 'ninja-keep-unchanged',
         'cmake-keep-unchanged',
         'make-made-cels', 'ninja-made-cels', 'install', 'imagemagick', 'pillow',
         'imagemagick-alpha', 'pillow-alpha', 'free-pascal', 'free-pascal-png',
         'free-pascal-alpha'}


def blocks(tool):
    """Every command and recipe the README shows is run: each shell, make,
    ninja, CMake and JavaScript block but the first is marked for a kind of
    this test or the engine test; a Pascal block is the example program's
    own lines."""
    text = open(README, encoding='utf-8').read()
    found = list(re.finditer(r'^(?:<!-- test: ([\w-]+) -->\n)?```(\w*)\n(.*?)^```$', text,
                             re.M | re.S))
    if not found or found[0].group(2) != 'sh' or found[0].start() != text.index('```'):
        fail('the README does not open with its shell block')
    example = open(os.path.join(EXAMPLES, 'cut_cel.pas'), encoding='utf-8').read()
    for match in found[1:]:
        mark, info, body = match.groups()
        if info in ('sh', 'make', 'ninja', 'cmake', 'js'):
            if mark not in MARKS:
                fail('a ```%s block of the README no test runs: %r' % (info, body[:60]))
        elif info == 'pascal':
            for part in body.split('...\n'):
                if part.strip() and part not in example:
                    fail('a Pascal block of the README is not in cut_cel.pas: %r' % part)
        elif '_SHEET_SIZE_X' in body and body not in arrays(tool):
            fail('the README\'s --pascal-arrays lines are not what the example gives: %r' % body)
        elif info == 'c' and body not in arrays(tool, '--c-header', 'hero.h'):
            fail('the README\'s C header lines are not what the example gives: %r' % body)
    print('ok (blocks): %d blocks' % len(found))


def arrays(tool, option='--pascal-arrays', output='hero.INC'):
    """The example's include file with --pascal-arrays (or the file another
    option writes), LF line ends."""
    work = tempfile.mkdtemp(prefix='plenkart-readme-')
    try:
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), work)
        extra = [output] if option != '--pascal-arrays' else []
        subprocess.run([tool, option] + extra + ['--output-dir', '.', 'hero.mrg'], cwd=work,
                       check=True, capture_output=True)
        return open(os.path.join(work, output), newline='').read().replace('\r\n', '\n')
    finally:
        shutil.rmtree(work)


# Options of other programs the README shows (cmake, ctest), and options
# it shows the tool refusing.
OTHER_OPTIONS = {'--build', '--test-dir', '--target', '--prefix', '--output-on-failure',
                 '--install'}
REFUSED_OPTIONS = {'--stirct', '--x'}


def documents(tool):
    """The options --help lists (the tool's table) are the options of the
    README's table, of the manual's OPTIONS and of its SYNOPSIS, and every
    option either document names is one the tool knows; the manual's title
    gives the tool's version."""
    shown = subprocess.run([tool, '--help'], capture_output=True, text=True).stdout
    known = set()
    for line in shown.splitlines():
        if line.startswith('  -'):
            known.update(re.findall(r'--?[a-z][a-z0-9-]*|--(?= )', line[:19]))
    readme = open(README, encoding='utf-8').read()
    manual = open(os.path.join(ROOT, 'docs', 'plenkart.1'), encoding='utf-8').read()
    roff = manual.replace('\\-', '-')
    section = roff[roff.index('.SH OPTIONS'):roff.index('.SH "MERGE FILE FORMAT"')]
    synopsis = roff[roff.index('.SH SYNOPSIS'):roff.index('.SH DESCRIPTION')]
    lists = {
        "the README's table": {w for row in re.findall(r'^\| (`-.*?) \|', readme, re.M)
                               for w in re.findall(r'`(--?[a-z][a-z0-9-]*|--)[ `]', row)},
        "the manual's OPTIONS": {w for entry in re.findall(r'^\.TP\n(.*)$', section, re.M)
                                 for w in re.findall(r'(?<![\w-])(--?[a-z][a-z0-9-]*|--)(?=[ "]|$)',
                                                     entry)},
        "the manual's SYNOPSIS": set(re.findall(r'(?<![\w-])(--?[a-z][a-z0-9-]*|--)(?= |$|\])',
                                                synopsis,
                                                re.M)),
    }
    for name, listed in lists.items():
        if listed != known:
            fail('%s: missing %s, not the tool\'s %s'
                 % (name, sorted(known - listed), sorted(listed - known)))
    named = set(re.findall(r'(?<![\w-])--[a-z][a-z0-9-]*', readme))
    unknown = named - known - OTHER_OPTIONS - REFUSED_OPTIONS
    if unknown:
        fail('the README names options the tool does not know: %s' % sorted(unknown))
    unknown = set(re.findall(r'(?<![\w-])--[a-z][a-z0-9-]*', roff)) - known
    if unknown:
        fail('the manual names options the tool does not know: %s' % sorted(unknown))
    version = subprocess.run([tool, '--version'], capture_output=True, text=True).stdout.split()[-1]
    if '"Plenkart %s"' % version.lstrip('v') not in manual.splitlines()[0]:
        fail("the manual's title does not give version %s" % version)
    print('ok (documents): %d options in each list' % len(known))


def main():
    if sys.argv[1] == '--stand-in-convert':
        stand_in_convert(sys.argv[2:])
        return
    tool, build_dir, kind = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix='plenkart-readme-')
    try:
        if kind == 'blocks':
            blocks(tool)
        elif kind == 'documents':
            documents(tool)
        elif kind in ('make', 'ninja', 'cmake-ninja', 'cmake-make'):
            recipe(kind, tool, work, build_dir)
        elif kind in ('make-keep-unchanged', 'ninja-keep-unchanged',
                      'cmake-ninja-keep-unchanged', 'cmake-make-keep-unchanged'):
            keep_unchanged(kind[:-len('-keep-unchanged')], tool, work, build_dir)
        elif kind in ('make-made-cels', 'ninja-made-cels'):
            made_cels(kind.split('-')[0], tool, work)
        elif kind == 'install':
            install(tool, build_dir, work)
        elif kind == 'imagemagick':
            imagemagick(tool, work)
        elif kind == 'pillow':
            pillow(tool, work)
        elif kind == 'imagemagick-alpha':
            imagemagick_alpha(tool, work)
        elif kind == 'pillow-alpha':
            pillow_alpha(tool, work)
        elif kind in ('free-pascal', 'free-pascal-png', 'free-pascal-alpha'):
            free_pascal(tool, work, kind)
        else:
            sys.exit('unknown kind ' + kind)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
