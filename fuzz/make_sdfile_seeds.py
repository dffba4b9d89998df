#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdfile: whole and broken exchanges of the stored-file window.

Each seed is a setup byte (resends allowed) and a script of operations
[kind][arg][length lo][length hi][payload]; kinds: 0 list part with a successor, 1 last list part,
2 answer built for the request in flight, 3 head reply as sent, 4 data reply as sent, 5 refusal,
6 time-out, 7 answer built for an earlier request (arg: its index among the requests sent),
8 deletion of the listed files (odd arg) or cancel (even arg).
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "sdfile")


def op(kind, arg=0, payload=b""):
    return bytes([kind, arg]) + struct.pack("<H", len(payload)) + payload


def name15(name):
    return name.encode().ljust(15, b"\0")


def list_part(files, total=None, first=0):
    head = struct.pack("<HHHH", total or len(files), len(files), first,
                       first + max(len(files) - 1, 0))
    body = b"".join(b"\0" + name15(n) + struct.pack("<iB", 520 + g * max(l, 1), l)
                    for n, g, l in files)
    return head + body


def head_bytes(groups, length):
    h = bytearray(520)
    h[1] = length
    h[32] = 30
    struct.pack_into("<I", h, 90, groups)
    return bytes(h)


def group(index, length, bad=False):
    items = (length - 10) // 5
    g = struct.pack("<BBiI", 1, length - 5 if bad else length, 1767254400 + index, index + 1)
    for i in range(items):
        g += struct.pack("<Bf", i, 100.0 + i + 0.01 * (index + 1))
    return g


class Script:
    """Plays a meter that answers each request, keeping the requests in the order sent."""

    def __init__(self, resends=1):
        self.out = bytes([resends])
        self.sent = []

    def listing(self, files, split=False, twice=False):
        self.sent.append(("list",))
        if twice:  # the first part comes twice, then the rest placed after it
            self.out += op(0, 0, list_part(files[:1], len(files)))
            self.out += op(0, 0, list_part(files[:1], len(files)))
            self.out += op(1, 0, list_part(files[1:], len(files), 1))
        elif split:
            self.out += op(0, 0, list_part(files[:1], len(files)))
            self.out += op(1, 0, list_part(files[1:], len(files)))
        else:
            self.out += op(1, 0, list_part(files))

    def download(self, files, late_at=None, bad_at=None, refuse_at=None, cancel_at=None,
                 short_at=None, head_extra=0):
        step = 0
        for n, g, l in files[:4]:
            self.sent.append(("head", n))
            self.out += op(2, 0, head_bytes(g + head_extra, l))
            if l < 10 or l > 55:
                continue
            per = 512 // l
            i = 0
            while i < g:
                k = min(per, g - i)
                data = b"".join(group(i + j, l, bad_at == step and j == 1) for j in range(k))
                self.sent.append(("data", n, 520 + i * l))
                claimed = (len(data) + 7) // 8
                if refuse_at == step:
                    self.out += op(5)
                    return
                if cancel_at == step:
                    self.out += op(8, 0)
                    return
                if short_at == step:
                    self.out += op(2, claimed, data[: len(data) - l - 3])
                    return
                if late_at == step:
                    original = len(self.sent) - 1
                    self.out += op(6)  # no answer in time: sent again
                    self.sent.append(self.sent[-1])
                    self.out += op(7, original, data)  # the late answer: taken
                    self.out += op(7, original, data)  # the answer to the resend: stale
                else:
                    self.out += op(2, claimed, data)
                if bad_at == step:
                    return
                i += k
                step += 1

    def delete(self, count):
        self.out += op(8, 1)
        for _ in range(count):
            self.out += op(2)


FILES = [("26010109000001", 30, 55), ("26010110000002", 12, 50)]


def seed(**kw):
    s = Script(kw.pop("resends", 1))
    s.listing(kw.pop("files", FILES), kw.pop("split", False), kw.pop("twice", False))
    deleting = kw.pop("delete", 0)
    s.download(kw.pop("files2", FILES), **kw)
    if deleting:
        s.delete(deleting)
    return s.out


SEEDS = {
    "whole": seed(),
    "split_list": seed(split=True),
    "bad_group": seed(bad_at=1),
    "refused": seed(refuse_at=2),
    "late_answer": seed(late_at=1, resends=2),
    "cancel": seed(cancel_at=2),
    "short_reply": seed(short_at=3),
    "then_delete": seed(delete=2),
    "piece_twice": seed(twice=True, delete=2),
    "head_counts_more": seed(head_extra=5),
    "silent_to_the_end": Script(0).out + op(1, 0, list_part(FILES)) + op(2, 0, head_bytes(30, 55)),
    "odd_lengths": seed(files=[("L7", 100, 7), ("E", 0, 55), ("L60", 10, 60)],
                        files2=[("L7", 100, 7), ("E", 0, 55), ("L60", 10, 60)]),
}

os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    os.remove(os.path.join(OUT, old))
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
