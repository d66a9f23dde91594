#!/usr/bin/env python3
"""Writes engine/ShapeTables.cpp, the five distortion curves of 256 single-precision points.

Run it from anywhere: python3 engine/generate_shape_tables.py. The build never runs it; the .cpp beside it is its
output and is committed.

How the entries come about:

* The anchor rows below are the curves' defining points and are stored exactly as written (each decimal names one
  float).
* Curve 0 is 1.5x - 0.5x^3 with x = i/255, rounded to the nearest float, except for the anchor rows (several sit one
  or two float steps from that float) and the entries that the lookup checkpoints pin down (see below).
* Curves 1 to 4 are a monotone cubic (PCHIP, Fritsch-Carlson slopes) through the anchor rows, rounded to the nearest
  float. Two extra knots keep the course where it must be: for every curve one at the lookup position of magnitude 0.1
  (solved so that the interpolated entries 25 and 26 reproduce that checkpoint), and for curve 3 entry 253 equal to
  entry 254, so the curve settles onto its last value instead of stepping up to it.
* Curve 4's last steps to 1 are a staircase of single float steps: everything before entry 239 stays below 1, entry
  239 is the first 1, and entries 218, 225 and 232 sit one float step below their predecessors.
* Lookup checkpoints (magnitude -> result printed with 9 significant digits) depend on single entries at float
  resolution: curve 0 entries 127 (magnitude 0.5), 63/64/65 (the tie at 0.25 and the segment it is not taken from),
  190/191 (the tie at 0.75), and entries 25/26 of every curve (magnitude 0.1). For each of these, all floats within a
  few steps of the smooth course are searched and the combination closest to the course that reproduces the
  checkpoint (and keeps the curve's ordering) is stored.

Every property the tests check is asserted here before the file is written.
"""

import os
import struct
import sys

POINTS = 256
CURVES = 5
SEARCH_STEPS = 8  # floats tried on each side of the smooth course for a pinned entry

ANCHOR_ENTRIES = [0, 1, 2, 4, 8, 12, 16, 24, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 254, 255]

ANCHORS = [
    "0 0.00588232325 0.0117644649 0.0235274844 0.0470433906 0.0705361292 0.0939941406 0.140759617 0.187247217 "
    "0.279018104 0.368565857 0.455149233 0.538027346 0.616458893 0.689703047 0.757018566 0.817664444 0.870899618 "
    "0.915982962 0.952173412 0.978729963 0.994911432 0.999976933 1",
    "0 0.0155010456 0.0308208205 0.0609222353 0.119011968 0.174358562 0.227049977 0.324811757 0.412972093 "
    "0.563072443 0.68228972 0.775194883 0.845991611 0.898515999 0.936236501 0.962254107 0.979302227 0.989746988 "
    "0.995586634 0.998452127 0.999606848 0.999946654 0.999999821 1",
    "0 0.0231610499 0.0458724424 0.0899742022 0.173084795 0.24975723 0.320396781 0.445102036 0.550065696 "
    "0.710840702 0.820355475 0.892620862 0.938560247 0.966500878 0.982622981 0.991363764 0.995780468 0.997868896 "
    "0.998838305 0.999344468 0.999678195 0.999911308 0.999999523 1",
    "0 0.0652577206 0.126467645 0.236285061 0.40611437 0.517095208 0.582935512 0.634373128 0.64427191 0.664457202 "
    "0.698046446 0.720888138 0.729987323 0.73399353 0.742442369 0.763055682 0.801328778 0.857152462 0.919363856 "
    "0.968645692 0.993401289 0.99964118 0.99999994 1",
    "0 0.129355028 0.242196009 0.426318109 0.671760201 0.811914444 0.891320407 0.961049438 0.983067155 0.993718505 "
    "0.996887922 0.998584509 0.999424815 0.999782681 0.999918938 0.999967933 0.999985814 0.999993086 0.999996543 "
    "0.99999851 0.999999642 0.99999994 1 1",
]

