#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdfile: whole and broken exchanges of the stored-file dialog.

Each seed is a script of frames [kind][length lo][length hi][payload]; kinds: 0 list part with a
successor, 1 last list part, 2 head reply, 3 data reply, 4 refusal.
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "sdfile")


def frame(kind, payload):
    return bytes([kind]) + struct.pack("<H", len(payload)) + payload


def name15(name):
    return name.encode().ljust(15, b"\0")


def list_part(files, total=None):
    head = struct.pack("<HHHH", total or len(files), len(files), 0, max(len(files) - 1, 0))
    body = b"".join(b"\0" + name15(n) + struct.pack("<iB", 520 + g * l, l) for n, g, l in files)
    return head + body


def head_reply(name, groups, length):
    h = bytearray(520)
    h[1] = length
    h[32] = 30
    struct.pack_into("<I", h, 90, groups)
    return name15(name) + bytes(h)


def group(index, length, bad=False):
    items = (length - 10) // 5
    g = struct.pack("<BBiI", 1, length - 5 if bad else length, 1767254400 + index, index + 1)
    for i in range(items):
        g += struct.pack("<Bf", i, 100.0 + i + 0.01 * (index + 1))
    return g


def data_reply(name, begin, groups, length, first, bad_at=None):
    data = b"".join(group(first + k, length, bad_at == k) for k in range(groups))
    return name15(name) + struct.pack("<iI", begin, len(data)) + data


def whole(files, bad=None, refuse_at=None, split=False):
    out = b""
    if split:
        out += frame(0, list_part(files[:1], len(files))) + frame(1, list_part(files[1:], len(files)))
    else:
        out += frame(1, list_part(files))
    step = 0
    for n, g, l in files:
        out += frame(2, head_reply(n, g, l))
        per = 512 // l
        i = 0
        while i < g:
            k = min(per, g - i)
            if refuse_at == step:
                return out + frame(4, b"")
            out += frame(3, data_reply(n, 520 + i * l, k, l, i, bad_at=1 if bad == step else None))
            i += k
            step += 1
    return out


FILES = [("26010109000001", 30, 55), ("26010110000002", 12, 50)]
SEEDS = {
    "whole": whole(FILES),
    "split_list": whole(FILES, split=True),
    "bad_group": whole(FILES, bad=1),
    "refused": whole(FILES, refuse_at=2),
    "empty_and_short": frame(1, list_part([("E", 0, 55), ("S", 3, 9)])) + frame(2, head_reply("E", 0, 55)),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
