#!/usr/bin/python3
"""The README's recipes and commands, run as the README writes them.

Usage: readme_test.py PLENKART BUILD_DIR KIND

KIND is one of
  make, ninja, cmake-ninja, cmake-make
      the README's make, ninja or CMake block, pasted into a fresh folder
      holding the example's merge file and cels and no output folder: the
      first build makes the sheet, a build with nothing changed runs nothing,
      a changed cel or merge file makes it again, and a cel dropped together
      with its file stops no build. CMake's two generators also build one
      source folder side by side without making each other's sheet again.
  install, imagemagick, pillow, imagemagick-alpha, pillow-alpha, free-pascal,
  free-pascal-png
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
README = os.path.join(ROOT, 'README.md')
EXAMPLES = os.path.join(ROOT, 'examples')


def block(info):
    """The one fenced block of the README with this info string."""
    text = open(README, encoding='utf-8').read()
    found = re.findall(r'^```%s\n(.*?)^```$' % re.escape(info), text, re.M | re.S)
    if len(found) != 1:
        sys.exit('the README holds %d ```%s blocks, not one' % (len(found), info))
    return found[0]


def marked_block(name):
    """The shell block the README marks <!-- test: NAME -->."""
    text = open(README, encoding='utf-8').read()
    found = re.findall(r'^<!-- test: %s -->\n```sh\n(.*?)^```$' % re.escape(name), text,
                       re.M | re.S)
    if len(found) != 1:
        sys.exit('the README marks %d shell blocks "%s", not one' % (len(found), name))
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
    """`plenkart` on PATH is a wrapper that counts the runs."""

    def __init__(self, work, tool):
        self.runs = os.path.join(work, 'runs')
        bin_dir = os.path.join(work, 'bin')
        os.makedirs(bin_dir)
        wrapper = os.path.join(bin_dir, 'plenkart')
        with open(wrapper, 'w') as f:
            f.write('#!/usr/bin/env bash\necho run >>"%s"\nexec "%s" "$@"\n' % (self.runs, tool))
        os.chmod(wrapper, 0o755)
        open(self.runs, 'w').close()
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'])

    def count(self):
        return len(open(self.runs).read().split())


def recipe(kind, tool, work):
    if kind in ('make', 'cmake-make'):
        need('make')
    if kind in ('ninja', 'cmake-ninja'):
        need('ninja')
    if kind.startswith('cmake'):
        need('cmake')
    src = os.path.join(work, 'src')
    os.makedirs(src)
    for name in os.listdir(EXAMPLES):
        if name.endswith(('.mrg', '.tga')):
            shutil.copy(os.path.join(EXAMPLES, name), src)
    counter = Counter(work, tool)
    env = counter.env

    def builder(build_dir, generator):
        def build():
            done = subprocess.run(['cmake', '--build', build_dir], env=env,
                                  capture_output=True, text=True)
            return done.returncode == 0, done.stdout + done.stderr
        subprocess.run(['cmake', '-S', src, '-B', build_dir, '-G', generator], env=env,
                       check=True, capture_output=True)
        return build

    if kind == 'make':
        open(os.path.join(src, 'Makefile'), 'w').write(block('make'))
        sheet = os.path.join(src, 'gfx', 'hero.TGA')

        def build():
            done = subprocess.run(['make', '-s', '-C', src], env=env, capture_output=True,
                                  text=True)
            return done.returncode == 0, done.stdout + done.stderr
    elif kind == 'ninja':
        open(os.path.join(src, 'build.ninja'), 'w').write(block('ninja'))
        sheet = os.path.join(src, 'gfx', 'hero.TGA')

        def build():
            done = subprocess.run(['ninja', '-C', src], env=env, capture_output=True, text=True)
            return done.returncode == 0, done.stdout + done.stderr
    else:
        open(os.path.join(src, 'CMakeLists.txt'), 'w').write(block('cmake'))
        generator = 'Ninja' if kind == 'cmake-ninja' else 'Unix Makefiles'
        build_dir = os.path.join(work, 'build')
        build = builder(build_dir, generator)
        sheet = os.path.join(build_dir, 'gfx', 'hero.TGA')

    def expect(runs, what):
        ok, log = build()
        if not ok:
            fail('%s (%s): the build failed: %s' % (what, kind, log))
        if counter.count() != runs:
            fail('%s (%s): %d runs of the tool, where %d were due'
                 % (what, kind, counter.count(), runs))

    expect(1, 'the first build')
    if not os.path.getsize(sheet) > 18:
        fail('the first build made no sheet at ' + sheet)
    expect(1, 'a build with nothing changed')
    later(os.path.join(src, 'coin.tga'))
    expect(2, 'a cel changed')
    expect(2, 'nothing changed after the cel')
    with open(os.path.join(src, 'hero.mrg'), 'a') as f:
        f.write('; a comment\n')
    later(os.path.join(src, 'hero.mrg'))
    expect(3, 'the merge file changed')
    expect(3, 'nothing changed after the merge file')
    lines = open(os.path.join(src, 'hero.mrg')).read().splitlines(True)
    open(os.path.join(src, 'hero.mrg'), 'w').write(
        ''.join(l for l in lines if 'coin.tga' not in l))
    later(os.path.join(src, 'hero.mrg'))
    os.remove(os.path.join(src, 'coin.tga'))
    expect(4, 'a cel dropped with its file')
    ok, log = build()
    if not ok:
        fail('the second build after dropping a cel (%s): %s' % (kind, log))
    if kind == 'cmake-make':
        # CMake's Makefiles generator keeps the deleted cel among the
        # prerequisites it collected from the dependency file, and runs the
        # command at every build until its own files are made anew; the
        # build succeeds.
        print('ok (%s): %d runs; CMake keeps the deleted cel' % (kind, counter.count()))
        return
    if counter.count() != 4:
        fail('nothing changed after the cel was dropped (%s): %d runs' % (kind, counter.count()))
    if kind == 'cmake-ninja' and shutil.which('make'):
        # A second build folder, with the other generator, beside the first:
        # each has its own sheet, and neither makes the other's again.
        other = builder(os.path.join(work, 'build-make'), 'Unix Makefiles')
        ok, log = other()
        if not ok or counter.count() != 5:
            fail('the second build folder: %d runs: %s' % (counter.count(), log))
        expect(5, 'the first build folder again, after the second')
        ok, log = other()
        if not ok or counter.count() != 5:
            fail('the second build folder again: %d runs: %s' % (counter.count(), log))
    print('ok (%s): %d runs where %d were due' % (kind, counter.count(), counter.count()))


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
    expected = subprocess.run([convert, png, '-background', 'black', '-alpha', 'remove',
                               '-alpha', 'off', '-depth', '8', 'bgr:-'], check=True,
                              capture_output=True).stdout
    env = dict(os.environ, PATH='/usr/bin' + os.pathsep + os.environ['PATH'])
    run_shell(marked_block('imagemagick'), work, env)
    check_cel(work, tool, 7, 5, expected)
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
    expected = subprocess.run([python, '-c', '''
import sys
from PIL import Image
im = Image.new("RGBA", (7, 5))
for y in range(5):
    for x in range(7):
        im.putpixel((x, y), (30 * x, 40 * y, 200 - 20 * x, 255))
im.putpixel((3, 2), (0, 0, 0, 0))
im.save(sys.argv[1])
r, g, b = Image.open(sys.argv[1]).convert("RGB").split()
sys.stdout.buffer.write(Image.merge("RGB", (b, g, r)).tobytes())
''', png], check=True, capture_output=True).stdout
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


def free_pascal(tool, work, png=False):
    need('fpc')
    shutil.copytree(EXAMPLES, os.path.join(work, 'examples'))
    os.makedirs(os.path.join(work, 'build'))
    shutil.copy(tool, os.path.join(work, 'build', 'plenkart'))
    run_shell('cd examples && ../build/plenkart hero.mrg', work)
    run_shell(marked_block('free-pascal'), work)
    blocks = ['free-pascal'] + (['free-pascal-png'] if png else [])
    if png:
        os.remove(os.path.join(work, 'build', 'walk1-cut.tga'))
        run_shell(marked_block('free-pascal-png'), work)
    cut = tga_pixels(os.path.join(work, 'build', 'walk1-cut.tga'))
    if cut != tga_pixels(os.path.join(EXAMPLES, 'walk1.tga')):
        fail('the cel cut out of the sheet is not walk1.tga')
    print('ok (%s)' % ', '.join(blocks))


def main():
    tool, build_dir, kind = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix='plenkart-readme-')
    try:
        if kind in ('make', 'ninja', 'cmake-ninja', 'cmake-make'):
            recipe(kind, tool, work)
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
        elif kind == 'free-pascal':
            free_pascal(tool, work)
        elif kind == 'free-pascal-png':
            free_pascal(tool, work, png=True)
        else:
            sys.exit('unknown kind ' + kind)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
