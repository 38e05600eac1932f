#!/usr/bin/python3
"""A model of the sheet a merge file makes, computed here from the cels
themselves, apart from the tool's own layout code: for the tests that judge
--padding, --extrude and --power-of-two pixel for pixel.

Usage: layout_model.py CASE.json OUT.bgra

CASE.json gives {"padding": P, "extrude": E, "power_of_two": bool, "strips":
[[cel, ...], ...]}, each cel {"file": path, "raw": path to its pixels as BGRA
bytes top row first, "width": w, "height": h}. The cels are decoded by Pillow
where it is installed, and read from their raw pixels otherwise. Writes the
sheet's BGRA bytes, top row first, and prints its width and height, then
each cel's rectangle "x y w h", one a line, in merge-file order.

The rule, as the README states it: strips one under another, cels side by
side; P pixels round the border, and between two cels and between two strips
(a strip without cels takes no room) P or 2 E, whichever is more; each cel's
edge pixels repeated E times outward on every side; gaps black and
transparent; sides rounded up to powers of two on request.
"""
import json
import sys


def decode(cel):
    if cel['width'] == 0 or cel['height'] == 0:
        return b''  # no pixels, and no reader opens such a picture
    try:
        from PIL import Image
    except ImportError:
        return open(cel['raw'], 'rb').read()
    im = Image.open(cel['file'])
    r, g, b, a = im.convert('RGBA').split()
    return Image.merge('RGBA', (b, g, r, a)).tobytes()


def power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p if n > 0 else 0


def main():
    case = json.load(open(sys.argv[1]))
    pad, ext = case['padding'], case['extrude']
    gap = max(pad, 2 * ext)
    # Where each cel stands.
    strips = []
    top = pad
    widest = 0
    filled = False
    for strip in case['strips']:
        cels = []
        left = pad
        for i, cel in enumerate(strip):
            if i > 0:
                left += gap
            cels.append({'x': left, 'y': top, 'w': cel['width'], 'h': cel['height'],
                         'pixels': decode(cel)})
            left += cel['width']
        height = max([c['h'] for c in cels] + [0])
        strips.append({'top': top, 'height': height, 'cels': cels})
        if cels:
            widest = max(widest, left - pad)
            top += height + gap
            filled = True
    width = pad + widest + pad if filled else 0
    height = top - gap + pad if filled else 0
    if case['power_of_two']:
        width, height = power_of_two(width), power_of_two(height)
    # How far each cel's edges reach.
    filled_strips = [s for s in strips if s['cels']]
    for strip in filled_strips:
        for c in strip['cels']:
            empty = c['w'] == 0 or c['h'] == 0
            c['reach'] = (0, 0, 0, 0) if empty else (ext, ext, ext, ext)
    sheet = bytearray(width * height * 4)
    for strip in filled_strips:
        for c in strip['cels']:
            if c['w'] == 0 or c['h'] == 0:
                continue
            left, right, up, down = c['reach']
            for y in range(c['y'] - up, c['y'] + c['h'] + down):
                sy = min(max(y - c['y'], 0), c['h'] - 1)
                for x in range(c['x'] - left, c['x'] + c['w'] + right):
                    sx = min(max(x - c['x'], 0), c['w'] - 1)
                    at = (sy * c['w'] + sx) * 4
                    sheet[(y * width + x) * 4:(y * width + x) * 4 + 4] = c['pixels'][at:at + 4]
    open(sys.argv[2], 'wb').write(bytes(sheet))
    print(width, height)
    for strip in strips:
        for c in strip['cels']:
            print(c['x'], c['y'], c['w'], c['h'])


main()
