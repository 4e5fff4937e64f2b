#!/usr/bin/env python3
"""Writes the seed inputs of the packed_object, unpack, il_reader and reconstruct_reader
fuzz targets."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


class Cdr:
    """Little-endian CDR writer, aligned from the first byte, pads zero."""

    def __init__(self):
        self.b = bytearray()

    def align(self, n):
        while len(self.b) % n:
            self.b.append(0)

    def u32(self, v):
        self.align(4)
        self.b += struct.pack('<I', v)
        return self

    def i32(self, v):
        self.align(4)
        self.b += struct.pack('<i', v)
        return self

    def f32(self, v):
        self.align(4)
        self.b += struct.pack('<f', v)
        return self

    def f64(self, v):
        self.align(8)
        self.b += struct.pack('<d', v)
        return self

    def octet(self, v):
        self.b.append(v)
        return self

    def raw(self, data):
        self.b += data
        return self

    def string(self, s):
        data = s.encode()
        self.i32(len(data))
        self.b += data
        return self


def file_form(class_names, filename, path, payload, plain_size, compressed, strings):
    c = Cdr()
    for name in class_names:
        c.string(name)
    c.u32(25).string(filename).string(path).u32(0)
    c.u32(len(payload) if compressed else 0).u32(plain_size).raw(payload)
    c.u32(len(strings))
    for s in strings:
        c.string(s)
    return bytes(c.b)


def axle_payload():
    c = Cdr().i32(1273671930).i32(123456)
    for v in (1.0, 2.0, -1.0, 0.5, 100.0, 0.0):
        c.f32(v)
    return bytes(c.b)


def every_field_payload():
    c = Cdr().i32(1273671930).i32(5000)
    c.string('abc').octet(1)
    c.u32(2).f32(1.0).f32(2.5)             # samples
    c.u32(1).u32(7)                        # numbers
    c.u32(2).u32(1).u32(9)                 # ids
    c.u32(1).string('a').octet(1).f32(1.5)  # status
    c.u32(1).u32(1).string('x')            # lines
    c.u32(1).u32(10).u32(20)               # times
    c.u32(0)                               # nested
    c.f64(0.25)
    return bytes(c.b)


def write(target, name, data):
    d = os.path.join(here, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


axle = axle_payload()
write('packed_object', 'axle_plain', file_form(['axle'], 'x.axle', '', axle, len(axle), False, []))
deflated = zlib.compress(axle)
write('packed_object', 'axle_compressed',
      file_form(['axle'], 'x.axle', 'd/x.axle', deflated, len(axle), True, ['one', 'two']))
write('packed_object', 'zlib_prefix', file_form(['ZLIB', 'axle'], 'x.axle', '', axle, len(axle), False, ['s']))
nested = Cdr().u32(1).string('axle').u32(25).string('x.axle').string('').u32(0).u32(len(axle)).raw(axle)
write('packed_object', 'nested_vector', bytes(nested.b))

every = every_field_payload()
write('unpack', 'plain', bytes([0, 25]) + every)
write('unpack', 'stored_zlib', bytes([1, 25]) + struct.pack('<I', len(every)) + zlib.compress(every))
write('unpack', 'compress_here', bytes([2, 25]) + every)


# ---- il_reader and reconstruct_reader: the format version, then the stored form ----


def floats(c, values):
    c.u32(len(values))
    for v in values:
        c.f32(v)
    return c


INF = float('inf')


def line(c, values, dx, x0, version):
    floats(c.f32(dx).f32(x0), values)
    if version >= 18:
        floats(c, [x0 + i * dx for i in range(len(values))]).u32(0)
    if version >= 24:
        c.f32(INF).f32(INF)


def knot(c, x, y, xl, xr, yl, yr):
    for v in (x, y, xl, xr, yl, yr):
        c.f32(v)


def il(version, vehicles=0):
    c = Cdr().u32(1273149000).u32(250000).u32(2)
    if version > 5:
        c.u32(vehicles)
        for _ in range(vehicles):
            # time stamp, v, subclass, one axle, groups, lane, no spacings, flags, event
            # time stamp, temp, ids, source
            c.u32(1273149000).u32(0).f32(10.0).u32(21)
            c.u32(1)
            for v in (100.0, 0.0, 0.0, 0.0, 0.1, 0.0):
                c.f32(v)
            c.i32(1).octet(ord('1')).u32(0).u32(0).u32(0).u32(1273149000).u32(0).f32(-273.0).u32(0).i32(4)
            c.b += b'NONE'
    if version > 6:
        c.i32(0)
    line(c, [0.0, 0.25, 0.5, 0.25, 0.0], 0.5, -1.0, version)
    if version > 16:
        floats(floats(c.f32(-1.0), [-0.5]).f32(0.0), [0.5]).f32(1.0).f32(0.5).f32(0.1)
        c.u32(2).u32(1).u32(1)
    if version > 18:
        c.u32(5)
        for x in (-1.0, -0.5, 0.0, 0.5, 1.0):
            knot(c, x, 0.0, x - 0.125, x + 0.125, 0.0, 0.0)
        c.u32(1)
        knot(c, 0.0, 0.375, 0.0, 0.0, 0.25, 0.5)
    if version > 19:
        c.u32(3).f32(-1.0).f32(0.0).f32(0.0).f32(1.0).f32(1.0).f32(0.0)
    if version > 18:
        c.f32(0.5)
    if version > 20:
        floats(c, [-0.5, 0.25, 1.5])
    if version >= 24:
        c.f32(INF).f32(INF)
    return bytes([version]) + bytes(c.b)


def reconstruct(version):
    c = Cdr().u32(2)
    # two-axle vehicles 2 to 6 m long: a copy of the first axle 1.3 m later
    floats(floats(c, [2.0]), [6.0]).u32(1).u32(1).i32(1).f32(1.3)
    if version > 13:
        c.octet(1)
    # single axles: moved 0.9 m earlier, then a copy 1.8 m later; or the axle alone
    floats(floats(c, []), []).u32(2).u32(2).i32(-1).f32(-0.9).i32(1).f32(1.8).u32(1).i32(-1).f32(0.5)
    if version > 13:
        c.octet(0)
    return bytes([version]) + bytes(c.b)


write('il_reader', 'current', il(25, vehicles=1))
write('il_reader', 'before_derivatives', il(21))
write('il_reader', 'old_line', il(16))
write('reconstruct_reader', 'current', reconstruct(25))
write('reconstruct_reader', 'without_force', reconstruct(13))
