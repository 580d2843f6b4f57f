#!/usr/bin/env python3
"""Writes OBJ files for the model reader's tests, independently of the program: faces, polylines,
negative indices, shared edges, texture and normal references, groups, materials. For each file it
counts the distinct edges itself (pairs of different vertices, in either direction) and writes one
line "name points edges" per file to expected.txt in the output folder."""
import os
import sys


def write(folder, name, vertices, records, extra_header=""):
    """records: ("f" or "l", [1-based or negative indices as written]) in the file's order."""
    edges = set()
    defined = 0
    lines = [extra_header] if extra_header else []
    vi = 0
    # Vertices first, then the records, unless a record says where it goes.
    for v in vertices:
        lines.append("v %r %r %r" % v)
    defined = len(vertices)
    for kind, refs in records:
        resolved = [r - 1 if r > 0 else defined + r for r in refs]
        lines.append(kind + " " + " ".join(str(r) for r in refs))
        pairs = list(zip(resolved, resolved[1:]))
        if kind == "f":
            pairs.append((resolved[-1], resolved[0]))
        for a, b in pairs:
            if a != b:
                edges.add((min(a, b), max(a, b)))
    with open(os.path.join(folder, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return "%s %d %d" % (name, len(vertices), len(edges))


def main():
    folder = sys.argv[1]
    rows = []
    cube = [(x, y, z) for z in (0.0, 1.0) for y in (0.0, 1.0) for x in (0.0, 1.0)]
    # Corners: index = 1 + x + 2y + 4z.
    quads = [[1, 2, 4, 3], [5, 6, 8, 7], [1, 2, 6, 5], [3, 4, 8, 7], [1, 3, 7, 5], [2, 4, 8, 6]]
    rows.append(write(folder, "cube_quads.obj", cube, [("f", q) for q in quads]))
    # The same cube as twelve triangles: the diagonals add six edges.
    tris = []
    for a, b, c, d in quads:
        tris += [("f", [a, b, c]), ("f", [a, c, d])]
    rows.append(write(folder, "cube_triangles.obj", cube, tris))
    # Negative indices: every face counted back from the last vertex.
    rows.append(write(folder, "cube_negative.obj", cube,
                      [("f", [r - 9 for r in q]) for q in quads]))
    # Polylines over the edges of faces (shared edges, drawn once) and a diagonal of their own.
    rows.append(write(folder, "cube_lines.obj", cube,
                      [("f", quads[0]), ("l", [1, 2, 6, 5, 1]), ("l", [1, 8]), ("l", [8, 1])]))
    # A grid of n x m quads: (n + 1) m + n (m + 1) edges.
    n, m = 7, 5
    grid = [(float(i), float(j), 0.0) for j in range(m + 1) for i in range(n + 1)]
    cells = [("f", [1 + i + j * (n + 1), 2 + i + j * (n + 1), 2 + i + (j + 1) * (n + 1),
                    1 + i + (j + 1) * (n + 1)]) for j in range(m) for i in range(n)]
    rows.append(write(folder, "grid.obj", grid, cells))
    # The same over 200 x 200 cells, every other row counted back from the last vertex: well over
    # a megabyte, which the reader parses on two threads.
    n = m = 200
    grid = [(float(i), float(j), 0.0) for j in range(m + 1) for i in range(n + 1)]
    last = len(grid)
    cells = []
    for j in range(m):
        for i in range(n):
            refs = [1 + i + j * (n + 1), 2 + i + j * (n + 1), 2 + i + (j + 1) * (n + 1),
                    1 + i + (j + 1) * (n + 1)]
            cells.append(("f", [r - last - 1 for r in refs] if j % 2 else refs))
    rows.append(write(folder, "grid_large.obj", grid, cells))
    # Texture and normal references, a group, a material and an object name around a pentagon.
    pent = [(float(k), float(k * k % 5), 0.5) for k in range(5)]
    header = "# written by write_obj_files.py\nmtllib none.mtl\no pentagon\ng rim\nusemtl red\n" \
             "vt 0 0\nvn 0 0 1\ns off"
    rows.append(write(folder, "pentagon_refs.obj", pent,
                      [("f", [1, 2, 3, 4, 5]), ("l", [1, 3]), ("f", [1, 2, 3])], header))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(rows) + "\n")
    # The references with texture and normal parts: rewrite pentagon_refs.obj's face lines.
    path = os.path.join(folder, "pentagon_refs.obj")
    with open(path) as f:
        text = f.read()
    text = text.replace("f 1 2 3 4 5", "f 1/1/1 2/1/1 3//1 4/1 -1/1/1")
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
