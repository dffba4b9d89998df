#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_firmware: good and broken firmware files, their programming over
a link that loses, delays and refuses, and calibration files.

A firmware seed is [what][script length][script][content]; what 0 TI-TXT, 1 Intel HEX, 2 binary,
3 the kind the content decides. Script byte k is the fate of the k-th command sent, the entering
of update mode first (low three bits: 0 answered, 4 lost on its way, 5 carried out with its answer
lost, 6 answered late by as many waits as the next byte says, 255 only after the run, 7 refused;
bit 3 with 7, but for the first byte: refused late by as many waits as the next byte says; bit 7:
answered twice); bit 3 of the first chooses AUTO (erase first). A calibration seed is
[4][content].
"""
import base64
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "firmware")


def hex_record(rtype, address, data):
    r = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return b":" + (r + bytes([(-sum(r)) & 0xFF])).hex().upper().encode()


def ti_txt(image, address=0x8000):
    lines = [b"@%04X" % address]
    lines += [b" ".join(b"%02X" % b for b in image[i:i + 16]) for i in range(0, len(image), 16)]
    return b"\n".join(lines + [b"q"]) + b"\n"


OK, LOST, DONE_LOST, LATE, REFUSED, AUTO = 0, 4, 5, 6, 7, 8
REFUSED_LATE = REFUSED | 8  # the next byte: by how many waits
ACCEPTED_FIRST, WITH_BYTES, PUSH_FIRST, TWICE = 0x10, 0x20, 0x40, 0x80
AFTER_THE_RUN = 255  # the lateness of an answer that comes only once the run has ended


def firmware(what, content, script=b""):
    return bytes([what, len(script)]) + bytes(script) + content


def main():
    os.makedirs(OUT, exist_ok=True)
    image = bytes((k * 37 + 1) % 256 for k in range(200))
    good_hex = b"\r\n".join([hex_record(4, 0, b"\0\0"), hex_record(0, 0x100, image[:16]),
                             hex_record(0, 0x110, image[16:48]), hex_record(1, 0, b"")]) + b"\r\n"
    bad_sum = bytearray(good_hex)
    bad_sum[good_hex.index(b"\r\n") - 1] ^= 1
    seeds = {
        "titxt_good": firmware(0, ti_txt(image)),
        "titxt_crlf": firmware(0, ti_txt(image).replace(b"\n", b"\r\n")),
        "titxt_truncated": firmware(0, ti_txt(image)[:-3]),
        "titxt_bad_byte": firmware(0, b"@8000\n31 4G\nq\n"),
        "titxt_lone_cr": firmware(0, b"@8000\n31 40\r\r\r 41 42\nq\n"),
        "titxt_tab": firmware(0, b"@8000\n31\t40\nq\n"),
        "titxt_long_line": firmware(0, b"@8000\n" + b" ".join([b"AB"] * 400) + b"\nq\n"),
        "titxt_overlap": firmware(0, b"@8000\n01 02 03 04\n@8002\n05\nq\n"),
        # The entering of update mode refused, lost, or late: nothing is erased or written until
        # the meter said it is in update mode.
        "enter_refused": firmware(0, ti_txt(image), [REFUSED | AUTO]),
        "enter_lost": firmware(0, ti_txt(image), [LOST | AUTO]),
        "enter_late": firmware(0, ti_txt(image), [LATE | AUTO, 2, OK, OK]),
        # A line's answer lost, or late by one, three or more waits: nothing goes again.
        "titxt_answer_lost": firmware(0, ti_txt(image), [AUTO, OK, OK, DONE_LOST]),
        "titxt_answer_late": firmware(0, ti_txt(image), [AUTO, OK, OK, LATE, 1, OK]),
        "titxt_answer_late_three_waits": firmware(0, ti_txt(image), [AUTO, OK, OK, LATE, 3]),
        "titxt_answer_after_the_run": firmware(0, ti_txt(image), [AUTO, OK, LATE, AFTER_THE_RUN]),
        "titxt_lost_on_its_way": firmware(0, ti_txt(image), [OK, LOST, DONE_LOST, LATE, 2]),
        "titxt_refused": firmware(0, ti_txt(image), [AUTO, OK, OK, OK, REFUSED]),
        # A doubled answer: the last data line's refusal then comes for the final "q"; a command
        # lost on its way after it is the one case no count of answers sees.
        "titxt_doubled_then_last_refused": firmware(0, ti_txt(image),
                                                    [AUTO, OK, OK, TWICE] + [OK] * 11 + [REFUSED]),
        "titxt_doubled_then_next_lost": firmware(0, ti_txt(image), [AUTO, OK, OK, TWICE, LOST]),
        # A doubled answer, then the final "q" or the end record refused: the image is whole, but
        # the refusal and the surplus answer come while the run would say it is done.
        "titxt_doubled_then_q_refused": firmware(0, ti_txt(image),
                                                 [AUTO, OK, OK, TWICE] + [OK] * 12 + [REFUSED]),
        "hex_doubled_then_end_refused": firmware(1, good_hex, [OK, TWICE, OK, OK, REFUSED]),
        # Found by libFuzzer: two answers doubled and "03" refused; the surplus answers are
        # taken for "03" and "q", and the meter lacks the byte 03.
        "titxt_two_doubled_then_refused": firmware(0, b"@8000\n01\n02\n03\nq\n",
                                                   [OK, TWICE, TWICE, OK, REFUSED, OK]),
        # A doubled answer of "@8000", then "02" refused with the refusal two waits late: the
        # run is done only once the answers of its last line outlived their life, and sees it.
        "titxt_doubled_then_refused_late": firmware(0, b"@8000\n01\n02\n03\nq\n",
                                                    [OK, TWICE, OK, REFUSED_LATE, 2, OK, OK]),
        # Later than an answer lives, the refusal never comes for the program: the loss it cannot
        # see.
        "titxt_doubled_then_refused_after_its_life": firmware(
            0, ti_txt(image), [AUTO, OK, TWICE, OK, REFUSED_LATE, 9]),
        # A sound run whose erase or end of a binary write is answered twice: done over the
        # whole image (that command was carried out, whichever answer is its own).
        "titxt_erase_doubled": firmware(0, ti_txt(image), [AUTO, TWICE]),
        "binary_end_doubled": firmware(2, image * 3, [OK, OK, OK, OK, TWICE]),
        "titxt_doubled_late": firmware(0, ti_txt(image), [AUTO, OK, TWICE | LATE, 1]),
        # Answers that are not plain acknowledgements: an "accepted" first, bytes in the answer,
        # a push of another command in between.
        "titxt_odd_answers": firmware(0, ti_txt(image), [AUTO | ACCEPTED_FIRST, WITH_BYTES,
                                                         PUSH_FIRST, 0x70 | LATE, 1,
                                                         WITH_BYTES | DONE_LOST]),
        "binary_odd_answers": firmware(2, image * 3, [ACCEPTED_FIRST | WITH_BYTES, PUSH_FIRST,
                                                      ACCEPTED_FIRST | REFUSED]),
        "binary_doubled_then_last_refused": firmware(2, image * 3,
                                                     [AUTO, OK, TWICE, OK, REFUSED]),
        "binary_doubled": firmware(2, image * 3, [OK, TWICE]),
        # Found by libFuzzer: a data line's late answer came after its address line went and was
        # lost, and was taken for the address line's; the line then went to the wrong place.
        "titxt_late_answer_crosses_a_lost_lead": base64.b64decode(
            "AAYIAAAGPABAODAwMAowMSBCRCBFQwo1MSAgICAgICAgICAgICAgICAgICAgICAgICAgICAgIEMzCnEK"),
        "hex_good": firmware(1, good_hex),
        "hex_answer_late": firmware(1, good_hex, [OK, OK, LATE, 2, DONE_LOST, OK, LATE, 1]),
        "hex_doubled": firmware(1, good_hex, [AUTO, OK, OK, TWICE]),
        "hex_bad_checksum": firmware(1, bytes(bad_sum)),
        "hex_no_end": firmware(1, hex_record(0, 0, image[:8]) + b"\n"),
        "binary": firmware(2, image * 3),
        "binary_answer_late": firmware(2, image * 3, [AUTO, OK, LATE, 2, OK, DONE_LOST]),
        "binary_empty": firmware(2, b""),
        "kind_zero_byte": firmware(3, b"A" * 100 + b"\0" + b"B" * 10),
        "kind_hex": firmware(3, good_hex, [LOST]),
        "cal_372": b"\4" + bytes(k * 7 + 3 & 0xFF for k in range(372)),
        "cal_373": b"\4" + bytes(373),
        "cal_empty": b"\4",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
