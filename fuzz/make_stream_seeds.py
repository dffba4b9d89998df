#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_streamreader: a meter's byte stream as a serial or TCP port
receives it, in pieces.

A seed is [port][flags][pieces]; a piece is [length - 1][bytes]. Port: bits 0-2 the most a block
holds (1, 2, 7, 64, 8192, 8192, 64, 7), bit 3 a device that hands over at most 5 bytes a read.
Flags: bit 0 the receiver reads again from inside, bit 1 it throws on a block whose first byte is
0xFF, bit 2 it closes the device at the 5th block, bit 3 it frees the port's unit at the 5th
block, bit 4 dumps of the frames.
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "streamreader")

REPLY, EXECUTED, PUSH = 0x10, 0x12, 0x14
RUN_STATE, APP_STATE, REAL_DATA = 0x2A, 0x2E, 0x92
BLOCK_1, BLOCK_2, BLOCK_7, BLOCK_64, BLOCK_8192 = 0, 1, 2, 3, 4
SHORT_READS = 8
NESTED, THROWS, CLOSES, FREES, DUMPS = 1, 2, 4, 8, 16


def frame(ptype, cmd, add, payload=b""):
    return bytes([0xFF, 0x55, ptype, len(payload) & 0xFF, len(payload) >> 8, cmd, add,
                  0xEE]) + payload


def sample(index, items=8):
    group = struct.pack("<BBiI", 1, 10 + 5 * items, 1700000000 + index, index)
    group += b"".join(struct.pack("<Bf", k + 1, float(index + k)) for k in range(items))
    return frame(PUSH, REAL_DATA, 0, group)


def pieces(data, size):
    """The stream cut into pieces of the given size (at most 48, the last takes the rest)."""
    out = b""
    at = 0
    while at < len(data):
        n = min(size, len(data) - at, 256)
        out += bytes([n - 1]) + data[at:at + n]
        at += n
    return out


def seed(port, flags, data, piece):
    return bytes([port, flags]) + pieces(data, piece)


def main():
    os.makedirs(OUT, exist_ok=True)
    samples = b"".join(sample(i) for i in range(1, 7))
    state = frame(REPLY, RUN_STATE, 0, bytes(50))
    noise = b"\x00\xff\x55\xff" + frame(EXECUTED, APP_STATE, 0) + b"\xff"
    seeds = {
        "samples_whole": seed(BLOCK_8192, 0, samples, 256),
        "samples_in_small_blocks": seed(BLOCK_7, 0, samples, 40),
        "samples_byte_by_byte": seed(BLOCK_1, 0, samples[:120], 3),
        "short_reads": seed(BLOCK_64 | SHORT_READS, 0, samples, 100),
        "reply_and_noise": seed(BLOCK_2, DUMPS, noise + state + noise, 11),
        "frame_cut_at_the_end": seed(BLOCK_64, 0, state + sample(1)[:20], 30),
        "read_again_from_inside": seed(BLOCK_7, NESTED, samples, 50),
        "receiver_throws": seed(BLOCK_2, THROWS, noise + samples, 9),
        "port_closed_by_the_receiver": seed(BLOCK_7, CLOSES, samples, 64),
        "unit_freed_by_the_receiver": seed(BLOCK_7, FREES | NESTED, samples, 64),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
