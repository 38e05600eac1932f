#!/usr/bin/python3
"""End-to-end cases for the Windows build, run under Wine with Windows paths.

Usage: windows_end_to_end_test.py PLENKART_EXE LINUX_PLENKART

Each case runs the Windows executable in a fresh directory (reached through
Wine's Z: drive) and checks its standard output bytes and exit status; the
complete merge is compared byte for byte with the Linux build's outputs for
the same inputs. One Wine prefix is made for the whole run; Wine's own
messages are silenced and never compared.
"""
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

BANNER = b'Plenkart             v 1.0\r\n'
LOADING = b'Loading Merge file & TGA Files...\r\n'
BUILDING = b'Building Merged Image...\r\n'
USAGE = (b'Usage : Plenkart  [Input File]\r\n\r\n[Input File] is in the Standard '
         b'Plenkart input format. See the documentation\r\n')


def success(path):
    return (BANNER + LOADING + BUILDING + b'Saving Merged Image ->' +
            path.encode() + b'...\r\nCompleted.\r\n')


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def cel(width, height, seed, top_first):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width,
                         height, 24, 0x20 if top_first else 0)
    return header + bytes((i * 7 + seed * 31 + 1) & 255
                          for i in range(width * height * 3))


def wine_env(prefix):
    """Wine with its own prefix, without its messages, a display or the
    Mono and Gecko installers."""
    # C.UTF-8 makes Wine's ANSI code page Windows-1252.
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=', LANG='C.UTF-8', LC_ALL='C.UTF-8')
    env.pop('DISPLAY', None)
    return env


def started_nothing(stdout, status, stderr):
    """Whether Wine failed to start the program: every run of the tool
    prints something first. Seen about once in a thousand runs, two at once
    or on a loaded machine; the run is then made again, and said."""
    if stdout or status == 0:
        return False
    print('NOTE: Wine started nothing (%r); once more' % stderr[-300:], flush=True)
    return True


class FirstFailure(Exception):
    """Ends the table at its first failure (PLENKART_WINE_FIRST_FAILURE set),
    where only whether it fails matters, as for a mutation check."""


