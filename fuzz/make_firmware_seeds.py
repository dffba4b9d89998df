#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_firmware: good and broken firmware and calibration files.

Each seed is [what][content]; what 0 TI-TXT, 1 Intel HEX, 2 binary, 3 the kind the content
decides, 4 a calibration file.
"""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "firmware")


def hex_record(rtype, address, data):
    r = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return b":" + (r + bytes([(-sum(r)) & 0xFF])).hex().upper().encode()


def ti_txt(image, address=0x8000):
    lines = [b"@%04X" % address]
    lines += [b" ".join(b"%02X" % b for b in image[i:i + 16]) for i in range(0, len(image), 16)]
    return b"\n".join(lines + [b"q"]) + b"\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    image = bytes((k * 37 + 1) % 256 for k in range(200))
    good_hex = b"\r\n".join([hex_record(4, 0, b"\0\0"), hex_record(0, 0x100, image[:16]),
                             hex_record(0, 0x110, image[16:48]), hex_record(1, 0, b"")]) + b"\r\n"
    bad_sum = bytearray(good_hex)
    bad_sum[good_hex.index(b"\r\n") - 1] ^= 1
    seeds = {
        "titxt_good": b"\0" + ti_txt(image),
        "titxt_crlf": b"\0" + ti_txt(image).replace(b"\n", b"\r\n"),
        "titxt_truncated": b"\0" + ti_txt(image)[:-3],
        "titxt_bad_byte": b"\0@8000\n31 4G\nq\n",
        "titxt_lone_cr": b"\0@8000\n31 40\r\r\r 41 42\nq\n",
        "titxt_tab": b"\0@8000\n31\t40\nq\n",
        "titxt_long_line": b"\0@8000\n" + b" ".join([b"AB"] * 400) + b"\nq\n",
        "hex_good": b"\1" + good_hex,
        "hex_bad_checksum": b"\1" + bytes(bad_sum),
        "hex_no_end": b"\1" + hex_record(0, 0, image[:8]) + b"\n",
        "binary": b"\2" + image,
        "binary_empty": b"\2",
        "kind_zero_byte": b"\3" + b"A" * 100 + b"\0" + b"B" * 10,
        "kind_hex": b"\3" + good_hex,
        "cal_372": b"\4" + bytes(k * 7 + 3 & 0xFF for k in range(372)),
        "cal_373": b"\4" + bytes(373),
        "cal_empty": b"\4",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
