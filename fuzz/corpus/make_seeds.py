#!/usr/bin/env python3
"""Writes the seed inputs of the packed_object and unpack fuzz targets."""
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
