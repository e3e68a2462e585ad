#!/usr/bin/env python3
"""Writes the seed corpus of every target under fuzz/corpus/<target>/.

The seeds are a handful of small, valid-looking cases in each target's input
layout (see the decoding at the top of each fuzzer), so that the fuzzer
starts from the structured shapes instead of discovering them byte by byte.
Run it again only when a target's decoding changes.
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def f32(*v):
    return b"".join(struct.pack("<f", x) for x in v)


def f64(*v):
    return b"".join(struct.pack("<d", x) for x in v)


def i32(*v):
    return b"".join(struct.pack("<i", x) for x in v)


def u32(*v):
    return b"".join(struct.pack("<I", x) for x in v)


def i64(*v):
    return b"".join(struct.pack("<q", x) for x in v)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def advanced_setting():
    write("advanced_setting", "version", b"\x01;" + b"3;brush=soft;alpha=0.5")
    write("advanced_setting", "zero_version", b"\x02;," + b"0;;;")
    write("advanced_setting", "minus_one", b"\x01;" + b"-1;x")
    write("advanced_setting", "invalid_utf8", b"\x03;\xff\xc3" + b"\xc3\x28;\xe2\x82;\xf0\x9f\x98")
    write("advanced_setting", "empty", b"\x00")


def matrix():
    ident3 = f32(1, 0, 0, 0, 1, 0, 0, 0, 1)
    ident4 = f32(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    rect = f32(0, 0, 100, 50) + i32(0, 0, 100, 50) + f32(10, 20, 30)
    write("matrix", "identity", ident3 + ident3 + ident4 + ident4 + rect)
    scale = f32(2, 0, 0, 0, 3, 0, 5, 7, 1)
    write("matrix", "scale_translate", scale + ident3 + f32(*([2] * 16)) + ident4 + rect)
    write("matrix", "singular", f32(*([0] * 9)) + scale + f32(*([0] * 16)) + ident4 + rect)
    projective = f32(1, 0, 0.001, 0, 1, 0.002, 0, 0, 0)
    write("matrix", "projective_nan", projective + f32(math.nan, *([1] * 8)) + ident4 + f32(math.inf, *([0] * 15))
          + f32(-1e30, 1e30, math.inf, -math.inf) + i32(-2**31, 2**31 - 1, 0, 1) + f32(0, 0, 0))


def motion_event():
    def event(down, action, pointers, history, props=()):
        out = i64(down) + bytes([action]) + bytes([pointers])
        for pid, t, x, y in props:
            out += i32(pid) + bytes([2]) + i64(t) + f32(0.0, 0.5, 0.0) + f64(x, y)
        out += i32(0, 0x4002, 0)
        out += history
        return out + b"\x00\x00" + b"\x00"

    def samples(items):
        out = bytes([len(items)])
        for t, x, y in items:
            out += i64(t) + f64(x, y) + f32(0.5, 0, 0) + i64(0)
        return out

    down = event(1000, 0, 1, samples([]), [(0, 1000, 10.0, 10.0)])
    move = event(1000, 2, 1, samples([(1010, 12.0, 11.0), (1020, 14.0, 12.0), (1030, 16.0, 13.0)]),
                 [(0, 1040, 18.0, 14.0)])
    up = event(1000, 1, 1, samples([]), [(0, 1050, 20.0, 15.0)])
    write("motion_event", "stroke", down + move + move + up)
    write("motion_event", "filtered_stroke", down[:-1] + b"\x03" + move[:-1] + b"\x07" + up)
    back = event(1000, 2, 1, samples([(900, 1.0, 1.0), (800, math.nan, math.inf)]), [(0, -2**63, 1e300, -1e300)])
    write("motion_event", "backwards_nan", down + back + up)
    # Long history: the derived form (flag 0x80), 200 samples 5 ns apart.
    long_history = (i64(1000) + bytes([2]) + bytes([1]) + i32(0) + bytes([2]) + i64(2000) + f32(0, 0.5, 0)
                    + f64(1.0, 2.0) + i32(0, 0, 0) + b"\x80" + u32(200) + i64(1001) + i32(5)
                    + f64(0.0) + f32(0.5) + f64(0.0) + f32(0.25) + f32(0.7) + b"\x00\x00\x10")
    write("motion_event", "long_history", down + long_history + up)
    write("motion_event", "unknown_actions", event(5, 0xff, 0x81, samples([])) + i32(7)
          + event(5, 201, 0, samples([(1, 0, 0)])))


def stroke_rect():
    def case(flags, points, pressures, times, size, rect_size, text=b""):
        out = bytes([flags]) + u32(len(points), len(pressures), len(times)) + f32(size, rect_size)
        out += bytes([len(text)]) + text
        for x, y in points:
            out += f32(x, y)
        out += f32(*pressures) + i32(*times)
        return out

    pts = [(10, 10), (20, 30), (5, 40)]
    write("stroke_rect", "matching", case(0, pts, [0.5, 0.6, 0.7], [1, 2, 3], 4, 4))
    write("stroke_rect", "short_arrays", case(8, pts, [0.5], [], 4, 2, b"3;"))
    write("stroke_rect", "null_arrays", case(6, pts, [], [], 1, 1))
    write("stroke_rect", "no_points", case(1, [], [1.0], [5], 1, 1))
    write("stroke_rect", "nan_inf", case(16, [(math.nan, 1), (math.inf, -math.inf), (1e38, -1e38)],
                                         [math.nan, 1, 2, 3, 4], [2**31 - 1], math.nan, math.inf))


def straight_stroke():
    def case(flags, size, color, sx, sy, ex, ey, w, h, a=(0, 0, 1, 1)):
        return bytes([flags]) + f32(size) + i32(color) + f32(sx, sy, ex, ey, w, h) + f32(*a)

    write("straight_stroke", "horizontal", case(1, 4, -1, 0, 0, 100, 5, 1080, 1920))
    write("straight_stroke", "free", case(0, 4, 0x80ff2040 - 2**32, 10, 10, 300, 400, 1080, 1920))
    write("straight_stroke", "tiny_note", case(1, 1, 0, 0, 0, 1e30, 1, 1e-30, 1e-30))
    write("straight_stroke", "nan_inf", case(1, math.nan, 0, math.nan, 0, math.inf, -math.inf, 0, -5,
                                             (math.nan, 0, 0, 0)))
    write("straight_stroke", "no_pen", case(3, 4, 0, 0, 0, 10, 0, 100, 100))
    write("straight_stroke", "no_record", case(5, 4, 0, 0, 0, 0, 10, 100, 100))


def canvas_pool():
    def get(name_pick, w, h, index, flag, op=0):
        return bytes([op, name_pick]) + u32(w + 2, h + 2) + bytes([index + 1, flag])

    def create(name_pick, w, h, index, flag):
        return get(name_pick, w, h, index, flag, op=2)

    def release(name_pick):
        return bytes([3, name_pick])

    write("canvas_pool", "get_release", get(0, 8, 8, 0, 0) + get(0, 8, 8, 1, 0) + release(0))
    write("canvas_pool", "shared_sizes", get(0, 4, 4, 0, 0) + get(1, 4, 4, 0, 1) + get(3, 4, 4, 0, 0)
          + get(0, 6, 6, 0, 0) + release(1))
    write("canvas_pool", "create_filed_key", get(0, 5, 5, 0, 0) + create(2, 5, 5, 0, 1) + create(2, 5, 5, 0, 1))
    write("canvas_pool", "context_loss", get(0, 3, 3, 0, 0) + bytes([4, 0]) + get(0, 3, 3, 0, 0) + get(1, 0, -2, -1, 0))
    write("canvas_pool", "odd_names", bytes([0, 250, 3]) + b"\xff\x00a" + u32(6, 6) + b"\x02\x00"
          + bytes([0x83, 0]) + bytes([2, 4]) + u32(0, 0) + bytes([245]) + i32(-7) + b"\x01")


if __name__ == "__main__":
    advanced_setting()
    matrix()
    motion_event()
    stroke_rect()
    straight_stroke()
    canvas_pool()