# Lookup checkpoints: magnitude -> the result of each curve, printed with 9 significant digits.
CHECK_TENTH = ["0.148917068", "0.340896411", "0.464783121", "0.637427055", "0.966841947"]
CHECK_CURVE0 = {0.5: "0.685291171", 0.25: "0.365812883", 0.75: "0.912118345", 1.0: "0.999976933"}
# Curve 0: taken on the segment from entry 63 to 64, position 63.5 would give this value.
CURVE0_MIDPOINT_63 = "0.365807056"
CURVE4_DIPS = (218, 225, 232)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def float_steps(x, n):
    """The float n steps above (n < 0: below) the non-negative float x."""
    return struct.unpack("<f", struct.pack("<I", float_bits(x) + n))[0]


def ulps_between(a, b):
    return float_bits(b) - float_bits(a)


def nine(x):
    return "%.9g" % x


def segment_value(table, pos, i):
    # The lookup's interpolation, with its separate double roundings (Python evaluates it exactly like the engine).
    lo = table[i]
    hi = table[i + 1]
    return (pos - float(i)) * (hi - lo) + lo


def lookup(table, magnitude):
    if magnitude > 1.0:
        return 1.0
    pos = f32(magnitude * 254.0)
    i = int(pos)
    f = pos - float(i)
    if f > 0.5 or (f == 0.5 and i % 2 == 1):
        i += 1
    return segment_value(table, pos, i)


def pchip_slopes(xs, ys):
    n = len(xs)
    h = [xs[k + 1] - xs[k] for k in range(n - 1)]
    d = [(ys[k + 1] - ys[k]) / h[k] for k in range(n - 1)]
    m = [0.0] * n
    for k in range(1, n - 1):
        if d[k - 1] * d[k] <= 0.0:
            m[k] = 0.0
        else:
            w1 = 2.0 * h[k] + h[k - 1]
            w2 = h[k] + 2.0 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])

    def end_slope(h0, h1, d0, d1):
        s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if s * d0 <= 0.0:
            return 0.0
        if d0 * d1 <= 0.0 and abs(s) > 3.0 * abs(d0):
            return 3.0 * d0
        return s

    m[0] = end_slope(h[0], h[1], d[0], d[1])
    m[-1] = end_slope(h[-1], h[-2], d[-1], d[-2])
    return m


def pchip(xs, ys, at):
    m = pchip_slopes(xs, ys)
    out = []
    k = 0
    for t in at:
        while k < len(xs) - 2 and t > xs[k + 1]:
            k += 1
        h = xs[k + 1] - xs[k]
        s = (t - xs[k]) / h
        h00 = 2 * s ** 3 - 3 * s ** 2 + 1
        h10 = s ** 3 - 2 * s ** 2 + s
        h01 = -2 * s ** 3 + 3 * s ** 2
        h11 = s ** 3 - s ** 2
        out.append(h00 * ys[k] + h10 * h * m[k] + h01 * ys[k + 1] + h11 * h * m[k + 1])
    return out


def anchors(curve):
    values = [f32(float(v)) for v in ANCHORS[curve].split()]
    for text, value in zip(ANCHORS[curve].split(), values):
        assert nine(value) == text or float(text) == value, (curve, text)
    return dict(zip(ANCHOR_ENTRIES, values))


def search(table, entries, smooth, accept, ordered):
    """Sets table[entries] to the floats nearest to `smooth` that make accept(table) hold."""
    best = None
    centre = [f32(s) for s in smooth]

    def combos(k):
        if k == len(entries):
            yield []
            return
        for n in range(-SEARCH_STEPS, SEARCH_STEPS + 1):
            for rest in combos(k + 1):
                yield [n] + rest

    for offsets in combos(0):
        trial = list(table)
        for e, c, n in zip(entries, centre, offsets):
            trial[e] = float_steps(c, n)
        if not ordered(trial) or not accept(trial):
            continue
        cost = (sum(abs(n) for n in offsets), max(abs(n) for n in offsets), offsets)
        if best is None or cost < best[0]:
            best = (cost, trial)
    assert best is not None, ("no float combination reproduces the checkpoint", entries)
    for e in entries:
        table[e] = best[1][e]
    return best[0][2]


