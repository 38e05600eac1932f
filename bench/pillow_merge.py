"""A Pillow script doing the tool's layout: strips stacked from the top, cels
side by side, black elsewhere, saved as an uncompressed 24-bit TGA, or as a
PNG in Pillow's default settings where the output's name ends in .png.
Usage: pillow_merge.py MERGE_FILE OUTPUT.tga|OUTPUT.png (cel paths relative
to the current directory, as the tool reads them)."""
import sys
from PIL import Image

Image.MAX_IMAGE_PIXELS = None


def read_strips(path):
    strips = []
    with open(path, 'rb') as f:
        for line in f.read().splitlines():
            if not line.startswith(b'$') or b'=' not in line:
                continue
            token, value = line.split(b'=', 1)
            token = token.strip().upper()
            if token == b'$STRIP':
                strips.append([])
            elif token == b'$CEL':
                strips[-1].append(value.strip().decode())
    return strips


def loaded(name):
    # Decoded now, so that its file is closed: a merge of 100,000 cels would
    # otherwise hold a file open for each.
    cel = Image.open(name)
    cel.load()
    return cel


def main():
    strips = [[loaded(name) for name in names]
              for names in read_strips(sys.argv[1])]
    width = max([sum(c.width for c in s) for s in strips] + [0])
    height = sum(max([c.height for c in s] + [0]) for s in strips)
    merged = Image.new('RGB', (width, height))
    top = 0
    for strip in strips:
        left = 0
        for cel in strip:
            merged.paste(cel, (left, top))
            left += cel.width
        top += max([c.height for c in strip] + [0])
    if sys.argv[2].endswith('.png'):
        merged.save(sys.argv[2])
    else:
        merged.save(sys.argv[2], compression=None)


main()
