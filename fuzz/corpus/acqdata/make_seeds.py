#!/usr/bin/env python3
"""Seeds for fuzz/acqdata.cpp: a small acquired block in its stored form, as a raw
stream (first byte odd, second byte the format version) and inside a packed file
(first byte even). Run from this directory."""
import struct


class Stream:
    def __init__(self):
        self.b = bytearray()

    def word(self, fmt, v):
        self.b += b"\0" * (-len(self.b) % 4)
        self.b += struct.pack("<" + fmt, v)
        return self

    def u32(self, v):
        return self.word("I", v)

    def f32(self, v):
        return self.word("f", v)

    def str(self, s):
        self.u32(len(s))
        self.b += s.encode()
        return self

    def raw(self, data):
        self.b += b"\0" * (-len(self.b) % 4)
        self.b += data
        return self


def analogue(samples, label, pairs):
    s = Stream().u32(len(samples))
    for x in samples:
        s.f32(x)
    s.u32(1).u32(1).u32(2)              # invalid ranges
    s.f32(1.25).str("nacq channel 1")   # factor, description
    s.u32(2).u32(0).f32(0.5).u32(3).f32(0.75)  # offsets
    s.str(label)
    if pairs:
        s.u32(1).f32(1.0).f32(2.0)
    return bytes(s.b)


def digital(n, label):
    s = Stream().u32(n).str("trigger").f32(1.0).u32(2)
    s.f32(0.5).f32(1.0).f32(3.0).f32(4.5)
    s.str(label)
    return bytes(s.b)


def block(version):
    n = 6
    s = Stream().u32(512).u32(2).u32(n)
    s.u32(2).u32(0).u32(1273671930).u32(123000).u32(4).u32(1273671931).u32(0)
    s.u32(2).str("T1").f32(21.5).str("Ub").f32(12.25)
    s.u32(7)
    s.raw(analogue([1, 2, 3, 4, 5, 6], "w01", version >= 20))
    s.raw(analogue([], "w02", version >= 20))
    s.u32(2).raw(digital(n, "axle11")).raw(digital(n, "axle21"))
    return bytes(s.b)


def packed(payload):
    s = Stream().str("acqdata").u32(25).str("x.acqdata").str("").u32(0)
    s.u32(0).u32(len(payload)).raw(payload).u32(0)
    return bytes(s.b)


with open("raw_v25", "wb") as f:
    f.write(bytes([1, 25]) + block(25))
with open("raw_v19", "wb") as f:
    f.write(bytes([1, 19]) + block(19))
with open("packed", "wb") as f:
    f.write(bytes([0]) + packed(Stream().u32(1273671930).u32(0).raw(block(25)).b))