def strictly_increasing(table):
    return all(table[i] < table[i + 1] for i in range(POINTS - 1))


def non_decreasing(table):
    return all(table[i] <= table[i + 1] for i in range(POINTS - 1))


def curve4_ordered(table):
    # Strictly rising while the float grid allows, then the staircase checked in check_curve4.
    return all(table[i] < table[i + 1] for i in range(0, 200))


def tenth_position():
    pos = f32(0.1 * 254.0)
    return pos, int(pos), pos - int(pos)


def build_curve0(notes):
    rule = [1.5 * (i / 255.0) - 0.5 * (i / 255.0) ** 3 for i in range(POINTS)]
    table = [f32(v) for v in rule]
    for i, v in anchors(0).items():
        table[i] = v

    # Magnitude 0.5 reads entry 127 exactly, so the checkpoint is the entry.
    table[127] = f32(float(CHECK_CURVE0[0.5]))
    notes.append(("0", [127], [ulps_between(f32(rule[127]), table[127])]))

    notes.append(("0", [63], search(table, [63], [rule[63]],
                                    lambda t: nine(segment_value(t, 63.5, 63)) == CURVE0_MIDPOINT_63,
                                    strictly_increasing)))
    notes.append(("0", [65], search(table, [65], [rule[65]],
                                    lambda t: nine(lookup(t, 0.25)) == CHECK_CURVE0[0.25], strictly_increasing)))
    notes.append(("0", [190, 191], search(table, [190, 191], [rule[190], rule[191]],
                                          lambda t: nine(lookup(t, 0.75)) == CHECK_CURVE0[0.75],
                                          strictly_increasing)))
    notes.append(("0", [25, 26], search(table, [25, 26], [rule[25], rule[26]],
                                        lambda t: nine(lookup(t, 0.1)) == CHECK_TENTH[0], strictly_increasing)))

    for i in range(POINTS):
        assert abs(table[i] - rule[i]) <= 1.2e-7, ("curve 0 leaves its rule", i)
    return table


def smooth_course(curve):
    """PCHIP through the anchors plus the knot at the 0.1 position that reproduces that checkpoint."""
    given = anchors(curve)
    xs = list(ANCHOR_ENTRIES)
    ys = [given[i] for i in xs]
    if curve == 3:
        # Entries 253 and 254 are equal: the curve is settled before the last step to 1.
        xs.insert(-2, 253)
        ys.insert(-2, given[254])

    pos, i, frac = tenth_position()
    target = float(CHECK_TENTH[curve])
    k = xs.index(32)

    def course(v):
        return pchip(xs[:k] + [pos] + xs[k:], ys[:k] + [v] + ys[k:], range(POINTS))

    def miss(v):
        c = course(v)
        return (1.0 - frac) * c[i] + frac * c[i + 1] - target

    lo, hi = given[24], given[32]
    assert miss(lo) < 0.0 < miss(hi)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if miss(mid) < 0.0:
            lo = mid
        else:
            hi = mid
    return course(0.5 * (lo + hi))


def build_smooth_curve(curve, notes):
    smooth = smooth_course(curve)
    table = [f32(v) for v in smooth]
    for i, v in anchors(curve).items():
        table[i] = v

    if curve == 3:
        table[253] = table[254]
    if curve == 4:
        below_one = float_steps(1.0, -1)
        for i in range(200, 239):
            table[i] = min(table[i], below_one)
        for i in CURVE4_DIPS:
            table[i] = float_steps(table[i - 1], -1)
        table[239] = 1.0

    ordered = {1: strictly_increasing, 2: strictly_increasing, 3: non_decreasing, 4: curve4_ordered}[curve]
    notes.append((str(curve), [25, 26], search(table, [25, 26], [smooth[25], smooth[26]],
                                               lambda t: nine(lookup(t, 0.1)) == CHECK_TENTH[curve], ordered)))
    return table


