#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_firmwarefile: firmware files as a user may pick them, good and
broken, for the loader alone.

A seed is [format][flash][content]. Format: bits 0-1 the meter's application file format (0 none,
1 TI-TXT, 2 binary, 3 Intel HEX), bits 2-3 the extension (0 .txt, 1 .bin, 2 .hex, 3 none). Flash:
0 not known, else (flash & 15) + 1 pages of (flash >> 4) * 64 + 64 bytes.
"""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "firmwarefile")

NONE, TI, BIN, HEX = 0, 1, 2, 3
TXT_EXT, BIN_EXT, HEX_EXT, NO_EXT = 0, 4, 8, 12


def hex_record(rtype, address, data):
    r = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return b":" + (r + bytes([(-sum(r)) & 0xFF])).hex().upper().encode()


def ti_txt(image, address=0x8000, per_line=16):
    lines = [b"@%04X" % address]
    lines += [b" ".join(b"%02X" % b for b in image[i:i + per_line])
              for i in range(0, len(image), per_line)]
    return b"\n".join(lines + [b"q"]) + b"\n"


def seed(fmt, flash, content):
    return bytes([fmt, flash]) + content


def main():
    os.makedirs(OUT, exist_ok=True)
    image = bytes((k * 37 + 1) % 256 for k in range(100))
    hex_file = b"\n".join([hex_record(4, 0, b"\x00\x01"),
                           hex_record(0, 0x8000, image[:32]),
                           hex_record(0, 0x8020, image[32:64]),
                           hex_record(5, 0, b"\x00\x01\x80\x00"),
                           hex_record(1, 0, b"")]) + b"\n"
    seeds = {
        "ti_txt": seed(TI, 0, ti_txt(image)),
        "ti_txt_by_extension": seed(NONE | TXT_EXT, 0, ti_txt(image[:20])),
        "ti_txt_by_content": seed(NONE | NO_EXT, 0, ti_txt(image[:20])),
        "ti_txt_crlf_and_lone_cr": seed(TI, 0, ti_txt(image[:40]).replace(b"\n", b"\r\n", 2)
                                        .replace(b"\n", b"\r", 1)),
        "ti_txt_two_sections": seed(TI, 0, b"@8000\n01 02\n@9000\n03\nq\n"),
        "ti_txt_sections_overlap": seed(TI, 0, b"@8000\n01 02 03\n@8002\n04\nq\n"),
        "ti_txt_no_final_q": seed(TI, 0, b"@8000\n01 02\n"),
        "ti_txt_data_before_address": seed(TI, 0, b"01 02\n@8000\n03\nq\n"),
        "ti_txt_text_after_q": seed(TI, 0, b"@8000\n01\nq\n02\n"),
        "ti_txt_bad_byte": seed(TI, 0, b"@8000\n01 2G\nq\n"),
        "ti_txt_tab_between_bytes": seed(TI, 0, b"@8000\n01\t02\nq\n"),
        "ti_txt_first_line_too_long": seed(TI, 0, b"@" + b"0" * 120 + b"\n01\nq\n"),
        "ti_txt_line_too_long": seed(TI, 0, b"@8000\n" + b"01 " * 400 + b"\nq\n"),
        "ti_txt_address_only": seed(TI, 0, b"@8000\nq\n"),
        "intel_hex": seed(HEX, 0, hex_file),
        "intel_hex_by_content": seed(NONE | NO_EXT, 0, hex_file),
        "intel_hex_bad_checksum": seed(HEX, 0, hex_file.replace(b"\n", b"0\n", 1)[:-1]),
        "intel_hex_segment_address": seed(HEX, 0, b"\n".join([
            hex_record(2, 0, b"\x10\x00"), hex_record(0, 0x0000, image[:8]),
            hex_record(1, 0, b"")])),
        "intel_hex_empty_data_record": seed(HEX, 0, b"\n".join([
            hex_record(0, 0x8000, image[:8]), hex_record(0, 0x8004, b""),
            hex_record(1, 0, b"")])),
        "intel_hex_no_end": seed(HEX, 0, hex_record(0, 0x8000, image[:8])),
        "intel_hex_record_after_end": seed(HEX, 0, b"\n".join([
            hex_record(0, 0x8000, image[:8]), hex_record(1, 0, b""),
            hex_record(0, 0x9000, image[:8])])),
        "intel_hex_overlap": seed(HEX, 0, b"\n".join([
            hex_record(0, 0x8000, image[:8]), hex_record(0, 0x8004, image[:8]),
            hex_record(1, 0, b"")])),
        "binary": seed(BIN, 0, image + b"\x00" + image),
        "binary_by_extension": seed(NONE | BIN_EXT, 0x11, image * 3),
        "binary_by_a_zero_byte": seed(NONE | NO_EXT, 0, b"@8000\n\x00\n"),
        "binary_too_large_for_the_flash": seed(BIN, 0x01, image * 2),
        "binary_fits_the_flash": seed(BIN, 0x03, image * 2),
        "empty": seed(TI, 0, b""),
        "blank_lines_only": seed(TI, 0, b"\n \r\n\t\n"),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