class Runner:
    def __init__(self, exe, linux_tool, prefix):
        self.exe = exe
        self.linux_tool = linux_tool
        self.env = wine_env(prefix)
        self.failures = 0
        self.passed = 0
        self.skipped = 0

    def wine(self, arguments, cwd):
        for attempt in range(2):
            result = subprocess.run(['wine', self.exe] + arguments, cwd=cwd,
                                    env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            if not started_nothing(result.stdout, result.returncode, result.stderr):
                break
        return result.stdout, result.returncode

    def wine_with_errors(self, arguments, cwd):
        result = subprocess.run(['wine', self.exe] + arguments, cwd=cwd,
                                env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        return result.stdout, result.stderr, result.returncode

    def skip(self, name, why):
        self.skipped += 1
        print('SKIPPED: %s: %s' % (name, why))

    def check(self, name, condition, detail=''):
        if condition:
            self.passed += 1
        else:
            self.failures += 1
            print('FAILED: %s %s' % (name, detail), flush=True)
            if os.environ.get('PLENKART_WINE_FIRST_FAILURE'):
                raise FirstFailure()


def write(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def read(path):
    """The file's bytes; None for a file that is not there."""
    if not os.path.exists(path):
        return None
    with open(path, 'rb') as f:
        return f.read()


def linux(run, arguments, cwd):
    result = subprocess.run([run.linux_tool] + arguments, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    return result.stdout, result.returncode


def names_cases(run, top):
    """Names as Windows users write them: UTF-8 and Windows-1252 merge files,
    names past 260 characters, a current directory the code page cannot hold.
    Each is compared with the Linux build on the same files."""
    # (case, merge file bytes, cels as UTF-8 names on disk, output folder,
    #  the saving line's directory and base name as the tool prints them on
    #  Windows)
    deep = '/'.join(['d' * 17] * 20)  # 20 folders, 359 characters
    cases = [
        ('UTF-8 names', '$OUTPUTDIR = sortie-\u00e9\r\n$STRIP = s\r\n$CEL = h\u00e9ros.tga\r\n'.encode(),
         ['h\u00e9ros.tga'], 'sortie-\u00e9', 'sortie-\u00e9\\m'.encode()),
        ('UTF-16LE merge file, as PowerShell 5 writes it',
         '\ufeff$OUTPUTDIR = sortie-\u00e9\r\n$STRIP = s\r\n$CEL = h\u00e9ros.tga\r\n'.encode('utf-16-le'),
         ['h\u00e9ros.tga'], 'sortie-\u00e9', 'sortie-\u00e9\\m'.encode()),
        ('Windows-1252 names', b'$OUTPUTDIR = sortie-\xe9\r\n$STRIP = s\r\n$CEL = h\xe9ros.tga\r\n',
         ['h\u00e9ros.tga'], 'sortie-\u00e9', b'sortie-\xe9\\m'),
        ('a cel 367 characters deep', ('$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = %s/cel.tga\r\n'
                                        % deep.replace('/', '\\')).encode(),
         [deep + '/cel.tga'], 'out', b'out\\m'),
        ('outputs 361 characters deep', ('$OUTPUTDIR = %s\r\n$STRIP = s\r\n$CEL = cel.tga\r\n'
                                          % deep.replace('/', '\\')).encode(),
         ['cel.tga'], deep, (deep.replace('/', '\\') + '\\m').encode()),
    ]
    for name, merge_file, cels, out_dir, saving in cases:
        for host in ('win', 'linux'):
            d = fresh(top, 'names-%s-%s' % (name.replace(' ', '-'), host))
            for c in cels:
                write(os.path.join(d, c), cel(3, 2, 5, False))
            os.makedirs(os.path.join(d, out_dir))
            data = merge_file
            # The same names as the Linux build reads them (it decodes UTF-16 itself).
            if host == 'linux' and not data.startswith(b'\xff\xfe'):
                data = data.replace(b'\xe9', '\u00e9'.encode()).replace(b'\\', b'/')
            write(os.path.join(d, 'm.mrg'), data)
        w = os.path.join(top, 'names-%s-win' % name.replace(' ', '-'))
        l = os.path.join(top, 'names-%s-linux' % name.replace(' ', '-'))
        out, status = run.wine(['m.mrg'], w)
        run.check(name + ': output', (out, status) == (success_bytes(saving), 0), (out, status))
        linux(run, ['m.mrg'], l)
        for ext in ('INC', 'TGA'):
            win_out = os.path.join(w, out_dir, 'm.' + ext)
            run.check('%s: %s as on Linux' % (name, ext), os.path.exists(win_out) and
                      read(win_out) == read(os.path.join(l, out_dir, 'm.' + ext)))

    # A cel named by its absolute name, past 260 characters.
    d = fresh(top, 'names-absolute')
    write(os.path.join(d, deep, 'cel.tga'), cel(3, 2, 5, False))
    os.makedirs(os.path.join(d, 'out'))
    write(os.path.join(d, 'm.mrg'), ('$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = %s\r\n'
                                     % windows_path(os.path.join(d, deep, 'cel.tga'))).encode())
    out, status = run.wine(['m.mrg'], d)
    run.check('absolute cel name past 260 characters', (out, status) == (success_bytes(b'out\\m'), 0),
              (out, status))
    l = os.path.join(top, 'names-a-cel-367-characters-deep-linux')
    for ext in ('INC', 'TGA'):
        run.check('absolute cel name past 260 characters: %s as on Linux' % ext,
                  os.path.exists(os.path.join(d, 'out', 'm.' + ext)) and
                  read(os.path.join(d, 'out', 'm.' + ext)) == read(os.path.join(l, 'out', 'm.' + ext)))

    # Started in a folder the code page cannot hold, every name relative, the
    # merge file's name outside it too: the current directory and the command
    # line come in UTF-8, and the saving line shows them so.
    d = fresh(top, '\u76ee\u5f55')
    write(os.path.join(d, 'cel.tga'), cel(3, 2, 5, False))
    write(os.path.join(d, 'm\u76ee.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    out, status = run.wine(['m\u76ee.mrg'], d)
    run.check('current directory and argument outside the code page',
              (out, status) == (success_bytes((windows_path(d) + '\\m\u76ee').encode()), 0),
              (out, status))
    l = fresh(top, 'cwd-linux')
    write(os.path.join(l, 'cel.tga'), cel(3, 2, 5, False))
    write(os.path.join(l, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    linux(run, ['m.mrg'], l)
    for ext in ('INC', 'TGA'):
        run.check('current directory outside the code page: %s as on Linux' % ext,
                  os.path.exists(os.path.join(d, 'm\u76ee.' + ext)) and
                  read(os.path.join(d, 'm\u76ee.' + ext)) == read(os.path.join(l, 'm.' + ext)))


def interrupt_cases(run, top):
    """A run ended half way through its save, by Ctrl-Break or by
    TerminateProcess: both earlier outputs stay and nothing else is left."""
    helper = os.path.join(os.path.dirname(run.exe), 'windows_interrupt_helper.exe')
    if not os.path.exists(helper):
        run.skip('interrupts', 'windows_interrupt_helper.exe is not built beside the tool')
        return
    for mode in ('break', 'terminate'):
        d = long_save_folder(top, 'interrupt-' + mode)
        result = subprocess.run(['wine', helper, mode, windows_path(run.exe), 'm.mrg', 'out'],
                                cwd=d, env=run.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        # The tool's own lines come first, on the same standard output.
        said = result.stdout.decode(errors='replace').strip().splitlines()[-1]
        if mode == 'break' and result.returncode == 4:
            # Wine 8 answers GenerateConsoleCtrlEvent with an error, with or
            # without a terminal; the helper has ended the run instead.
            run.skip('Ctrl-Break while saving', 'the system did not deliver CTRL_BREAK_EVENT (%s)' % said)
        else:
            # STATUS_CONTROL_C_EXIT after the break, the code given to
            # TerminateProcess otherwise.
            expected = 'ended 0xc000013a' if mode == 'break' else 'ended 0x1'
            run.check('%s while saving: how it ended' % mode, said == expected, said)
        left = listing_after_end(os.path.join(d, 'out'))
        run.check('%s while saving: nothing else left' % mode, left == ['m.INC', 'm.TGA'], left)
        run.check('%s while saving: the earlier pair stays' % mode,
                  (read(os.path.join(d, 'out', 'm.INC')), read(os.path.join(d, 'out', 'm.TGA'))) ==
                  (b'earlier include file', b'earlier image'))

    # Ctrl-C in a terminal: Wine turns SIGINT into CTRL_C_EVENT. The process
    # ends with STATUS_CONTROL_C_EXIT, of which a Unix exit status keeps the
    # low byte.
    d, child = start_a_long_save(run, top, 'interrupt-sigint', subprocess.DEVNULL)
    once_saving(child, d, lambda: child.send_signal(signal.SIGINT))
    status = child.wait()
    run.check('SIGINT while saving: ended by STATUS_CONTROL_C_EXIT', status == 0xC000013A & 0xFF, status)
    left = listing_after_end(os.path.join(d, 'out'))
    run.check('SIGINT while saving: nothing else left', left == ['m.INC', 'm.TGA'], left)
    run.check('SIGINT while saving: the earlier pair stays',
              (read(os.path.join(d, 'out', 'm.INC')), read(os.path.join(d, 'out', 'm.TGA'))) ==
              (b'earlier include file', b'earlier image'))


def message_cases(run, top):
    """The options, the diagnostic line on standard error (CR LF ended, as
    the console's text mode writes it) and the dependency file, Windows
    names and the system's own words included."""
    save = b'save it as an uncompressed 24-bit true-colour TGA'
    rle = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 2, 2, 24, 0x20) + bytes(12)
    # The options' text is the Linux build's, line for line.
    help_text = linux(run, ['--help'], top)[0]
    hint = b' (plenkart --help lists the options)'
    cases = [
        ('--version', ['--version'], b'', BANNER, b'', 0),
        ('--help', ['--help'], b'', help_text, b'', 0),
        ('an unknown option', ['--bogus', 'sheet.mrg'], b'', BANNER + USAGE,
         b'plenkart: unknown option --bogus' + hint + b'\r\n', 2),
        ('--depfile without a name', ['sheet.mrg', '--depfile'], b'', BANNER + USAGE,
         b'plenkart: --depfile needs a file name' + hint + b'\r\n', 2),
        ('a missing cel', ['sheet.mrg'],
         b'; sheet\r\n$STRIP=s\r\n$CEL=art\\coin.tga\r\n$CEL=art\\nope.tga\r\n',
         BANNER + LOADING + b'Error - File not found\r\n',
         b'plenkart: sheet.mrg:4: art\\nope.tga: File not found\r\n', 1),
        ('a PNG', ['sheet.mrg'], b'$STRIP=s\r\n$CEL=art\\photo.tga\r\n',
         BANNER + LOADING + b'Error - art\\photo.tga is not a type 2 file !\r\n',
         b'plenkart: sheet.mrg:2: art\\photo.tga: a PNG file, not a TGA; give --png --alpha, '
         b'which take it with its transparency (or --png or --alpha alone), or ' + save + b'\r\n', 1),
        ('an RLE cel', ['sheet.mrg'], b'$STRIP=s\r\n$CEL=art/rle.tga\r\n',
         BANNER + LOADING + b'Error - art/rle.tga is not a type 2 file !\r\n',
         b'plenkart: sheet.mrg:2: art/rle.tga: a run-length encoded (RLE) true-colour TGA '
         b'(image type 10); ' + save + b', RLE off, or give --alpha or --png, which take it as it '
         b'is\r\n', 1),
        ('--strict, a strip name Pascal refuses', ['--strict', 'sheet.mrg'],
         b'$STRIP = Walk Left\r\n',
         BANNER + LOADING + b'Error - Strip name "Walk Left" is not a Pascal identifier !  Line 1\r\n',
         b'plenkart: sheet.mrg:1: strip name "Walk Left" gives the constant WALK LEFT_LEFT, '
         b'which Pascal refuses: use letters, digits and "_", not a digit first\r\n', 1),
        ('--strict, the same constants twice', ['--strict', 'sheet.mrg'],
         b'$STRIP = Walk\r\n$CEL = art/coin.tga\r\n$STRIP = walk\r\n',
         BANNER + LOADING + b'Error - Constant WALK_LEFT declared twice (first by line 1) !  Line 3\r\n',
         b'plenkart: sheet.mrg:3: strip "walk" gives the constants WALK_LEFT, _TOP, _WIDTH and '
         b'_HEIGHT, which line 1 gave already\r\n', 1),
    ]
    for name, arguments, merge_file, out, err, status in cases:
        d = fresh(top, 'messages ' + name)
        write(os.path.join(d, 'art', 'coin.tga'), cel(2, 2, 1, True))
        write(os.path.join(d, 'art', 'photo.tga'), b'\x89PNG\r\n\x1a\n' + bytes(40))
        write(os.path.join(d, 'art', 'rle.tga'), rle)
        write(os.path.join(d, 'sheet.mrg'), merge_file)
        got = run.wine_with_errors(arguments, d)
        run.check(name, got == (out, err, status), got)

    # The dependency file as Windows builds read it: "/" between folders, in
    # UTF-8, the bytes of the Linux build's for the same inputs but for an
    # absolute name's drive.
    for host in ('win', 'linux'):
        d = fresh(top, 'dependency file ' + host)
        write(os.path.join(d, 'art', 'a b#\u00e9.tga'), cel(2, 2, 1, True))
        write(os.path.join(d, 'out', 'm.d'), b'earlier')
        write(os.path.join(d, 'm.mrg'),
              '$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = art/a b#\u00e9.tga\r\n'.encode())
    w, l = os.path.join(top, 'dependency file win'), os.path.join(top, 'dependency file linux')
    got = run.wine_with_errors(['--depfile', 'out\\m.d', 'm.mrg'], w)
    run.check('--depfile', got == (success_bytes(b'out\\m'), b'', 0), got)
    linux(run, ['--depfile', 'out/m.d', 'm.mrg'], l)
    run.check('the dependency file: the Linux bytes', read(os.path.join(w, 'out', 'm.d')) ==
              read(os.path.join(l, 'out', 'm.d')), read(os.path.join(w, 'out', 'm.d')))
    # Named by an absolute path, the dependency file gets absolute names.
    got = run.wine_with_errors(['--depfile=' + windows_path(w) + '\\out\\n.d', 'm.mrg'], w)
    run.check('--depfile, absolute', got[2] == 0, got)
    linux(run, ['--depfile=' + l + '/out/n.d', 'm.mrg'], l)
    win_bytes = read(os.path.join(w, 'out', 'n.d')) or b''
    linux_bytes = (read(os.path.join(l, 'out', 'n.d')) or b'').replace(
        l.replace(' ', '\\ ').encode(), w.replace(' ', '\\ ').encode())
    run.check('the dependency file, absolute: the Linux bytes with a drive',
              win_bytes.replace(b'Z:/', b'/') == linux_bytes, win_bytes)
    # A drive-relative merge file's name: that drive's current folder.
    got = run.wine_with_errors(['--depfile=' + windows_path(w) + '\\out\\z.d', 'Z:m.mrg'], w)
    z = read(os.path.join(w, 'out', 'z.d')) or b''
    run.check('a drive-relative name in the absolute form',
              got[2] == 0 and (windows_path(w).replace('\\', '/').replace(' ', '\\ ') +
                               '/m.mrg').encode() in z, (got, z))
    # Named like a cel in another case: the same file on Windows.
    d = fresh(top, 'dependency file a cel')
    write(os.path.join(d, 'hero.TGA'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = hero.TGA\r\n')
    got = run.wine_with_errors(['--depfile', 'hero.tga', 'm.mrg'], d)
    run.check('--depfile named like a cel in another case: refused',
              got[0] == BANNER + LOADING + b'Error - Dependency file hero.tga is the cel hero.TGA !  '
              b'Line 2\r\n' and got[2] == 1, got)
    run.check('--depfile named like a cel: the cel stays', read(os.path.join(d, 'hero.TGA')) ==
              cel(2, 2, 1, True))
    # An output named like a cel in another case: refused too.
    write(os.path.join(d, 'hero.mrg'), b'$STRIP = s\r\n$CEL = hero.TGA\r\n')
    got = run.wine_with_errors(['hero.mrg'], d)
    run.check('an output named like a cel in another case: refused',
              got[0].endswith(b'Error - Output ' + windows_path(d).encode() +
                              b'\\hero.TGA is the cel hero.TGA !  Line 2\r\n') and got[2] == 1, got)
    # NUL as the dependency file is written into, not replaced.
    got = run.wine_with_errors(['--depfile', 'NUL', 'm.mrg'], d)
    run.check('--depfile NUL', got[2] == 0, got)


def held_cases(run, top):
    """An output another program holds open: where it lets the file be
    deleted, the run completes; where it does not, the run fails before
    anything changes, saying so. Nothing is left behind either way."""
    helper = os.path.join(os.path.dirname(run.exe), 'windows_hold_helper.exe')
    if not os.path.exists(helper):
        run.skip('held outputs', 'windows_hold_helper.exe is not built beside the tool')
        return
    for held, share, completes in [('m.INC', 'read', False), ('m.TGA', 'read', False),
                                   ('m.d', 'read', False), ('m.INC', 'all', True),
                                   ('m.TGA', 'all', True), ('m.d', 'all', True)]:
        name = '%s held, sharing %s' % (held, share)
        d = fresh(top, 'held %s %s' % (held, share))
        write(os.path.join(d, 'cel.tga'), cel(4, 4, 1, True))
        write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
        outputs = ('m.INC', 'm.TGA', 'm.d')
        for output in outputs:
            write(os.path.join(d, 'out', output), b'earlier ' + output.encode())
        holder = subprocess.Popen(['wine', helper, windows_path(os.path.join(d, 'out', held)), share],
                                  cwd=d, env=run.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        said = holder.stdout.readline()
        if said.rstrip() != b'held':
            run.check(name + ': the helper holds the file', False, said)
            holder.kill()
            continue
        out, err, status = run.wine_with_errors(['--depfile', 'out\\m.d', 'm.mrg'], d)
        listing = sorted(os.listdir(os.path.join(d, 'out')))
        holder.stdin.close()
        holder.wait()
        if completes:
            run.check(name + ': completes', (out, err, status) ==
                      (success_bytes(b'out\\m'), b'', 0), (out, err, status))
            run.check(name + ': all new', read(os.path.join(d, 'out', 'm.INC')).startswith(b'Const')
                      and read(os.path.join(d, 'out', 'm.d')).startswith(b'out/m.TGA'),
                      read(os.path.join(d, 'out', 'm.d')))
        else:
            run.check(name + ': fails, saying so', (out, status) ==
                      (BANNER + LOADING + BUILDING + b'Saving Merged Image ->out\\m...\r\n'
                       b'Error - File in use by another program\r\n', 1), (out, status))
            source = b'--depfile ' if held == 'm.d' else b'm.mrg:1: '
            run.check(name + ': names the file', err.startswith(
                b'plenkart: ' + source + b'out\\' + held.encode() + b': ') and
                err.endswith(b'\r\n'), err)
            for output in outputs:
                run.check(name + ': %s stays' % output,
                          read(os.path.join(d, 'out', output)) == b'earlier ' + output.encode())
            run.check(name + ': nothing left while held', listing == sorted(outputs), listing)
        run.check(name + ': nothing left after', sorted(os.listdir(os.path.join(d, 'out'))) ==
                  sorted(outputs), os.listdir(os.path.join(d, 'out')))

    # A step failing while another program (a scanner) holds the new file
    # placed just before, not letting it be deleted: that step cannot be
    # taken back; the run says where the earlier file is, and the next run,
    # once the holder lets go, makes the outputs whole. The new include file
    # held as the image's step fails, and the new dependency file as the
    # include file's does.
    seamed = os.path.join(os.path.dirname(run.exe), 'plenkart_seamed.exe')
    for held, arguments in [('m.INC', ['m.mrg']), ('m.d', ['--depfile', 'out\\m.d', 'm.mrg'])]:
        outputs = ('m.INC', 'm.TGA', 'm.d') if held == 'm.d' else ('m.INC', 'm.TGA')
        name = 'a step failing, the new %s held' % held
        for step in range(1, 8) if os.path.exists(seamed) else ():
            d = fresh(top, 'undo %s held at %d' % (held, step))
            write(os.path.join(d, 'cel.tga'), cel(4, 4, 1, True))
            write(os.path.join(d, 'm.mrg'),
                  b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
            for output in outputs:
                write(os.path.join(d, 'out', output), b'earlier ' + output.encode())
            child = subprocess.Popen(['wine', seamed] + arguments, cwd=d,
                                     env=dict(run.env, PLENKART_SEAMS='slow-step=%d,fail-step=%d'
                                              % (step, step)),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL)
            slow = os.path.join(d, '.seam-slow')
            for _ in range(300):
                if os.path.exists(slow) or child.poll() is not None:
                    break
                time.sleep(0.02)
            # The first step after the held file took its place: the new
            # include file before the image (the earlier one aside by then),
            # the new dependency file before the outputs move.
            state = {n: read(os.path.join(d, 'out', n)) for n in outputs}
            if held == 'm.INC':
                placed = (state['m.INC'] or b'').startswith(b'Const') and state['m.TGA'] is None
            else:
                placed = ((state['m.d'] or b'').startswith(b'out/m.TGA') and
                          state['m.INC'] == b'earlier m.INC')
            if not (os.path.exists(slow) and placed):
                child.communicate()
                continue
            holder = subprocess.Popen(['wine', helper, windows_path(os.path.join(d, 'out', held)),
                                       'read'], cwd=d, env=run.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            said = holder.stdout.readline()
            out, err = child.communicate()
            holder.stdin.close()
            holder.wait()
            kept = err.split(b'; the earlier out\\' + held.encode() + b' is kept as out\\')
            run.check(name + ': fails, saying where the earlier one is',
                      said.rstrip() == b'held' and child.returncode == 1 and len(kept) == 2 and
                      os.path.exists(os.path.join(d, 'out', kept[1].decode().rstrip())),
                      (said, out, err))
            out, status = run.wine(arguments, d)
            run.check(name + ': the next run makes all new',
                      status == 0 and sorted(os.listdir(os.path.join(d, 'out'))) ==
                      sorted(outputs) and read(os.path.join(d, 'out', 'm.TGA')) !=
                      b'earlier m.TGA', (out, status, os.listdir(os.path.join(d, 'out'))))
            break
        else:
            run.check(name + ': a step follows its placing', not os.path.exists(seamed))

    # The dependency file held with delete sharing, each commit step failing
    # in turn: every step is taken back, and once the holder lets go nothing
    # else is left.
    seamed = os.path.join(os.path.dirname(run.exe), 'plenkart_seamed.exe')
    for step in range(1, 8) if os.path.exists(seamed) else ():
        d = fresh(top, 'held m.d all, failing %d' % step)
        write(os.path.join(d, 'cel.tga'), cel(4, 4, 1, True))
        write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
        for output in ('m.INC', 'm.TGA', 'm.d'):
            write(os.path.join(d, 'out', output), b'earlier ' + output.encode())
        holder = subprocess.Popen(['wine', helper, windows_path(os.path.join(d, 'out', 'm.d')),
                                   'all'], cwd=d, env=run.env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if holder.stdout.readline().rstrip() != b'held':
            run.check('m.d held, failing at step %d: the helper holds the file' % step, False)
            holder.kill()
            continue
        result = subprocess.run(['wine', seamed, '--depfile', 'out\\m.d', 'm.mrg'], cwd=d,
                                env=dict(run.env, PLENKART_SEAMS='fail-step=%d' % step),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        holder.stdin.close()
        holder.wait()
        if result.returncode == 0:
            break
        state = {n: read(os.path.join(d, 'out', n)) for n in os.listdir(os.path.join(d, 'out'))}
        run.check('m.d held sharing all, failing at step %d: the earlier files, nothing else'
                  % step, state == {n: b'earlier ' + n.encode() for n in ('m.INC', 'm.TGA', 'm.d')},
                  state)


def origin_cases(run, top):
    """Each piece of a path is read by where it came from (the command line,
    the merge file, the current directory) before the pieces are joined: the
    outputs get the names the Linux build gives them."""
    import shutil
    tools = os.path.join(top, '\u5de5\u5177')
    os.makedirs(tools, exist_ok=True)
    exe_in_tools = os.path.join(tools, 'plenkart.exe')
    shutil.copy(run.exe, exe_in_tools)
    cases = [
        ('a merge file named on the command line, a folder named in it',
         run.exe, 'h\u00e9ros.mrg', '$OUTPUTDIR = sortie-\u00e9\r\n$STRIP = s\r\n'.encode(),
         '', 'sortie-\u00e9', 'sortie-\u00e9/h\u00e9ros'),
        ('a current folder the code page holds, a merge file it does not',
         run.exe, '\u65e5\u672c.mrg', b'$STRIP = s\r\n', 'caf\u00e9', None, '\u65e5\u672c'),
        ('the program in a folder the code page does not hold',
         exe_in_tools, 'h\u00e9ros.mrg', b'$STRIP = s\r\n', 'caf\u00e9', None, 'h\u00e9ros'),
    ]
    # Each again with its merge file in UTF-16, as PowerShell 5 saves it.
    cases += [(name + ', the merge file in UTF-16', exe, merge_name,
               ('\ufeff' + text.decode()).encode('utf-16-le'), folder, out_dir, stem)
              for name, exe, merge_name, text, folder, out_dir, stem in cases]
    for name, exe, merge_name, text, folder, out_dir, stem in cases:
        outputs = {}
        for host in ('win', 'linux'):
            d = os.path.join(fresh(top, 'origin %s %d' % (host, len(os.listdir(top)))), folder)
            os.makedirs(d, exist_ok=True)
            write(os.path.join(d, merge_name), text)
            if out_dir:
                os.makedirs(os.path.join(d, out_dir))
            if host == 'win':
                result = subprocess.run(['wine', exe, merge_name], cwd=d, env=run.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL)
                run.check(name + ': completes', result.returncode == 0 and
                          result.stdout.endswith(b'Completed.\r\n'), result.stdout)
            else:
                linux(run, [merge_name], d)
            outputs[host] = [read(os.path.join(d, stem + ext)) if os.path.exists(os.path.join(d, stem + ext))
                             else None for ext in ('.INC', '.TGA')]
        run.check(name + ': the names and bytes of the Linux build',
                  outputs['win'] == outputs['linux'] and None not in outputs['win'], outputs['win'])


def full_disk_cases(run, top):
    """A disk that fills while the outputs are written: "Disk full", as on
    Linux, and the earlier pair stays. Needs a small tmpfs, so root."""
    d = fresh(top, 'full disk')
    small = os.path.join(d, 'out')
    os.makedirs(small)
    if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', small],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        run.skip('a full disk', 'a tmpfs cannot be mounted here')
        return
    try:
        write(os.path.join(d, 'cel.tga'), cel(256, 256, 1, True))
        for name, text in [('image', b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n'),
                           ('include file', b'$OUTPUTDIR = out\r\n' +
                            b''.join(b'$STRIP = strip%d\r\n' % i for i in range(1000)))]:
            write(os.path.join(d, 'm.mrg'), text)
            for output in ('m.INC', 'm.TGA'):
                write(os.path.join(small, output), b'earlier')
            out, err, status = run.wine_with_errors(['--depfile', 'out\\m.d', 'm.mrg'], d)
            run.check('a full disk while the %s is written' % name,
                      out.endswith(b'Error - Disk full\r\n') and status == 1, (out, status))
            run.check('a full disk while the %s is written: the earlier pair stays' % name,
                      sorted(os.listdir(small)) == ['m.INC', 'm.TGA'] and
                      read(os.path.join(small, 'm.INC')) == read(os.path.join(small, 'm.TGA')) == b'earlier',
                      os.listdir(small))
    finally:
        subprocess.run(['umount', small])


def same_index_cases(run, top):
    """Files on two volumes with the same index (the first file of a fresh
    tmpfs each), the volumes mapped to drives of their own with serial
    numbers of their own: told apart by their volumes, so the cel's run
    completes; the same file by one name and another is still refused.
    Needs two small tmpfs, so root."""
    d = fresh(top, 'same index')
    volumes = {'v:': os.path.join(d, 'v'), 'w:': os.path.join(d, 'w')}
    mounted = []
    try:
        for drive, folder in volumes.items():
            os.makedirs(folder)
            if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
                run.skip('files of the same index', 'a tmpfs cannot be mounted here')
                return
            mounted.append(folder)
            link = os.path.join(run.env['WINEPREFIX'], 'dosdevices', drive)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(folder, link)
        # Wine's mount manager learns its drives as it starts: it is
        # started again to know these (and again at the end, to forget them).
        subprocess.run(['wineserver', '-k'], env=run.env)
        # First in each: the same inode, so the same index under Wine.
        write(os.path.join(volumes['v:'], 'c.tga'), cel(2, 2, 1, True))
        write(os.path.join(volumes['w:'], 'm.d'), b'earlier')
        write(os.path.join(volumes['v:'], '.windows-serial'), b'1234abcd')
        write(os.path.join(volumes['w:'], '.windows-serial'), b'5678ef01')
        same = os.stat(os.path.join(volumes['v:'], 'c.tga')).st_ino == \
            os.stat(os.path.join(volumes['w:'], 'm.d')).st_ino
        write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = V:\\c.tga\r\n')
        got = run.wine_with_errors(['--depfile', 'W:\\m.d', 'm.mrg'], d)
        run.check('a dependency file of the cel\'s index on another volume: replaced',
                  same and got[2] == 0 and
                  b' V:/c.tga' in read(os.path.join(volumes['w:'], 'm.d')),
                  (same, got, read(os.path.join(volumes['w:'], 'm.d'))))
        got = run.wine_with_errors(['--depfile', 'V:\\C.TGA', 'm.mrg'], d)
        run.check('the cel itself by another name: refused',
                  b'Error - Dependency file V:\\C.TGA is the cel V:\\c.tga !' in got[0] and
                  got[2] == 1 and read(os.path.join(volumes['v:'], 'c.tga')) == cel(2, 2, 1, True),
                  got)
    finally:
        for drive in volumes:
            link = os.path.join(run.env['WINEPREFIX'], 'dosdevices', drive)
            if os.path.lexists(link):
                os.remove(link)
        subprocess.run(['wineserver', '-k'], env=run.env)
        for folder in mounted:
            subprocess.run(['umount', folder])


def listing(path):
    return sorted(os.listdir(path)) if os.path.isdir(path) else []


def listing_after_end(path):
    """The listing once a process that ended has let go of its files. Wine's
    server closes an ended process's handles, and removes a file marked for
    deletion, only after the process's exit status is out; Windows does it
    first."""
    deadline = time.monotonic() + 5
    while any(n.startswith('.plenkart-') for n in listing(path)) and time.monotonic() < deadline:
        time.sleep(0.05)
    return listing(path)


def long_save_folder(top, name):
    """A merge whose save takes long enough to act within (16 cels of
    2048 x 2048), over an earlier pair of outputs in out."""
    d = fresh(top, name)
    write(os.path.join(d, 'cel.tga'), cel(2048, 2048, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n' +
          (b'$STRIP = s\r\n' + b'$CEL = cel.tga\r\n' * 4) * 4)
    write(os.path.join(d, 'out', 'm.INC'), b'earlier include file')
    write(os.path.join(d, 'out', 'm.TGA'), b'earlier image')
    return d


def start_a_long_save(run, top, name, stdout):
    d = long_save_folder(top, name)
    child = subprocess.Popen(['wine', run.exe, 'm.mrg'], cwd=d, env=run.env, stdout=stdout,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    return d, child


def once_saving(child, d, act):
    """Calls `act` once a temporary of the run holds 4 MiB, within 30 s."""
    deadline = time.monotonic() + 30
    while child.poll() is None and time.monotonic() < deadline:
        sizes = [os.path.getsize(os.path.join(d, 'out', f)) for f in os.listdir(os.path.join(d, 'out'))
                 if f.startswith('.plenkart-')]
        if sizes and max(sizes) >= 4 << 20:
            act()
            return
        time.sleep(0.001)


def commit_cases(run, top):
    """The commit ended (TerminateProcess, as kill -9 does under Wine) or
    failing at each of its steps, with the tool's test build: an end leaves
    the earlier three files, the new dependency file beside earlier or
    missing outputs, or the new include file beside a missing image; never a
    new output beside an earlier one, nor a new image beside no include file,
    and a build makes a missing target again. The next run completes and leaves no file of the tool's own. A
    step that fails leaves the earlier three."""
    seamed = os.path.join(os.path.dirname(run.exe), 'plenkart_seamed.exe')
    if not os.path.exists(seamed):
        run.skip('the commit step by step', 'plenkart_seamed.exe is not built beside the tool')
        return
    names = ('m.d', 'm.TGA', 'm.INC')

    def prepare(d):
        write(os.path.join(d, 'cel.tga'), cel(4, 4, 1, True))
        write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
        for name in names:
            write(os.path.join(d, 'out', name), b'earlier')

    def state(d):
        letters = ''
        for name in names:
            data = read(os.path.join(d, 'out', name))
            letters += 'm' if data is None else 'e' if data == b'earlier' else 'n'
        return letters

    for mode in ('kill', 'fail'):
        seen = []
        for step in range(1, 30):
            d = fresh(top, 'commit %s %d' % (mode, step))
            prepare(d)
            env = dict(run.env, PLENKART_SEAMS='%s-step=%d' % (mode, step))
            result = subprocess.run(['wine', seamed, '--depfile', 'out\\m.d', 'm.mrg'], cwd=d,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL)
            now = state(d)
            if result.returncode == 0:
                run.check('commit, %s at step %d: completes all new' % (mode, step), now == 'nnn', now)
                break
            if not seen or seen[-1] != now:
                seen.append(now)
            if mode == 'kill':
                # Wine's server learns of a killed process's end a moment
                # after its exit status is out; until then the process
                # runs for the next run, and its files are not left over.
                time.sleep(0.3)
                run.check('commit, killed at step %d: a state the next build repairs' % step,
                          now in ('eee', 'nee', 'nme', 'nmm', 'nmn'), now)
                out, status = run.wine(['--depfile', 'out\\m.d', 'm.mrg'], d)
                run.check('commit, killed at step %d: the next run completes' % step,
                          status == 0 and state(d) == 'nnn', (out, status, state(d)))
            else:
                run.check('commit, failing at step %d: the earlier three' % step, now == 'eee', now)
                run.check('commit, failing at step %d: the message' % step,
                          result.stdout.endswith(b'Error - I/O error 31\r\n'), result.stdout)
            run.check('commit, %s at step %d: nothing of the tool\'s own left' % (mode, step),
                      listing(os.path.join(d, 'out')) == sorted(names), listing(os.path.join(d, 'out')))
        run.check('commit, %s: every state met on the way' % mode,
                  seen == (['eee', 'nee', 'nme', 'nmm', 'nmn'] if mode == 'kill' else ['eee']), seen)

    # Interrupted while a commit that fails takes its steps back: the
    # earlier dependency file stays, and the run ends by the interrupt.
    d = fresh(top, 'commit interrupted while failing')
    prepare(d)
    env = dict(run.env, PLENKART_SEAMS='slow-step=4,fail-step=5')
    child = subprocess.Popen(['wine', seamed, '--depfile', 'out\\m.d', 'm.mrg'], cwd=d, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not os.path.exists(os.path.join(d, '.seam-slow')) and time.monotonic() < deadline:
        time.sleep(0.01)
    child.send_signal(signal.SIGINT)
    status = child.wait()
    os.remove(os.path.join(d, '.seam-slow'))
    run.check('Ctrl-C during a failing commit: ended by STATUS_CONTROL_C_EXIT',
              status == 0xC000013A & 0xFF, status)
    run.check('Ctrl-C during a failing commit: the earlier three', state(d) == 'eee', state(d))
    left = listing_after_end(os.path.join(d, 'out'))
    run.check('Ctrl-C during a failing commit: nothing else left', left == sorted(names), left)


def concurrent_cases(run, top):
    """Two runs at once from two folders, of two merge files that make one
    sheet of other cels (an IDE and a terminal on two branches), naming the
    output folder alike, or two ways: the second in the \\\\?\\ form (which a
    dependency file cannot name, so there is none), or through another drive
    mapped to the folder. Each completes, or one says another program holds a
    file; afterwards the files are all one run's, never some of each, and
    nothing else is there."""
    drive = os.path.join(run.env['WINEPREFIX'], 'dosdevices', 'y:')
    for how in ('named alike', 'named two ways', 'through a drive mapped to it'):
        d = fresh(top, 'two at once ' + how)
        two_ways = how == 'named two ways'
        sides = {'x': (64, 64), 'y': (48, 40)}
        out_names = {'x': '..\\out', 'y': '..\\out'}
        if two_ways:
            out_names['y'] = '\\\\?\\' + windows_path(os.path.join(d, 'out'))
        elif how == 'through a drive mapped to it':
            if os.path.lexists(drive):
                os.remove(drive)
            os.symlink(d, drive)
            out_names['y'] = 'Y:\\out'
        for side, (w, h) in sides.items():
            for n in range(8):
                write(os.path.join(d, side, 'c%d.tga' % n), cel(w, h, n + len(side), n % 2 == 0))
            write(os.path.join(d, side, 'm.mrg'), b'$OUTPUTDIR = ' + out_names[side].encode() +
                  b'\r\n$STRIP = s\r\n' +
                  b''.join(b'$CEL = c%d.tga\r\n' % n for n in range(8)))
        os.makedirs(os.path.join(d, 'out'))
        names = ('m.TGA', 'm.INC') if two_ways else ('m.d', 'm.TGA', 'm.INC')

        def outputs():
            return tuple(read(os.path.join(d, 'out', name)) for name in names)

        def arguments(side):
            return ['m.mrg'] if two_ways else ['--depfile', out_names[side] + '\\m.d', 'm.mrg']

        # Each side's three files, made alone.
        alone = {}
        for side in sides:
            out, status = run.wine(arguments(side), os.path.join(d, side))
            run.check('two at once, %s: %s alone completes' % (how, side), status == 0,
                      (out, status))
            alone[side] = outputs()
        run.check('two at once, %s: the two sides make other files' % how,
                  alone['x'] != alone['y'])
        both = 0
        rounds = 60
        for _ in range(rounds):
            runs = [subprocess.Popen(['wine', run.exe] + arguments(side),
                                     cwd=os.path.join(d, side), env=run.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL) for side in sides]
            results = []
            for side, p in zip(sides, runs):
                out, err = p.communicate()
                if started_nothing(out, p.returncode, err):
                    results.append(run.wine(arguments(side), os.path.join(d, side)))
                else:
                    results.append((out, p.returncode))
            ok = all(status == 0 or out.endswith(b'Error - File in use by another program\r\n')
                     for out, status in results)
            run.check('two runs at once, %s: each completes or says a file is held' % how, ok,
                      results)
            both += all(status == 0 for _, status in results)
            run.check('two runs at once, %s: the files all one run\'s' % how,
                      outputs() in (alone['x'], alone['y']),
                      [name for name, a, b in zip(names, outputs(), alone['x']) if a != b])
            run.check('two runs at once, %s: the files and nothing else' % how,
                      listing(os.path.join(d, 'out')) == sorted(names),
                      listing(os.path.join(d, 'out')))
        run.check('two runs at once, %s: both complete in %d of %d rounds' % (how, both, rounds),
                  both >= rounds - 2, both)

        # One run held between the renames of its commit, the other started
        # meanwhile: it waits its turn, and the three files are then its own.
        seamed = os.path.join(os.path.dirname(run.exe), 'plenkart_seamed.exe')
        for step in (1, 2) if os.path.exists(seamed) else ():
            for _ in range(3):
                slow = os.path.join(d, 'x', '.seam-slow')
                if os.path.exists(slow):
                    os.remove(slow)
                held = subprocess.Popen(['wine', seamed] + arguments('x'),
                                        cwd=os.path.join(d, 'x'),
                                        env=dict(run.env, PLENKART_SEAMS='slow-step=%d' % step),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL)
                for _ in range(300):
                    if os.path.exists(slow):
                        break
                    time.sleep(0.02)
                second = run.wine(arguments('y'), os.path.join(d, 'y'))
                out, err = held.communicate()
                first = (out, held.returncode)
                if not started_nothing(out, held.returncode, err):
                    break
            run.check('two at once, %s, the first held at step %d: both complete, the files '
                      'the second\'s' % (how, step),
                      first[1] == 0 and second[1] == 0 and outputs() == alone['y'],
                      (first, second, [name for name, a, b in zip(names, outputs(), alone['y'])
                                       if a != b]))
    if os.path.lexists(drive):
        os.remove(drive)


def valid_utf8(data):
    try:
        data.decode('utf-8')
        return True
    except UnicodeDecodeError:
        return False


def code_page_cases(run, top):
    """Names in the double-byte code pages, where the second byte of a
    character can be 0x5C, the byte of a backslash: a merge file's name and
    the current folder are split in UTF-16."""
    # Wine takes its code page from the locale, and reads the command line
    # through it: a locale the machine has not generated gives it ASCII, and
    # every name with it. They are made here, for this run alone.
    locales = os.path.join(top, 'locales')
    os.makedirs(locales)
    # Each with a folder whose code-page bytes alone are also valid UTF-8
    # (another folder's name), and a name that makes the whole invalid UTF-8.
    for lang, letter, folder, name in (
            ('ja_JP.UTF-8', '\u8868', '\uff83\uff7d', '\u8868.d'),
            ('zh_CN.UTF-8', '\u4e57', '\u56fe\u7247', '\u4e3b\u89d2.d'),
            ('ko_KR.UTF-8', '\ud45c', '\ud45c', '\ud55c.d'),
            ('zh_TW.UTF-8', '\u4e48', '\u790e', '\u4e3b\u89d2.d')):
        try:
            made = subprocess.run(['localedef', '-i', lang.split('.')[0], '-f', 'UTF-8',
                                   os.path.join(locales, lang)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
        except OSError:
            made = False
        if not made:
            run.skip('names in code page of ' + lang, 'localedef cannot make the locale')
            continue
        env = dict(run.env, LANG=lang, LC_ALL=lang, LOCPATH=locales)
        # A UTF-8 merge file naming a cel that is not there: the diagnostic
        # line, the system's words in the language's own among it, reads in
        # one encoding, the name's.
        d = fresh(top, 'code page missing ' + lang)
        write(os.path.join(d, 'm.mrg'), ('$STRIP = s\r\n$CEL = %s.tga\r\n' % folder).encode())
        result = subprocess.run(['wine', run.exe, 'm.mrg'], cwd=d, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        run.check('%s: a diagnostic naming a UTF-8 name reads as UTF-8 throughout' % lang,
                  valid_utf8(result.stderr) and
                  ('%s.tga: ' % folder).encode() in result.stderr, result.stderr)
        d = fresh(top, 'code page ' + lang)
        write(os.path.join(d, 'c.tga'), cel(2, 2, 1, True))
        write(os.path.join(d, letter + '.mrg'), b'$STRIP = s\r\n$CEL = c.tga\r\n')
        result = subprocess.run(['wine', run.exe, letter + '.mrg'], cwd=d, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        run.check('%s: %s.mrg gives %s.TGA and %s.INC' % (lang, letter, letter, letter),
                  result.returncode == 0 and listing(d) == sorted(
                      ['c.tga', letter + '.INC', letter + '.TGA', letter + '.mrg']),
                  (result.returncode, listing(d)))
        e = fresh(top, 'code page %s %s' % (lang, letter))
        write(os.path.join(e, 'c.tga'), cel(2, 2, 1, True))
        write(os.path.join(e, 'm.mrg'), b'$STRIP = s\r\n$CEL = c.tga\r\n')
        result = subprocess.run(['wine', run.exe, 'm.mrg'], cwd=e, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        run.check('%s: started in a folder named %s, the outputs land there' % (lang, letter),
                  result.returncode == 0 and listing(e) == ['c.tga', 'm.INC', 'm.TGA', 'm.mrg'],
                  (result.returncode, listing(e), result.stdout))
        code_page = {'ja': 'cp932', 'zh_CN': 'cp936', 'ko': 'cp949', 'zh_TW': 'cp950'}
        encoding = next(v for k, v in code_page.items() if lang.startswith(k))
        assert valid_utf8(folder.encode(encoding))
        assert not valid_utf8((folder + '\\' + name).encode(encoding))
        os.makedirs(os.path.join(e, folder))
        result = subprocess.run(['wine', run.exe, '--depfile', folder + '\\' + name, 'm.mrg'],
                                cwd=e, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        run.check('%s: --depfile %s\\%s, a folder whose bytes read as UTF-8 too: written there'
                  % (lang, folder, name), result.returncode == 0 and
                  listing(os.path.join(e, folder)) == [name],
                  (result.returncode, listing(os.path.join(e, folder)), result.stdout,
                   result.stderr))

        # A merge file named so on the command line: the saving line shows
        # the name in the console's code page, as the earlier tool did.
        g = fresh(top, 'code page %s saving line' % lang)
        write(os.path.join(g, 'c.tga'), cel(2, 2, 1, True))
        write(os.path.join(g, folder + '.mrg'), b'$STRIP = s\r\n$CEL = c.tga\r\n')
        result = subprocess.run(['wine', run.exe, folder + '.mrg'], cwd=g, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        saving = (windows_path(g) + '\\').encode() + folder.encode(encoding)
        run.check('%s: %s.mrg: the saving line in the code page' % (lang, folder),
                  (result.stdout, result.returncode) == (success_bytes(saving), 0) and
                  listing(g) == sorted(['c.tga', folder + '.INC', folder + '.TGA',
                                        folder + '.mrg']), (result.stdout, listing(g)))

        # A merge file saved in the code page, naming that folder and a cel
        # whose name is no UTF-8: the file as a whole is not, so each of its
        # names is read in the code page.
        f = fresh(top, 'code page %s merge file' % lang)
        cel_name = name[:-2] + '.tga'
        write(os.path.join(f, cel_name), cel(2, 2, 1, True))
        os.makedirs(os.path.join(f, folder))
        write(os.path.join(f, 'm.mrg'), ('$OUTPUTDIR = %s\r\n$STRIP = s\r\n$CEL = %s\r\n'
                                         % (folder, cel_name)).encode(encoding))
        result = subprocess.run(['wine', run.exe, 'm.mrg'], cwd=f, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        run.check('%s: a merge file in the code page, $OUTPUTDIR = %s: the outputs there, '
                  'the saving line in the file\'s bytes' % (lang, folder),
                  result.stdout == success_bytes(folder.encode(encoding) + b'\\m') and
                  listing(os.path.join(f, folder)) == ['m.INC', 'm.TGA'],
                  (result.returncode, listing(f), result.stdout, result.stderr))


def console_cases(run, top):
    """Text to a console (a Wine console under script(1), in a UTF-8
    terminal) shows names as they are, a UTF-8 merge file's and the ANSI
    code page's alike; to a pipe the same lines are bytes as ever."""
    if shutil.which('script') is None:
        run.skip('a console', 'no script(1) here')
        return
    d = fresh(top, 'console')
    write(os.path.join(d, 'h\u00e9ros.tga'.encode('utf-8').decode('latin-1')), b'')
    write(os.path.join(d, 'm.mrg'), '$STRIP = s\r\n$CEL = h\u00e9ros.tga\r\n'.encode('utf-8'))
    write(os.path.join(d, 'n.mrg'), '$STRIP = s\r\n$CEL = caf\u00e9.tga\r\n'.encode('cp1252'))
    command = "wine '%s' --list-cels m.mrg; wine '%s' n.mrg" % (run.exe, run.exe)
    result = subprocess.run(['script', '-qec', command, '/dev/null'], cwd=d, env=run.env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, timeout=120)
    shown = re.sub(rb'\x1b\[[?0-9;]*[a-zA-Z]', b'', result.stdout).decode('utf-8', 'replace')
    run.check('a console shows a UTF-8 merge file\'s name as it is', 'h\u00e9ros.tga' in shown,
              shown[-300:])
    run.check('a console shows a code-page merge file\'s name as it is',
              'caf\u00e9.tga' in shown, shown[-300:])
    out, status = run.wine(['--list-cels', 'm.mrg'], d)
    run.check('--list-cels to a pipe: the name\'s bytes, UTF-8', out == 'h\u00e9ros.tga\n'.encode(),
              out)


def device_cases(run, top):
    """A cel that is a character device is never read: it reads as empty,
    at once. NUL and CON among them, which would wait for the keyboard."""
    for name in ('COM1', 'com1.tga', 'CON', 'NUL', 'LPT1', '\\\\.\\COM1'):
        d = fresh(top, 'device ' + name.replace('\\', '_'))
        write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = ' + name.encode() + b'\r\n')
        for attempt in range(2):
            try:
                result = subprocess.run(['wine', run.exe, 'm.mrg'], cwd=d, env=run.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, timeout=30)
                got = (result.stdout, result.returncode)
            except subprocess.TimeoutExpired:
                got = 'still running after 30 s'
                break
            if not started_nothing(result.stdout, result.returncode, result.stderr):
                break
        run.check('a cel named %s: read beyond end of file, at once' % name,
                  got == (BANNER + LOADING + b'Error - Read beyond end of file\r\n', 1), got)

    # A merge file named as a device: its outputs would be written into it,
    # and no file made; refused before anything is written.
    for name in ('nul.mrg', 'AUX.mrg', 'com1.v2.mrg', 'Lpt9.mrg'):
        d = fresh(top, 'device merge file ' + name)
        write(os.path.join(d, name), b'$STRIP = s\r\n$CEL = c.tga\r\n')
        write(os.path.join(d, 'c.tga'), cel(2, 2, 1, True))
        out, err, status = run.wine_with_errors([name], d)
        base = name.split('.')[0]
        run.check('a merge file named %s: refused, nothing written' % name,
                  (out, status, sorted(os.listdir(d))) ==
                  (BANNER + LOADING + b'Error - Merge file ' + name.encode() +
                   b' names its outputs a device !\r\n', 1, sorted(['c.tga', name])) and
                  b'%s is the name of a device on Windows' % base.encode() in err,
                  (out, err, status))

    # An output that is a device which cannot be written (CON, with no
    # console) fails before the commit: the earlier outputs stay.
    d = fresh(top, 'device output')
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = c.tga\r\n')
    write(os.path.join(d, 'c.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.TGA'), b'earlier')
    write(os.path.join(d, 'm.INC'), b'earlier')
    out, status = run.wine(['--json', 'CON', 'm.mrg'], d)
    run.check('--json CON without a console: fails before the commit',
              status == 1 and b'Saving' not in out and
              read(os.path.join(d, 'm.TGA')) == b'earlier' and
              read(os.path.join(d, 'm.INC')) == b'earlier', (out, status))

    # Outputs named in the \\?\ form: the atlas finds the sheet beside it, and
    # the dependency file names them as make reads them.
    d = fresh(top, 'long-form')
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = c.tga\r\n')
    write(os.path.join(d, 'c.tga'), cel(2, 2, 1, True))
    long_out = '\\\\?\\' + windows_path(os.path.join(d, 'out'))
    out, status = run.wine(['--png', '--output-dir', long_out, '--json', 'out\\m.json',
                            '--depfile', 'm.d', 'm.mrg'], d)
    atlas = read(os.path.join(d, 'out', 'm.json')) or b''
    rule = (read(os.path.join(d, 'm.d')) or b'').split(b': ')[0]
    run.check('outputs in the \\\\?\\ form: the atlas names the sheet beside it',
              status == 0 and b'"image": "m.PNG"' in atlas, (out, status, atlas[-200:]))
    run.check('outputs in the \\\\?\\ form: the dependency file names them as make reads them',
              rule.startswith(windows_path(os.path.join(d, 'out')).replace('\\', '/').encode() +
                              b'/m.PNG '),
              rule)


    # The \\.\ namespace as Windows means it: a device by that name as above,
    # and also pipes and a drive's files, named in that form.
    cel_bytes = cel(3, 2, 4, True)
    l = fresh(top, 'device namespace linux')
    write(os.path.join(l, 'cel.tga'), cel_bytes)
    write(os.path.join(l, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    linux(run, ['m.mrg'], l)
    expected = {ext: read(os.path.join(l, 'm.' + ext)) for ext in ('INC', 'TGA')}

    d = fresh(top, 'device namespace pipe')
    write(os.path.join(d, 'cel.tga'), cel_bytes)
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = \\\\.\\pipe\\plenkart-cel\r\n')
    helper = os.path.join(os.path.dirname(run.exe), 'windows_pipe_helper.exe')
    if not os.path.exists(helper):
        run.skip('a cel through a named pipe', 'windows_pipe_helper.exe is not built beside the tool')
    else:
        # A server that closes its end, and one that disconnects the client
        # after its data, as Microsoft's examples do: both end the cel.
        for ending in ([], ['disconnect']):
            server = subprocess.Popen(['wine', helper, 'plenkart-cel',
                                       windows_path(os.path.join(d, 'cel.tga'))] + ending,
                                      cwd=d, env=run.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            how = ' '.join(['a cel through \\\\.\\pipe\\'] + ending)
            if server.stdout.readline().rstrip() != b'ready':
                run.check('%s: the server is ready' % how, False)
            else:
                try:
                    result = subprocess.run(['wine', run.exe, 'm.mrg'], cwd=d, env=run.env,
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                            stdin=subprocess.DEVNULL, timeout=60)
                    got = (result.stdout.endswith(b'Completed.\r\n'), result.returncode)
                except subprocess.TimeoutExpired:
                    got = 'still running after 60 s'
                run.check('%s: read as a pipe, the sheet as on Linux' % how,
                          got == (True, 0) and all(read(os.path.join(d, 'm.' + ext)) ==
                                                   expected[ext] for ext in ('INC', 'TGA')),
                          got)
            server.kill()
            server.wait()

    # The merge file named in the \\.\ form, and the outputs' folder, over
    # earlier outputs longer than the new ones: a file as any other.
    d = fresh(top, 'device namespace files')
    write(os.path.join(d, 'cel.tga'), cel_bytes)
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    out, status = run.wine(['\\\\.\\' + windows_path(os.path.join(d, 'm.mrg'))], d)
    run.check('a merge file named \\\\.\\Z:\\...: merged as on Linux', status == 0 and
              all(read(os.path.join(d, 'm.' + ext)) == expected[ext] for ext in ('INC', 'TGA')),
              (out, status))
    # A share's file in the \\.\ form (Wine maps shares under
    # dosdevices/unc): a file too, not a device.
    share = os.path.join(run.env['WINEPREFIX'], 'dosdevices', 'unc', 'localhost', 'plenkart')
    os.makedirs(os.path.dirname(share), exist_ok=True)
    if os.path.lexists(share):
        os.remove(share)
    os.symlink(d, share)
    for ext in ('INC', 'TGA'):
        os.remove(os.path.join(d, 'm.' + ext))
    out, status = run.wine(['\\\\.\\UNC\\localhost\\plenkart\\m.mrg'], d)
    run.check('a merge file named \\\\.\\UNC\\server\\share\\...: merged as on Linux',
              status == 0 and
              all(read(os.path.join(d, 'm.' + ext)) == expected[ext] for ext in ('INC', 'TGA')),
              (out, status))
    os.remove(share)
    folder = '\\\\.\\' + windows_path(os.path.join(d, 'out'))
    write(os.path.join(d, 'o.mrg'), b'$OUTPUTDIR = ' + folder.encode() +
          b'\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
    for ext in ('INC', 'TGA'):
        write(os.path.join(d, 'out', 'o.' + ext), bytes(300))
    out, status = run.wine(['o.mrg'], d)
    run.check('$OUTPUTDIR = \\\\.\\Z:\\...\\out over longer outputs: replaced',
              (out, status) == (success(folder + '\\o'), 0) and
              read(os.path.join(d, 'out', 'o.TGA')) == expected['TGA'] and
              read(os.path.join(d, 'out', 'o.INC')) == expected['INC'] and
              sorted(os.listdir(os.path.join(d, 'out'))) == ['o.INC', 'o.TGA'], (out, status))


def small_fault_cases(run, top):
    """An output made read-only during the run, the earlier outputs'
    attributes, --alpha, and Ctrl-C while standard output is blocked."""
    # Made read-only while the image is written: the commit fails, and the
    # earlier files stay.
    d, child = start_a_long_save(run, top, 'read-only during the run', subprocess.PIPE)
    once_saving(child, d, lambda: os.chmod(os.path.join(d, 'out', 'm.INC'), 0o444))
    out = child.communicate()[0]
    run.check('made read-only during the run: fails', out.endswith(
        b'Error - File access denied\r\n') and child.returncode == 1, (out, child.returncode))
    run.check('made read-only during the run: the earlier pair stays',
              (read(os.path.join(d, 'out', 'm.INC')), read(os.path.join(d, 'out', 'm.TGA'))) ==
              (b'earlier include file', b'earlier image'))
    left = listing_after_end(os.path.join(d, 'out'))
    run.check('made read-only during the run: nothing else left', left == ['m.INC', 'm.TGA'], left)

    # The earlier output's attributes go to the new one.
    d = fresh(top, 'attributes')
    write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    write(os.path.join(d, 'm.INC'), b'earlier')
    subprocess.run(['wine', 'cmd', '/c', 'attrib', '+s', 'm.INC'], cwd=d, env=run.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = subprocess.run(['wine', 'cmd', '/c', 'attrib', 'm.INC'], cwd=d, env=run.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    if b'S' not in shown.split(b'm.INC')[0]:
        run.skip('the earlier output\'s attributes', 'Wine keeps no System attribute here')
    else:
        run.wine(['m.mrg'], d)
        shown = subprocess.run(['wine', 'cmd', '/c', 'attrib', 'm.INC'], cwd=d, env=run.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        run.check('the earlier output\'s System attribute stays', b'S' in shown.split(b'm.INC')[0] and
                  read(os.path.join(d, 'm.INC')).startswith(b'Const'), shown)

    # --alpha: the bytes of the Linux build.
    for host in ('win', 'linux'):
        d = fresh(top, 'alpha ' + host)
        rle = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 3, 2, 32, 0x08) + \
            b'\x82\x01\x02\x03\x80\x02\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f'
        write(os.path.join(d, 'rle.tga'), rle)
        write(os.path.join(d, 'cel.tga'), cel(3, 2, 1, False))
        write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = rle.tga\r\n$CEL = cel.tga\r\n'
                                        b'$STRIP = t\r\n$CEL = cel.tga\r\n')
    w, l = os.path.join(top, 'alpha win'), os.path.join(top, 'alpha linux')
    out, status = run.wine(['--alpha', 'm.mrg'], w)
    linux(run, ['--alpha', 'm.mrg'], l)
    run.check('--alpha: completes', status == 0, (out, status))
    for ext in ('TGA', 'INC'):
        run.check('--alpha: %s as on Linux' % ext,
                  read(os.path.join(w, 'm.' + ext)) == read(os.path.join(l, 'm.' + ext)))

    # Ctrl-C while standard output is blocked: a pipe already full, that
    # nobody reads. The interrupt ends the run all the same.
    d = fresh(top, 'ctrl-c with standard output blocked')
    write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b'x' * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    child = subprocess.Popen(['wine', run.exe, 'm.mrg'], cwd=d, env=run.env, stdout=write_end,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    time.sleep(3)
    child.send_signal(signal.SIGINT)
    try:
        status = child.wait(timeout=20)
    except subprocess.TimeoutExpired:
        child.kill()
        status = 'still running 20 s after Ctrl-C'
    os.close(write_end)
    os.close(read_end)
    run.check('Ctrl-C while standard output is blocked: ended by STATUS_CONTROL_C_EXIT',
              status == 0xC000013A & 0xFF, status)


def png_file(width, height, seed):
    """An 8-bit RGBA PNG made here, its rows filtered with Up."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data)))
    rows = b''
    above = bytes(width * 4)
    for y in range(height):
        row = bytes((x * 7 + y * 13 + seed) & 255 for x in range(width * 4))
        rows += b'\x02' + bytes((a - b) & 255 for a, b in zip(row, above))
        above = row
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def png_cases(run, top):
    """PNG cels of several kinds (one too large to keep, so read band by band
    from the file) beside a TGA cel, into a PNG sheet with and without alpha
    and a 32-bit TGA, also padded and extruded: the Linux build's bytes."""
    suite = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'testdata', 'png',
                         'pngsuite')
    picked = ['basi6a16.png', 'basn3p02.png', 'tbrn2c08.png', 'basi0g04.png', 'f04n2c08.png']
    for host in ('win', 'linux'):
        d = fresh(top, 'png ' + host)
        body = b'$STRIP = s\r\n'
        for name in picked:
            write(os.path.join(d, name), read(os.path.join(suite, name)))
            body += b'$CEL = ' + name.encode() + b'\r\n'
        write(os.path.join(d, 'big.png'), png_file(1100, 1000, 5))
        write(os.path.join(d, 'cel.tga'), cel(3, 2, 1, False))
        write(os.path.join(d, 'm.mrg'), body + b'$STRIP = t\r\n$CEL = big.png\r\n$CEL = cel.tga\r\n')
    w, l = os.path.join(top, 'png win'), os.path.join(top, 'png linux')
    for options, image in ((['--png'], 'PNG'), (['--png', '--alpha'], 'PNG'),
                           (['--alpha'], 'TGA'),
                           (['--png', '--json', 'm.json', '--pascal-arrays'], 'PNG'),
                           (['--alpha', '--padding', '2', '--extrude', '1'], 'TGA'),
                           (['--png', '--alpha', '--padding', '3', '--extrude', '2',
                             '--power-of-two', '--json', 'm.json'], 'PNG')):
        what = ' '.join(options)
        out, status = run.wine(options + ['m.mrg'], w)
        linux(run, options + ['m.mrg'], l)
        run.check('%s with PNG cels: completes' % what, status == 0, (out, status))
        for ext in (image, 'INC') + (('json',) if '--json' in options else ()):
            run.check('%s with PNG cels: %s as on Linux' % (what, ext),
                      read(os.path.join(w, 'm.' + ext)) == read(os.path.join(l, 'm.' + ext)))
    # The bytes recorded once, which the Linux suite holds its build to too.
    here = os.path.dirname(os.path.abspath(__file__))
    recorded = os.path.join(here, '..', 'testdata', 'png', 'recorded')
    d = fresh(top, 'png recorded')
    for name in ('walk0.tga', 'walk1.tga', 'spark.tga', 'coin.tga'):
        write(os.path.join(d, name), read(os.path.join(here, '..', 'examples', name)))
    write(os.path.join(d, 'sheet.mrg'), read(os.path.join(recorded, 'sheet.mrg')))
    with open(os.path.join(recorded, 'sheets.txt')) as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith('#')]
    for size, crc, *options in rows:
        out, status = run.wine(options + ['sheet.mrg'], d)
        sheet = read(os.path.join(d, 'sheet.PNG')) or b''
        run.check('%s: the sheet as recorded' % ' '.join(options),
                  status == 0 and len(sheet) == int(size) and zlib.crc32(sheet) == int(crc, 16),
                  (out, status, len(sheet)))


def run_length(values, per_row, rows):
    """Run-length packets of `values` (bytes of one pixel each), packed as
    a TGA writer packs them, rows apart: equal neighbours as repeats, the
    rest as raw packets."""
    out = bytearray()
    for r in range(rows):
        row = values[r * per_row:(r + 1) * per_row]
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and run < 128 and row[i + run] == row[i]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += row[i]
                i += run
                continue
            raw = 1
            while (i + raw < len(row) and raw < 128 and
                   (i + raw + 1 >= len(row) or row[i + raw] != row[i + raw + 1])):
                raw += 1
            out.append(raw - 1)
            for v in row[i:i + raw]:
                out += v
            i += raw
    return bytes(out)


def run_length_cel(kind, width, height, top_first, seed):
    """A run-length encoded TGA of `kind` (its type, bits and alpha bits, or
    a colour map's entry bits): rows of noise, whose packets are raw, and of
    flat colour, repeated."""
    image_type, depth, alpha_bits, entry_bits = kind
    value_bytes = (depth + 7) // 8
    state = seed * 2654435761 & 0xffffffff
    values = []
    for y in range(height):
        for x in range(width):
            if y % 3 == 2:
                v = bytes([(y * 13 + seed) & 255] * value_bytes)
            else:
                state = (state * 1103515245 + 12345) & 0xffffffff
                v = bytes([(state >> (8 + 8 * k)) & 255 for k in range(value_bytes)])
            if image_type == 9:
                v = bytes([v[0] % 200])
            values.append(v)
    colour_map = b''
    if image_type == 9:
        entry = (entry_bits + 7) // 8
        colour_map = bytes((i * 29 + k * 7 + seed) & 255 for i in range(200) for k in range(entry))
    header = struct.pack('<BBBHHBHHHHBB', 0, 1 if image_type == 9 else 0, image_type, 0,
                         200 if image_type == 9 else 0, entry_bits if image_type == 9 else 0,
                         0, 0, width, height, depth, alpha_bits | (0x20 if top_first else 0))
    return header + colour_map + run_length(values, width, height)


def run_length_cases(run, top):
    """Run-length encoded cels of every kind, noise and flat rows (raw and
    repeated packets), stored either way up, from a few bytes to past every
    read window and mark: the Linux build's sheet, byte for byte."""
    kinds = [(10, 15, 0, 0), (10, 16, 1, 0), (10, 24, 0, 0), (10, 32, 8, 0), (11, 8, 0, 0),
             (11, 16, 8, 0), (9, 8, 0, 24), (9, 8, 0, 32)]
    sizes = [(3, 2), (52, 20), (44, 53), (300, 200), (700, 500)]
    for host in ('win', 'linux'):
        d = fresh(top, 'run length ' + host)
        body = b''
        seed = 0
        for kind in kinds:
            body += ('$STRIP = t%d_%d\r\n' % (kind[0], kind[1])).encode()
            for (w, h) in sizes:
                for top_first in (True, False):
                    seed += 1
                    # The big ones in the 32-bit kind alone, to keep the sheet small.
                    if w > 100 and kind != (10, 32, 8, 0) and (w, h) != (300, 200):
                        continue
                    name = 'c%d.tga' % seed
                    write(os.path.join(d, name), run_length_cel(kind, w, h, top_first, seed))
                    body += b'$CEL = ' + name.encode() + b'\r\n'
        write(os.path.join(d, 'm.mrg'), body)
    w, l = os.path.join(top, 'run length win'), os.path.join(top, 'run length linux')
    for options, image in ((['--alpha'], 'TGA'), (['--png'], 'PNG')):
        out, status = run.wine(options + ['m.mrg'], w)
        linux(run, options + ['m.mrg'], l)
        what = ' '.join(options)
        run.check('%s with run-length cels: completes' % what, status == 0, (out, status))
        run.check('%s with run-length cels: the sheet as on Linux' % what,
                  read(os.path.join(w, 'm.' + image)) == read(os.path.join(l, 'm.' + image)))


def build_step_cases(run, top):
    """--keep-unchanged leaves an include file of the same bytes alone, the
    file and its time; --list-cels prints the cels as the Linux build does,
    names with "/" and lines ended by LF alone, and with --depfile writes
    the same dependency file."""
    d = fresh(top, 'build steps')
    write(os.path.join(d, 'art', 'a.tga'), cel(3, 2, 1, True))
    write(os.path.join(d, 'b c.tga'), cel(2, 2, 2, False))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = art\\a.tga\r\n$CEL = b c.tga\r\n'
          b'$CEL = art\\a.tga\r\n')
    out, status = run.wine(['m.mrg'], d)
    run.check('--keep-unchanged: a first run completes', status == 0, (out, status))
    include = os.path.join(d, 'm.INC')
    os.utime(include, (1000000000, 1000000000))
    write(os.path.join(d, 'art', 'a.tga'), cel(3, 2, 5, True))
    out, status = run.wine(['--keep-unchanged', 'm.mrg'], d)
    run.check('--keep-unchanged: new pixels, the same rectangles: completes', status == 0,
              (out, status))
    run.check('--keep-unchanged: the include file keeps its time',
              os.stat(include).st_mtime == 1000000000)
    run.check('--keep-unchanged: the image is new',
              read(os.path.join(d, 'm.TGA'))[18:21] == cel(3, 2, 5, True)[18:21])
    # An earlier file that begins with the new bytes and goes on is no
    # file of the same bytes.
    kept = read(include)
    write(include, kept + b'     MORE = 1;\r\n')
    os.utime(include, (1000000000, 1000000000))
    out, status = run.wine(['--keep-unchanged', 'm.mrg'], d)
    run.check('--keep-unchanged: an include file of the new bytes and more is replaced',
              status == 0 and read(include) == kept, (out, status))
    write(os.path.join(d, 'art', 'a.tga'), cel(4, 2, 5, True))
    os.utime(include, (1000000000, 1000000000))
    out, status = run.wine(['--keep-unchanged', 'm.mrg'], d)
    run.check('--keep-unchanged: new rectangles make a new include file',
              status == 0 and os.stat(include).st_mtime != 1000000000, (out, status))
    # --strict: a name Linux would not read as this file fails here too.
    write(os.path.join(d, 'strict.mrg'), b'$STRIP = s\r\n$CEL = art/A.tga\r\n')
    out, err, status = run.wine_with_errors(['--strict', 'strict.mrg'], d)
    run.check('--strict: a name that differs from its file in case alone fails',
              status == 1 and b'names another file on another host' in out and
              b'the file is art/a.tga' in err, (out, err))
    write(os.path.join(d, 'strict.mrg'), b'$STRIP = s\r\n$CEL = art\\a.tga\r\n')
    out, err, status = run.wine_with_errors(['--strict', 'strict.mrg'], d)
    run.check('--strict: a name with "\\" fails as on Linux',
              status == 1 and b'Windows takes "\\" for a folder separator' in err, (out, err))
    os.remove(os.path.join(d, 'strict.mrg'))
    out, status = run.wine(['--list-cels', 'm.mrg'], d)
    run.check('--list-cels: the names as the dependency file gives them',
              (out, status) == (b'art/a.tga\nb c.tga\n', 0), (out, status))
    os.makedirs(os.path.join(d, 'linux'))
    shutil.copytree(os.path.join(d, 'art'), os.path.join(d, 'linux', 'art'))
    write(os.path.join(d, 'linux', 'b c.tga'), read(os.path.join(d, 'b c.tga')))
    write(os.path.join(d, 'linux', 'm.mrg'), read(os.path.join(d, 'm.mrg')).replace(b'\\', b'/'))
    for cwd, runner in ((d, run.wine), (os.path.join(d, 'linux'), lambda a, c: linux(run, a, c))):
        out, status = runner(['--list-cels', '--output-dir', 'gfx', '--depfile', 'gfx/m.d',
                              'm.mrg'], cwd)
        run.check('--list-cels --depfile: completes', (out, status) == (b'', 0), (out, status))
    run.check('--list-cels --depfile: the dependency file as on Linux',
              read(os.path.join(d, 'gfx', 'm.d')) ==
              read(os.path.join(d, 'linux', 'gfx', 'm.d')))
    run.check('--list-cels --depfile: nothing else written',
              sorted(os.listdir(os.path.join(d, 'gfx'))) == ['m.d'])


def first_run_cases(run, top):
    """On a first run, when no output exists yet, a dependency file named
    like an output, in any case, is refused: the name is known by its folder
    and the name as NTFS compares it, the trailing dots and blanks Windows
    drops gone (the \\?\ form keeps them); a commit that fails with no earlier
    dependency file leaves none; and a dependency file keeps its attributes."""
    for name in ('out\\m.TGA', 'out\\M.tga', 'OUT\\m.inc', 'out\\m.INC.', 'out\\m.INC ',
                 'out\\m.TGA. .'):
        d = fresh(top, 'first run ' + name.replace('\\', ' '))
        write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
        write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
        os.makedirs(os.path.join(d, 'out'))
        out, status = run.wine(['--depfile', name, 'm.mrg'], d)
        what = 'the include file out\\m.INC' if name.rstrip('. ').lower().endswith('inc') else \
            'the image out\\m.TGA'
        run.check('first run, --depfile %s: refused as %s' % (name, what),
                  status == 1 and out.endswith(('Error - Dependency file %s is %s !\r\n'
                                                % (name, what)).encode()), (out, status))
        run.check('first run, --depfile %s: nothing written' % name,
                  listing(os.path.join(d, 'out')) == [], listing(os.path.join(d, 'out')))

    d = fresh(top, 'first run long form')
    write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
    os.makedirs(os.path.join(d, 'out'))
    name = '\\\\?\\' + windows_path(d) + '\\out\\m.INC.'
    out, status = run.wine(['--depfile', name, 'm.mrg'], d)
    run.check('first run, --depfile \\\\?\\...\\out\\m.INC.: a file of its own',
              (out, status) == (success_bytes(b'out\\m'), 0) and
              listing(os.path.join(d, 'out')) == ['m.INC', 'm.INC.', 'm.TGA'],
              (out, status, listing(os.path.join(d, 'out'))))

    seamed = os.path.join(os.path.dirname(run.exe), 'plenkart_seamed.exe')
    if os.path.exists(seamed):
        for step in range(1, 8):
            d = fresh(top, 'first dependency file failing %d' % step)
            write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
            write(os.path.join(d, 'm.mrg'), b'$OUTPUTDIR = out\r\n$STRIP = s\r\n$CEL = cel.tga\r\n')
            for name in ('m.TGA', 'm.INC'):
                write(os.path.join(d, 'out', name), b'earlier')
            env = dict(run.env, PLENKART_SEAMS='fail-step=%d' % step)
            result = subprocess.run(['wine', seamed, '--depfile', 'out\\m.d', 'm.mrg'], cwd=d,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL)
            if result.returncode == 0:
                break
            run.check('no earlier dependency file, failing at step %d: none left, the earlier '
                      'outputs' % step,
                      listing(os.path.join(d, 'out')) == ['m.INC', 'm.TGA'] and
                      read(os.path.join(d, 'out', 'm.TGA')) == b'earlier',
                      listing(os.path.join(d, 'out')))

    d = fresh(top, 'dependency file attributes')
    write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    write(os.path.join(d, 'm.d'), b'earlier')
    subprocess.run(['wine', 'cmd', '/c', 'attrib', '+h', 'm.d'], cwd=d, env=run.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = subprocess.run(['wine', 'cmd', '/c', 'attrib', 'm.d'], cwd=d, env=run.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    if b'H' not in shown.split(b'm.d')[0]:
        run.skip('the dependency file\'s attributes', 'Wine keeps no Hidden attribute here')
    else:
        run.wine(['--depfile', 'm.d', 'm.mrg'], d)
        shown = subprocess.run(['wine', 'cmd', '/c', 'attrib', 'm.d'], cwd=d, env=run.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        run.check('a hidden dependency file stays hidden', b'H' in shown.split(b'm.d')[0] and
                  read(os.path.join(d, 'm.d')).startswith(b'm.TGA'), shown)


def success_bytes(saving):
    return BANNER + LOADING + BUILDING + b'Saving Merged Image ->' + saving + b'...\r\nCompleted.\r\n'


def main():
    exe, linux_tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix='plenkart-wine-') as top:
        prefix = os.path.join(top, 'prefix')
        os.makedirs(prefix)
        # One Wine server for the whole table: one that ends a few seconds
        # after its last client, as by default, can refuse a run that starts
        # just then, which then prints nothing.
        subprocess.run(['wineserver', '-p'], env=wine_env(prefix), check=True)
        try:
            return run_table(exe, linux_tool, top, prefix)
        finally:
            # Ended, and its registry written, before the prefix is removed.
            for flag in ('-k', '-w'):
                subprocess.run(['wineserver', flag], env=wine_env(prefix),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_table(exe, linux_tool, top, prefix):
    subprocess.run(['wineboot', '-i'], env=wine_env(prefix), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    run = Runner(exe, linux_tool, prefix)
    groups = [cases, names_cases, interrupt_cases, message_cases, held_cases, origin_cases,
              full_disk_cases, same_index_cases, commit_cases, concurrent_cases, code_page_cases,
              console_cases, device_cases,
              small_fault_cases, png_cases, run_length_cases, build_step_cases, first_run_cases]
    try:
        for group in groups:
            started = time.monotonic()
            group(run, top)
            print('%s: %.1f s' % (group.__name__, time.monotonic() - started), flush=True)
    except FirstFailure:
        pass
    print('%d passed, %d failed, %d skipped' % (run.passed, run.failures, run.skipped))
    return 1 if run.failures else 0


def fresh(top, name):
    path = os.path.join(top, name)
    os.makedirs(path)
    return path


def cases(run, top):
    # The version resource names the module.
    description = 'Plenkart - Merges TGA file together'.encode('utf-16-le')
    run.check('version resource', description in read(run.exe))

    # A complete merge, byte for byte the Linux build's outputs.
    d = fresh(top, 'merge')
    write(os.path.join(d, 'art', 'w0.tga'), cel(32, 48, 1, True))
    write(os.path.join(d, 'art', 'w1.tga'), cel(16, 40, 2, False))
    write(os.path.join(d, 'art', 'fx.tga'), cel(8, 8, 3, True))
    os.makedirs(os.path.join(d, 'win'))
    os.makedirs(os.path.join(d, 'linux'))
    body = '$STRIP = Walk\r\n$CEL = {0}w0.tga\r\n$CEL = {0}w1.tga\r\n$STRIP = fx\r\n$CEL = {0}fx.tga\r\n'
    write(os.path.join(d, 'HERO.MRG'), ('$OUTPUTDIR = %s\r\n' % windows_path(
        os.path.join(d, 'win')) + body.format(windows_path(os.path.join(d, 'art')) + '\\')).encode())
    write(os.path.join(d, 'linux.mrg'), ('$OUTPUTDIR = linux\r\n' + body.format('art/')).encode())
    out, status = run.wine([windows_path(os.path.join(d, 'HERO.MRG'))], d)
    run.check('complete merge: output', out == success(windows_path(os.path.join(d, 'win')) + '\\HERO'), out)
    run.check('complete merge: status', status == 0, status)
    subprocess.run([run.linux_tool, 'linux.mrg'], cwd=d, check=True, stdout=subprocess.DEVNULL)
    for ext in ('INC', 'TGA'):
        run.check('complete merge: %s as on Linux' % ext,
                  read(os.path.join(d, 'win', 'HERO.' + ext)) == read(os.path.join(d, 'linux', 'linux.' + ext)))

    # Usage for any other argument count.
    d = fresh(top, 'usage')
    for arguments in ([], ['a.mrg', 'b.mrg'], ['']):
        out, status = run.wine(arguments, d)
        run.check('usage %r' % arguments, (out, status) == (BANNER + USAGE, 2), (out, status))

    # Failures.
    d = fresh(top, 'failures')
    write(os.path.join(d, 'nodir.mrg'), b'$OUTPUTDIR = Z:\\no\\such\\dir\r\n$STRIP = s\r\n')
    write(os.path.join(d, 'ro.mrg'), b'$STRIP = s\r\n')
    write(os.path.join(d, 'ro.INC'), b'earlier')
    os.chmod(os.path.join(d, 'ro.INC'), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    for name, arguments, message in [
            ('missing merge file', ['absent.mrg'], None),
            ('missing output directory', ['nodir.mrg'], b'Invalid filename'),
            ('read-only include file', ['ro.mrg'], b'File access denied')]:
        out, status = run.wine(arguments, d)
        expected = (BANNER + LOADING + b'Error - File not found\r\n' if message is None else
                    BANNER + LOADING + BUILDING + b'Error - ' + message + b'\r\n')
        run.check(name, (out, status) == (expected, 1), (out, status))
    run.check('read-only include file unchanged', read(os.path.join(d, 'ro.INC')) == b'earlier')
    run.check('no temporary left', sorted(os.listdir(d)) == ['nodir.mrg', 'ro.INC', 'ro.mrg'],
              os.listdir(d))

    # A quoted path with blanks.
    d = fresh(top, 'dir with blanks')
    write(os.path.join(d, 'my sheet.mrg'), b'$STRIP = s\r\n')
    path = windows_path(os.path.join(d, 'my sheet.mrg'))
    out, status = run.wine([path], d)
    run.check('quoted path with blanks', (out, status) == (success(windows_path(d) + '\\my sheet'), 0),
              (out, status))

    # One folder named two ways by one run (the current folder and its full
    # name, two cases, a lower-case drive letter): swept for leftovers once,
    # so the run's own temporaries stay until its commit.
    for how, first_line, arguments in [
            ('outputs in the current folder', b'', ['--depfile', 'm.d']),
            ('$OUTPUTDIR = .', b'$OUTPUTDIR = .\r\n', ['--depfile', 'm.d']),
            ('--depfile in another case of --output-dir', b'',
             ['--output-dir', 'gfx', '--depfile', 'GFX\\m.d']),
            ('a lower-case drive letter', b'', ['--depfile', '<here>\\m.d'])]:
        d = fresh(top, 'one folder, ' + how.replace('$', '').replace('.', 'dot'))
        write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
        write(os.path.join(d, 'm.mrg'), first_line + b'$STRIP = s\r\n$CEL = cel.tga\r\n')
        os.makedirs(os.path.join(d, 'gfx'))
        arguments = [a.replace('<here>', 'z' + windows_path(d)[1:]) for a in arguments]
        out, status = run.wine(arguments + ['m.mrg'], d)
        where = os.path.join(d, 'gfx') if 'gfx' in arguments else d
        run.check('one folder named two ways, %s: completes with its three files' % how,
                  status == 0 and out.endswith(b'Completed.\r\n') and
                  {'m.INC', 'm.TGA', 'm.d'} <= set(os.listdir(where)), (out, status))

    # Output folders named in the \\?\ form, there already or made (by
    # --output-dir alone): folders are made from the first that can exist,
    # the drive behind the prefix.
    for how, folder, option in [('there', 'out', True), ('there', 'out', False),
                                ('made', 'new\\deeper', True)]:
        d = fresh(top, 'long form %s %s' % (how, option))
        write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
        os.makedirs(os.path.join(d, 'out'))
        named = '\\\\?\\' + windows_path(d) + '\\' + folder
        merge = b'$STRIP = s\r\n$CEL = cel.tga\r\n'
        arguments = ['--output-dir', named, 'm.mrg'] if option else ['m.mrg']
        if not option:
            merge = b'$OUTPUTDIR = ' + named.encode() + b'\r\n' + merge
        write(os.path.join(d, 'm.mrg'), merge)
        out, status = run.wine(arguments, d)
        where = ('--output-dir ' if option else '$OUTPUTDIR = ') + named
        run.check('%s, a folder %s' % (where, how), (out, status) == (
            success(named + '\\m'), 0) and read(os.path.join(
                d, folder.replace('\\', '/'), 'm.INC')).startswith(b'Const'), (out, status))

    # --output-dir making ten folders, 299 characters named relative: made
    # through the \\?\ form, past the 248 characters CreateDirectoryW takes
    # otherwise (Wine takes either).
    d = fresh(top, 'long output dir')
    write(os.path.join(d, 'cel.tga'), cel(2, 2, 1, True))
    write(os.path.join(d, 'm.mrg'), b'$STRIP = s\r\n$CEL = cel.tga\r\n')
    deep = '\\'.join(['e' * 29] * 10)
    out, status = run.wine(['--output-dir', deep, 'm.mrg'], d)
    run.check('--output-dir 299 characters deep, made', (out, status) == (
        success(deep + '\\m'), 0) and os.path.exists(
            os.path.join(d, deep.replace('\\', '/'), 'm.TGA')), (out, status))

    # Base names: a backslash, a forward slash and a drive colon end the
    # directory part, as every Win32 call takes them.
    for argument, base in [
            ('ART\\HERO.MRG', 'HERO'),
            ('Z:TILES.TXT', 'TILES'),
            ('ART/HERO.MRG', 'HERO'),
            ('./hero.mrg', 'hero'),
            ('art.v2/hero.mrg', 'hero'),
            ('<abs>/hero.mrg', 'hero')]:
        d = fresh(top, 'basename %d' % len(os.listdir(top)))
        for name in ('ART/HERO.MRG', 'TILES.TXT', 'hero.mrg', 'art.v2/hero.mrg'):
            write(os.path.join(d, name), b'$STRIP = s\r\n')
        argument = argument.replace('<abs>', windows_path(d).replace('\\', '/'))
        here = windows_path(d) + '\\'
        out, status = run.wine([argument], d)
        run.check('base name of %s' % argument, (out, status) == (success(here + base), 0), (out, status))
        for ext in ('INC', 'TGA'):
            run.check('%s writes %s.%s' % (argument, base, ext),
                      os.path.exists(os.path.join(d, base + '.' + ext)))


if __name__ == '__main__':
    sys.exit(main())