def first_within(table, distance):
    i = POINTS
    while i > 0 and 1.0 - table[i - 1] <= distance:
        i -= 1
    return i


def check(tables):
    for curve, table in enumerate(tables):
        assert table[0] == 0.0 and table[255] == 1.0
        for i, v in anchors(curve).items():
            assert table[i] == v, (curve, i)
        assert nine(lookup(table, 0.1)) == CHECK_TENTH[curve]
        assert lookup(table, 0.0) == 0.0 and lookup(table, 1.0) == table[254] and lookup(table, 0.5) == table[127]

    c0, c1, c2, c3, c4 = tables
    for m, text in CHECK_CURVE0.items():
        assert nine(lookup(c0, m)) == text, m
    assert nine(segment_value(c0, 63.5, 63)) == CURVE0_MIDPOINT_63
    for t in (c0, c1, c2):
        assert strictly_increasing(t)
    assert first_within(c0, 0.01) == 234
    assert (first_within(c1, 0.01), first_within(c1, 0.001)) == (177, 214)
    assert (first_within(c2, 0.01), first_within(c2, 0.001)) == (141, 197)

    assert non_decreasing(c3) and c3[253] == c3[254]
    assert round(c3[24], 3) == 0.634 and round(c3[136], 3) == 0.751
    steps = [c3[i + 1] - c3[i] for i in range(24, 221)]
    assert 96 <= 24 + steps.index(min(steps)) <= 112
    assert first_within(c3, 0.01) == 221

    assert curve4_ordered(c4)
    assert round(c4[16], 3) == 0.891
    assert (first_within(c4, 0.01), first_within(c4, 0.001), first_within(c4, 1e-5)) == (40, 87, 168)
    assert all(v < 1.0 for v in c4[:239]) and c4[239] == 1.0
    assert all(v in (1.0, float_steps(1.0, -1)) for v in c4[239:])
    for i in range(200, 239):
        step = ulps_between(c4[i], c4[i + 1])
        assert (step == -1) if i + 1 in CURVE4_DIPS else (0 <= step <= 4), (i, step)


def write(tables, notes, path):
    lines = [
        "// Generated by generate_shape_tables.py (beside this file); change the generator, not this file.",
        "// Entries tuned to float resolution for the lookup checkpoints (curve: entries, float steps from the course):",
    ]
    for curve, entries, offsets in notes:
        lines.append("//   curve %s: %s" % (curve, ", ".join("%d (%+d)" % (e, n) for e, n in zip(entries, offsets))))
    lines += [
        "",
        "#include \"ShapeTables.h\"",
        "",
        "namespace brackwen",
        "{",
        "",
        "static_assert (sizeof (shapeTables) == sizeof (float) * shapeCurveCount * shapeTableSize,",
        "               \"the curves must be one contiguous block\");",
        "",
        "// clang-format off",
        "const std::array<ShapeTable, shapeCurveCount> shapeTables { {",
    ]
    for curve, table in enumerate(tables):
        lines.append("    { {  // curve %d" % curve)
        for row in range(0, POINTS, 8):
            cells = []
            for v in table[row:row + 8]:
                text = nine(v)
                assert f32(float(text)) == v
                cells.append(text + ("f" if ("." in text or "e" in text) else ".0f"))
            lines.append("        " + ", ".join(cells) + ",")
        lines.append("    } },")
    lines += ["} };", "// clang-format on", "", "} // namespace brackwen", ""]
    with open(path, "w") as out:
        out.write("\n".join(lines))


def main():
    notes = []
    tables = [build_curve0(notes)] + [build_smooth_curve(c, notes) for c in range(1, CURVES)]
    check(tables)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ShapeTables.cpp")
    write(tables, notes, path)
    for curve, entries, offsets in notes:
        print("curve %s entries %s: %s float steps from the course" % (curve, entries, offsets))
    print("wrote", path)


if __name__ == "__main__":
    sys.exit(main())
