#!/usr/bin/env python3
"""Writes the example models beside this script: python3 examples/make_examples.py

  corridor.obj    a corridor of eight door frames, one unit apart, joined by the floor's and the
                  ceiling's edges: walk into it (Up) with a wide lens and barrel distortion, and
                  watch the straight rails bow and the frames shrink towards one vanishing point.
  chessboard.obj  a calibration target lying on the ground: 9 x 7 squares of 0.1 units (8 x 6
                  inner corners, as OpenCV's calibration sample counts them), the dark squares
                  crossed. Its straight rows show the distortion as a calibration would see it.
  house.obj       a house of faces (walls, a pitched roof, gables, a chimney) with a door and
                  windows drawn as polylines; edges shared by two faces are drawn once.

All three stand on z = 0 around x, y = 0..1 like the built-in objects, in world units."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Obj:
    def __init__(self, title):
        self.lines = ["# " + title, "# written by make_examples.py"]
        self.count = 0

    def v(self, x, y, z):
        self.lines.append("v %g %g %g" % (x, y, z))
        self.count += 1
        return self.count

    def f(self, *ids):
        self.lines.append("f " + " ".join(str(i) for i in ids))

    def l(self, *ids):
        self.lines.append("l " + " ".join(str(i) for i in ids))

    def comment(self, text):
        self.lines.append("# " + text)

    def write(self, name):
        with open(os.path.join(HERE, name), "w", newline="\n") as out:
            out.write("\n".join(self.lines) + "\n")


def corridor():
    o = Obj("a corridor of door frames")
    frames = []
    for k in range(8):
        y = 1.0 + k
        o.comment("door frame %d" % (k + 1))
        a = o.v(0, y, 0)
        b = o.v(0, y, 1.6)
        c = o.v(1, y, 1.6)
        d = o.v(1, y, 0)
        o.l(a, b, c, d)
        frames.append((a, b, c, d))
    o.comment("floor and ceiling edges along the corridor")
    for corner in range(4):
        o.l(*[frame[corner] for frame in frames])
    o.comment("the floor's tiles: a cross line half way between the frames")
    for k in range(7):
        y = 1.5 + k
        o.l(o.v(0, y, 0), o.v(1, y, 0))
    o.write("corridor.obj")


def chessboard():
    o = Obj("a chessboard calibration target, 9 x 7 squares of 0.1")
    n, m, s = 9, 7, 0.1
    x0, y0 = 0.05, 0.15
    ids = {}
    for j in range(m + 1):
        for i in range(n + 1):
            ids[i, j] = o.v(x0 + i * s, y0 + j * s, 0)
    o.comment("the outline and the lines between the squares")
    for j in range(m + 1):
        o.l(*[ids[i, j] for i in range(n + 1)])
    for i in range(n + 1):
        o.l(*[ids[i, j] for j in range(m + 1)])
    o.comment("the dark squares, crossed")
    for j in range(m):
        for i in range(n):
            if (i + j) % 2 == 0:
                o.l(ids[i, j], ids[i + 1, j + 1])
                o.l(ids[i + 1, j], ids[i, j + 1])
    o.write("chessboard.obj")


def house():
    o = Obj("a house with a pitched roof, a chimney, a door and windows")
    w, d, h, ridge = 1.0, 0.8, 0.6, 0.95
    y0 = 0.1
    c = [o.v(x, y, z) for z in (0, h) for (x, y) in ((0, y0), (w, y0), (w, y0 + d), (0, y0 + d))]
    r0 = o.v(0, y0 + d / 2, ridge)
    r1 = o.v(w, y0 + d / 2, ridge)
    o.comment("walls")
    o.f(c[0], c[1], c[5], c[4])
    o.f(c[1], c[2], c[6], c[5])
    o.f(c[2], c[3], c[7], c[6])
    o.f(c[3], c[0], c[4], c[7])
    o.comment("gables and roof")
    o.f(c[4], c[7], r0)
    o.f(c[5], r1, c[6])
    o.f(c[4], c[5], r1, r0)
    o.f(c[7], r0, r1, c[6])
    o.comment("chimney on the front roof")
    base = []
    for (x, y) in ((0.7, 0.3), (0.8, 0.3), (0.8, 0.4), (0.7, 0.4)):
        # Where the roof's front plane is at y: z = h + (ridge - h) * (y - y0) / (d / 2).
        base.append(o.v(x, y, h + (ridge - h) * (y - y0) / (d / 2)))
    top = [o.v(x, y, 1.05) for (x, y) in ((0.7, 0.3), (0.8, 0.3), (0.8, 0.4), (0.7, 0.4))]
    for k in range(4):
        o.f(base[k], base[(k + 1) % 4], top[(k + 1) % 4], top[k])
    o.f(*top)
    o.comment("door and windows on the front wall (y = %g)" % y0)
    door = [o.v(x, y0, z) for (x, z) in ((0.42, 0), (0.42, 0.4), (0.58, 0.4), (0.58, 0))]
    o.l(*door)
    for x in (0.12, 0.72):
        win = [o.v(x + dx, y0, z) for (dx, z) in ((0, 0.25), (0.16, 0.25), (0.16, 0.45), (0, 0.45))]
        o.l(win[0], win[1], win[2], win[3], win[0])
        o.l(o.v(x + 0.08, y0, 0.25), o.v(x + 0.08, y0, 0.45))
    o.write("house.obj")


if __name__ == "__main__":
    corridor()
    chessboard()
    house()
