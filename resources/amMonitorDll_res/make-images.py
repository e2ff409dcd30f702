#!/usr/bin/python3
"""Draws the settings tree's images (BITMAP/131: a strip of 16x16 images on magenta, the mask colour), the
icons ICON/1068 (certificate page) and ICON/21071 (SPF page), the direct relays' row images (BITMAP/11, 13,
14, 15: 32x16 on silver, their mask colour), the Exchange server page's browse button (BITMAP/232: 16x16 on
silver, the button face it sits on), the routes' row icons (ICON/1071 encrypted, ICON/1072 not) and the
queue editor's administrator check boxes (BITMAP/222: state images 0 none, 1 unchecked, 2 checked, 18x18 on
magenta). The pages' 32x32 header icons are the tree images drawn twice as large; the pages whose icon has no
number of the system's own take 29130 (routing), 29131 (smart hosts), 29132 (requeuing) and 29133 (queues).
Run from this folder; the PNGs are committed."""
import struct
import zlib

MAGENTA = (255, 0, 255)


def png(path, width, height, pixels):
    """RGB pixels, or RGBA when they carry alpha."""
    channels = len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 6, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Tile:
    def __init__(self, background=MAGENTA):
        self.px = [[background] * 16 for _ in range(16)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(16, y1 + 1)):
            for x in range(max(0, x0), min(16, x1 + 1)):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0, colour)
        self.rect(x0, y1, x1, y1, colour)
        self.rect(x0, y0, x0, y1, colour)
        self.rect(x1, y0, x1, y1, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(16):
            for x in range(16):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.px[y][x] = colour

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.px[round(y0 + (y1 - y0) * i / steps)][round(x0 + (x1 - x0) * i / steps)] = colour


DARK, WHITE, GREY = (40, 40, 40), (255, 255, 255), (150, 150, 150)
BLUE, GREEN, RED, ORANGE, YELLOW = (40, 90, 200), (40, 150, 60), (200, 40, 40), (230, 140, 20), (240, 200, 30)


def page():
    t = Tile()
    t.rect(3, 1, 12, 14, WHITE)
    t.frame(3, 1, 12, 14, GREY)
    for y in (5, 8, 11):
        t.rect(5, y, 10, y, GREY)
    return t


def envelope():
    t = Tile()
    t.rect(1, 4, 14, 12, WHITE)
    t.frame(1, 4, 14, 12, DARK)
    t.line(1, 4, 7, 9, DARK)
    t.line(14, 4, 8, 9, DARK)
    return t


def connections():
    t = Tile()
    t.disc(5, 8, 4, BLUE)
    t.disc(5, 8, 2, MAGENTA)
    t.disc(11, 8, 4, GREEN)
    t.disc(11, 8, 2, MAGENTA)
    return t


def gear(colour):
    t = Tile()
    t.disc(8, 8, 7, colour)
    for x, y in ((8, 0), (8, 15), (0, 8), (15, 8)):
        t.rect(x - 1, y - 1, x + 1, y + 1, MAGENTA)
    t.disc(8, 8, 3, WHITE)
    return t


def queue():
    t = Tile()
    for i, y in enumerate((2, 6, 10)):
        t.rect(2, y, 13, y + 2, (BLUE, GREEN, ORANGE)[i])
    return t


def person(colour):
    t = Tile()
    t.disc(8, 4, 3, colour)
    t.rect(3, 9, 12, 15, colour)
    t.disc(8, 9, 2, colour)
    return t


def service():
    t = Tile()
    t.disc(8, 8, 7, GREEN)
    t.line(5, 8, 7, 11, WHITE)
    t.line(7, 11, 11, 4, WHITE)
    return t


def shield():
    t = Tile()
    t.rect(3, 1, 12, 9, BLUE)
    for y in range(10, 15):
        t.rect(3 + (y - 9), y, 12 - (y - 9), y, BLUE)
    t.rect(7, 3, 8, 11, WHITE)
    t.rect(5, 5, 10, 6, WHITE)
    return t


def relay():
    t = Tile()
    t.rect(1, 7, 12, 8, GREEN)
    t.line(12, 3, 15, 7, GREEN)
    t.line(12, 12, 15, 8, GREEN)
    t.rect(1, 3, 4, 12, GREY)
    return t


def blocked():
    t = Tile()
    t.disc(8, 8, 7, RED)
    t.disc(8, 8, 5, WHITE)
    t.line(4, 12, 12, 4, RED)
    t.line(4, 11, 11, 4, RED)
    return t


def magnifier():
    t = Tile()
    t.disc(6, 6, 5, DARK)
    t.disc(6, 6, 3, WHITE)
    t.line(10, 10, 15, 15, DARK)
    t.line(10, 11, 14, 15, DARK)
    return t


def diamond(colour):
    t = Tile()
    for y in range(16):
        half = 7 - abs(y - 7)
        t.rect(8 - half, y, 7 + half, y, colour)
    return t


def bolt():
    t = Tile()
    for y, (x0, x1) in enumerate([(9, 12), (8, 11), (7, 10), (6, 9), (5, 12), (8, 11), (7, 10), (6, 9), (5, 8), (4, 7)]):
        t.rect(x0, y + 3, x1, y + 3, YELLOW)
    return t


def wrench():
    t = Tile()
    t.disc(4, 4, 4, GREY)
    t.disc(4, 4, 1, MAGENTA)
    t.line(5, 5, 14, 14, GREY)
    t.line(6, 5, 14, 13, GREY)
    t.line(5, 6, 13, 14, GREY)
    return t


def route():
    t = Tile()
    t.rect(2, 12, 13, 13, BLUE)
    t.rect(2, 2, 3, 13, BLUE)
    t.rect(2, 2, 10, 3, BLUE)
    t.line(10, 0, 13, 2, BLUE)
    t.line(10, 5, 13, 3, BLUE)
    return t


def requeue():
    t = Tile()
    t.disc(8, 8, 6, ORANGE)
    t.disc(8, 8, 4, MAGENTA)
    t.rect(9, 0, 15, 7, MAGENTA)
    t.line(10, 2, 14, 2, ORANGE)
    t.line(14, 2, 14, 6, ORANGE)
    return t


def tray():
    t = Tile()
    t.rect(1, 9, 14, 14, BLUE)
    t.rect(4, 9, 11, 10, WHITE)
    t.rect(7, 1, 8, 7, DARK)
    t.line(4, 4, 7, 7, DARK)
    t.line(11, 4, 8, 7, DARK)
    return t


def server(mark):
    t = Tile()
    t.rect(3, 1, 12, 14, GREY)
    for y in (3, 7, 11):
        t.rect(5, y, 10, y + 1, DARK)
    if mark:
        t.disc(12, 12, 3, YELLOW)
    return t


def certificate():
    t = Tile()
    t.rect(1, 2, 14, 12, WHITE)
    t.frame(1, 2, 14, 12, DARK)
    for y in (5, 7):
        t.rect(3, y, 9, y, GREY)
    t.disc(11, 10, 3, RED)
    t.rect(10, 13, 10, 15, RED)
    t.rect(12, 13, 12, 15, RED)
    return t


def spf():
    t = shield()
    t.rect(3, 1, 12, 9, GREEN)
    for y in range(10, 15):
        t.rect(3 + (y - 9), y, 12 - (y - 9), y, GREEN)
    t.line(5, 8, 7, 10, WHITE)
    t.line(7, 10, 11, 4, WHITE)
    return t


def padlock(closed, colour):
    t = Tile()
    t.rect(3, 7, 12, 14, colour)
    t.rect(7, 9, 8, 11, WHITE)
    t.frame(5, 2, 10, 7, DARK)
    t.rect(6, 3, 9, 6, MAGENTA)
    if not closed:
        t.rect(10, 5, 10, 7, MAGENTA)
    return t


def relay_row(encrypted, trusted):
    """A relay server, ticked green when trusted, with a gold padlock beside it when it must encrypt."""
    left = server(False)
    if trusted:
        left.disc(11, 11, 4, GREEN)
        left.line(9, 11, 10, 13, WHITE)
        left.line(10, 13, 13, 9, WHITE)
    right = padlock(True, YELLOW) if encrypted else Tile()
    silver = (192, 192, 192)
    return [silver if c == MAGENTA else c for y in range(16) for c in left.px[y] + right.px[y]]


def browse_server():
    """A server with a magnifier over its corner: look for a server."""
    t = server(False)
    t.disc(10, 10, 4, DARK)
    t.disc(10, 10, 2, WHITE)
    t.line(13, 13, 15, 15, DARK)
    t.line(13, 14, 14, 15, DARK)
    silver = (192, 192, 192)
    return [silver if c == MAGENTA else c for row in t.px for c in row]


def check_boxes(path, size):
    """A state-image strip for a tree: nothing, an empty box, a ticked box; each `size` pixels square."""
    box = (90, 90, 90)
    tiles = []
    for ticked in (None, False, True):
        px = [[MAGENTA] * size for _ in range(size)]
        if ticked is not None:
            lo, hi = 2, size - 3
            for y in range(lo, hi + 1):
                for x in range(lo, hi + 1):
                    px[y][x] = box if y in (lo, hi) or x in (lo, hi) else WHITE
            if ticked:
                mid = size // 2
                corner = (lo + 5, mid + 2)
                for (x0, y0), (x1, y1) in (((lo + 3, mid), corner), (corner, (hi - 3, mid - 3))):
                    steps = max(abs(x1 - x0), abs(y1 - y0))
                    for i in range(steps + 1):
                        x, y = x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps
                        px[y][x] = px[y + 1][x] = (0, 0, 0)
        tiles.append(px)
    png(path, size * 3, size, [tiles[x // size][y][x % size] for y in range(size) for x in range(size * 3)])


def commands():
    """A console with command lines: the ESMTP commands."""
    t = Tile()
    t.rect(1, 2, 14, 13, DARK)
    for y, x1 in ((4, 9), (7, 12), (10, 7)):
        t.rect(3, y, x1, y, GREEN)
    return t


def strip():
    tiles = [page() for _ in range(36)]
    tiles[5] = server(False)
    tiles[10] = envelope()
    tiles[11] = connections()
    tiles[12] = gear(BLUE)
    tiles[14] = queue()
    tiles[19] = person(BLUE)
    tiles[22] = service()
    tiles[23] = shield()
    tiles[24] = relay()
    tiles[25] = blocked()
    tiles[26] = magnifier()
    tiles[27] = diamond(ORANGE)
    tiles[28] = diamond(RED)
    tiles[29] = bolt()
    tiles[30] = person(GREEN)
    tiles[31] = wrench()
    tiles[32] = route()
    tiles[33] = requeue()
    tiles[34] = tray()
    tiles[35] = server(True)
    width = 16 * len(tiles)
    pixels = [tiles[x // 16].px[y][x % 16] for y in range(16) for x in range(width)]
    png("BITMAP/131", width, 16, pixels)


def icon(path, tile):
    # Icons carry no mask colour: magenta becomes transparent.
    pixels = [(0, 0, 0, 0) if c == MAGENTA else c + (255,) for row in tile.px for c in row]
    png(path, 16, 16, pixels)


def large_icon(path, tile):
    # The link pages' 32x32 icons: the tree image drawn twice as large.
    pixels = [(0, 0, 0, 0) if c == MAGENTA else c + (255,) for y in range(32) for c in (tile.px[y // 2][x // 2] for x in range(32))]
    png(path, 32, 32, pixels)


strip()
for number, encrypted, trusted in ((11, True, True), (13, True, False), (14, False, True), (15, False, False)):
    png("BITMAP/%d" % number, 32, 16, relay_row(encrypted, trusted))
png("BITMAP/232", 16, 16, browse_server())
check_boxes("BITMAP/222", 18)
icon("ICON/1071", padlock(True, YELLOW))
icon("ICON/1072", padlock(False, GREY))
icon("ICON/1068", certificate())
icon("ICON/21071", spf())
# The connection-management link page, then the receive link page.
for number, tile in ((1031, shield()), (1027, relay()), (1028, blocked()), (1034, magnifier()),
                     (1039, diamond(ORANGE)), (1045, diamond(RED)), (1043, bolt()), (1033, person(GREEN)),
                     (1054, envelope()), (1042, connections()), (1047, gear(BLUE))):
    large_icon("ICON/%d" % number, tile)
# The other pages' header icons.
for number, tile in ((1053, wrench()), (1041, commands()), (29130, route()), (29131, server(True)),
                     (29132, requeue()), (29133, queue())):
    large_icon("ICON/%d" % number, tile)
