#!/usr/bin/env python3
"""Writes main.swf, the start-up animation: bamboo slips settle, a gold ring spreads,
a vermilion seal is pressed. Uncompressed SWF 8, 1280 x 720, 24 frames a second.
    make_swf.py OUT.swf
"""
import math
import struct
import sys

TWIP = 20
W, H = 1280, 720
FPS = 24
FRAMES = 120


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def ub(self, value, nbits):
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.n = 0

    def sb(self, value, nbits):
        self.ub(value & ((1 << nbits) - 1), nbits)

    def align(self):
        if self.n:
            self.ub(0, 8 - self.n)
        return bytes(self.out)


def sbits(*values):
    """Bits needed to hold every value as a signed number."""
    n = 1
    for v in values:
        need = (abs(v) if v >= 0 else abs(v) - 1).bit_length() + 1
        n = max(n, need)
    return n


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = sbits(xmin, xmax, ymin, ymax)
    b.ub(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.sb(v, n)
    return b.align()


def tag(code, body):
    if len(body) < 63:
        return struct.pack('<H', (code << 6) | len(body)) + body
    return struct.pack('<HI', (code << 6) | 0x3F, len(body)) + body


def rgba(c):
    return bytes(c)


def matrix(sx=1.0, sy=1.0, r0=0.0, r1=0.0, tx=0, ty=0):
    b = Bits()
    if sx != 1.0 or sy != 1.0:
        fx, fy = int(sx * 65536), int(sy * 65536)
        n = sbits(fx, fy)
        b.ub(1, 1)
        b.ub(n, 5)
        b.sb(fx, n)
        b.sb(fy, n)
    else:
        b.ub(0, 1)
    if r0 or r1:
        f0, f1 = int(r0 * 65536), int(r1 * 65536)
        n = sbits(f0, f1)
        b.ub(1, 1)
        b.ub(n, 5)
        b.sb(f0, n)
        b.sb(f1, n)
    else:
        b.ub(0, 1)
    n = sbits(tx, ty)
    b.ub(n, 5)
    b.sb(tx, n)
    b.sb(ty, n)
    return b.align()


def cxform_alpha(alpha):
    """Multiplies alpha by alpha (0..1); colours unchanged."""
    b = Bits()
    a = int(max(0.0, min(1.0, alpha)) * 256)
    n = sbits(256, a)
    b.ub(0, 1)  # no add terms
    b.ub(1, 1)  # mult terms
    b.ub(n, 4)
    for v in (256, 256, 256, a):
        b.sb(v, n)
    return b.align()


class Shape:
    """DefineShape3 with one fill style (solid or radial gradient) and outlines."""

    def __init__(self, shape_id, fill, bounds):
        self.id = shape_id
        self.fill = fill
        self.bounds = bounds
        self.paths = []

    def polygon(self, points):
        self.paths.append(('poly', points))

    def circle(self, cx, cy, r):
        self.paths.append(('circle', (cx, cy, r)))

    def body(self):
        out = struct.pack('<H', self.id) + rect(*self.bounds)
        out += b'\x01' + self.fill  # one fill style
        out += b'\x00'              # no line styles
        b = Bits()
        b.ub(1, 4)  # fill bits
        b.ub(0, 4)  # line bits
        pos = [0, 0]

        def move(x, y, first):
            b.ub(0, 1)
            b.ub(0, 1)  # new styles
            b.ub(0, 1)  # line style
            b.ub(1 if first else 0, 1)  # fill style 1
            b.ub(0, 1)  # fill style 0
            b.ub(1, 1)  # move to
            n = sbits(x, y)
            b.ub(n, 5)
            b.sb(x, n)
            b.sb(y, n)
            if first:
                b.ub(1, 1)
            pos[0], pos[1] = x, y

        def line(x, y):
            dx, dy = x - pos[0], y - pos[1]
            n = max(2, sbits(dx, dy))
            b.ub(1, 1)
            b.ub(1, 1)
            b.ub(n - 2, 4)
            b.ub(1, 1)  # general line
            b.sb(dx, n)
            b.sb(dy, n)
            pos[0], pos[1] = x, y

        def curve(cx, cy, ax, ay):
            d = (cx - pos[0], cy - pos[1], ax - cx, ay - cy)
            n = max(2, sbits(*d))
            b.ub(1, 1)
            b.ub(0, 1)
            b.ub(n - 2, 4)
            for v in d:
                b.sb(v, n)
            pos[0], pos[1] = ax, ay

        first = True
        for kind, data in self.paths:
            if kind == 'poly':
                pts = [(int(x * TWIP), int(y * TWIP)) for x, y in data]
                move(*pts[0], first)
                for p in pts[1:] + pts[:1]:
                    line(*p)
            else:
                cx, cy, r = (v * TWIP for v in data)
                k = 8
                start = (int(cx + r), int(cy))
                move(*start, first)
                for i in range(1, k + 1):
                    a0, a1 = 2 * math.pi * (i - 1) / k, 2 * math.pi * i / k
                    am = (a0 + a1) / 2
                    rc = r / math.cos(math.pi / k)
                    curve(int(cx + rc * math.cos(am)), int(cy + rc * math.sin(am)),
                          int(cx + r * math.cos(a1)), int(cy + r * math.sin(a1)))
            first = False
        b.ub(0, 1)
        b.ub(0, 5)  # end of shape
        return out + b.align()


def solid(c):
    return b'\x00' + rgba(c)


def radial(stops, radius):
    # The gradient square spans -16384..16384 twips; scale it to the radius.
    s = radius * TWIP / 16384.0
    out = b'\x12' + matrix(s, s)
    out += bytes([len(stops)])
    for ratio, c in stops:
        out += bytes([ratio]) + rgba(c)
    return out


def place(depth, char_id=None, mtx=None, alpha=None, move=False):
    flags = 0
    body = b''
    if move:
        flags |= 0x01
    if char_id is not None:
        flags |= 0x02
    if mtx is not None:
        flags |= 0x04
    if alpha is not None:
        flags |= 0x08
    body += struct.pack('<BH', flags, depth)
    if char_id is not None:
        body += struct.pack('<H', char_id)
    if mtx is not None:
        body += mtx
    if alpha is not None:
        body += cxform_alpha(alpha)
    return tag(26, body)


def ease(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def main(path):
    shapes = []
    # 1: warm glow behind everything.
    glow = Shape(1, radial([(0, (0xf4, 0xc9, 0x6b, 0x70)), (255, (0x14, 0x1a, 0x2e, 0x00))], 520),
                 (-520 * TWIP, 520 * TWIP, -520 * TWIP, 520 * TWIP))
    glow.circle(0, 0, 520)
    shapes.append(glow)
    # 2: a bamboo slip, origin at its top centre.
    slip = Shape(2, solid((0xd8, 0xbf, 0x86, 0xff)), (-22 * TWIP, 22 * TWIP, 0, 420 * TWIP))
    slip.polygon([(-20, 0), (20, 0), (20, 420), (-20, 420)])
    shapes.append(slip)
    # 3: the dark lines written on a slip.
    ink = Shape(3, solid((0x3a, 0x2a, 0x18, 0xff)), (-8 * TWIP, 8 * TWIP, 0, 400 * TWIP))
    for i in range(9):
        y = 30 + i * 42
        ink.polygon([(-7, y), (7, y), (7, y + 22), (-7, y + 22)])
    shapes.append(ink)
    # 4: a gold ring.
    ring = Shape(4, solid((0xe2, 0xb0, 0x4a, 0xff)), (-200 * TWIP, 200 * TWIP, -200 * TWIP, 200 * TWIP))
    ring.circle(0, 0, 200)
    ring.circle(0, 0, 192)
    shapes.append(ring)
    # 5: the vermilion seal with its white frame, centred on its origin.
    seal = Shape(5, solid((0xc0, 0x39, 0x2b, 0xff)), (-90 * TWIP, 90 * TWIP, -90 * TWIP, 90 * TWIP))
    seal.polygon([(-90, -90), (90, -90), (90, 90), (-90, 90)])
    shapes.append(seal)
    frame = Shape(6, solid((0xfb, 0xef, 0xe6, 0xff)), (-70 * TWIP, 70 * TWIP, -70 * TWIP, 70 * TWIP))
    frame.polygon([(-70, -70), (70, -70), (70, 70), (-70, 70)])
    frame.polygon([(-60, -60), (60, -60), (60, 60), (-60, 60)])
    # "冊", a bound book, in the seal's square strokes.
    for x in (-40, -14, 14, 40):
        frame.polygon([(x - 5, -48), (x + 5, -48), (x + 5, 50), (x - 5, 50)])
    frame.polygon([(-50, -4), (50, -4), (50, 6), (-50, 6)])
    shapes.append(frame)

    tags = tag(9, bytes([0x14, 0x1a, 0x2e]))
    for s in shapes:
        tags += tag(32, s.body())

    slips = 7
    cx, cy = W // 2, H // 2
    for f in range(FRAMES):
        first = f == 0
        pulse = 1.0 + 0.06 * math.sin(f / FPS * 2 * math.pi / 2.5)
        tags += place(1, 1 if first else None, matrix(pulse, pulse, tx=cx * TWIP, ty=cy * TWIP),
                      None, move=not first)
        for i in range(slips):
            t = ease((f - i * 4) / 30.0)
            x = cx - (slips - 1) * 34 + i * 68
            y = int((cy - 210 - (1 - t) * 260) * TWIP)
            tags += place(10 + 2 * i, 2 if first else None, matrix(tx=x * TWIP, ty=y), t, move=not first)
            tags += place(11 + 2 * i, 3 if first else None, matrix(tx=x * TWIP, ty=y + 10 * TWIP), t * 0.85,
                          move=not first)
        rt = ((f - 20) % 60) / 60.0 if f >= 20 else 0.0
        scale = 0.3 + 1.9 * rt
        tags += place(40, 4 if first else None, matrix(scale, scale, tx=cx * TWIP, ty=cy * TWIP),
                      (1 - rt) * (1.0 if f >= 20 else 0.0), move=not first)
        st = ease((f - 45) / 14.0)
        bounce = 1.0 + 0.35 * (1 - st)
        sx, sy = cx + 360, cy + 190
        tags += place(50, 5 if first else None, matrix(bounce, bounce, tx=sx * TWIP, ty=sy * TWIP), st,
                      move=not first)
        tags += place(51, 6 if first else None, matrix(bounce, bounce, tx=sx * TWIP, ty=sy * TWIP), st,
                      move=not first)
        tags += tag(1, b'')
    tags += tag(0, b'')

    header_rest = rect(0, W * TWIP, 0, H * TWIP) + struct.pack('<HH', FPS << 8, FRAMES)
    length = 8 + len(header_rest) + len(tags)
    data = b'FWS' + bytes([8]) + struct.pack('<I', length) + header_rest + tags
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
