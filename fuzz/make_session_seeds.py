#!/usr/bin/env python3
"""Writes the seed corpora of the targets of a meter's session and of the Setup dialog's own reply
reader: firstcheck, append, appstategate, calibration and setupreplies.

A script byte (fuzz_session.h, TFate) is the fate of one request: low three bits 0 answered at
once, 4 lost on its way, 5 carried out with its answer lost, 6 answered late by as many waits as
the next byte says (255: only after the run), 7 refused; bit 7: answered twice; bit 6 is the
target's own (firstcheck: the meter starts or ends a recording first; append: the meter takes
1 + next byte % 16 groups first).

firstcheck: [flags][script]; flags bit 0 the meter's time zone differs, bits 1-2 the meter at rest,
recording at normal speed, at high speed, or in a sub-state of no meaning.
append: [flags][items][card lo][card hi][buffered][script]; flags bit 0 the meter keeps the
buffer it described, bit 1 the recording ends with the meter's stop (else the meter leaves), bits
2-3 groups a wait, bit 4 the time zone differs, bit 5 the recording ends after (items >> 4)
waits; 1 + (items & 15) % 9 items a group. Bits 3-5 of a request's byte malform its answer (1
wrong counts, 2 another file's name, 3 a group cut or short, 4 card bytes of another place, 5 a
damaged sample index), the next byte saying which count, group or byte.
appstategate: [flags][steps and fates]; flags bit 0 the meter's time zone differs, bit 1 it
records at high speed; a step (% 8: 0-2 time passes by 1 + (byte >> 3) % 16 quarter waits, 3 a
Setup dialog opens, 4 it closes, 5 a whole wait passes, 6 the program exits, 7 the meter leaves),
and whenever a request goes its fate (a late answer by as many quarter waits as the next byte
says). The first check's first request goes before the first step; a dialog that opens sends its
read of the free space, then "configuring"; one that closes, "ready" (after what it left waiting).
calibration: [flags][steps and fates]; flags bit 0 the meter answers a block write with the block;
a step (% 4: 0 a block of 10 + 3 * (next byte % 121) bytes written back, 1 the password changed,
the dialog closed after (next byte % 16) quarter waits while it waits (0: never), 2 the block
stored, 3 time passes by 1 + (byte >> 2) % 16 quarter waits), and whenever a request goes its fate.
setupreplies: [model][channels][rate][frames]; a frame [type][command][additional][length]
[payload], type % 8 (0, 1, 7: read reply; 2 acknowledgement; 3 refusal; 4 push; 5 list piece;
6 accepted), command < 0x80: 0 card base data, 1 disk space, 2 organisation name, 3 channel
configuration (else the byte minus 0x80).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

NOW, LOST, ANSWER_LOST, LATE, REFUSED = 0, 4, 5, 6, 7
TWICE, OWN = 0x80, 0x40
AFTER_THE_RUN = 255

DIFFERS = 1
REST, NORMAL, HIGH, ODD = 0, 2, 4, 6


def write(target, seeds):
    out = os.path.join(HERE, "corpus", target)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(data))


def first_check():
    return {
        "at_rest": [REST, NOW],
        "at_rest_time_zone_set": [REST | DIFFERS, NOW, NOW],
        "recording_the_append_begins": [NORMAL, NOW],
        "recording_time_zone_set": [NORMAL | DIFFERS, NOW, NOW],
        "high_speed": [HIGH, NOW],
        "sub_state_of_no_meaning": [ODD | DIFFERS, NOW, NOW],
        # The ready push unanswered: in the PC's time zone the check decides at its time-out.
        "ready_unanswered": [NORMAL, ANSWER_LOST],
        "ready_refused": [NORMAL, REFUSED],
        "ready_late_after_the_decision": [NORMAL, LATE, 3],
        # The time zone unanswered: the ready push goes at the time-out, then again at each.
        "time_zone_lost": [NORMAL | DIFFERS, LOST, NOW],
        "time_zone_refused": [REST | DIFFERS, REFUSED, ANSWER_LOST, NOW],
        "time_zone_then_ready_lost_twice": [NORMAL | DIFFERS, NOW, LOST, ANSWER_LOST, NOW],
        "never_acknowledged": [NORMAL | DIFFERS, LOST] + [LOST] * 10,
        "time_zone_after_the_run": [REST | DIFFERS, LATE, AFTER_THE_RUN] + [LOST] * 10,
        # The meter starts a recording during the check, or ends the one it runs.
        "starts_recording": [REST, OWN | NOW],
        "starts_recording_ready_unanswered": [REST, OWN | ANSWER_LOST],
        "ends_recording": [NORMAL | DIFFERS, OWN | NOW, NOW],
        "ready_answered_twice": [REST, TWICE | NOW],
        # One ready push per answered time zone: the zone's answer twice, or after its wait.
        "zone_answered_twice": [NORMAL | DIFFERS, TWICE | 0x2B],
        "zone_answered_late": [NORMAL | DIFFERS, LATE, 1],
    }


def append_seed(flags, items, card, buffered, script=()):
    return [flags, items, card & 0xFF, card >> 8, buffered] + list(script)


KEEPS, STOPS, DIFFER_TZ, ENDS_EARLY = 1, 2, 0x10, 0x20
# How an answer is malformed (bits 3-5 of its request's byte; the byte after says which count,
# group or byte).
COUNTS, NAME, SHORT, PLACE, INDEX = 1, 2, 3, 4, 5


def malformed(kind, which, fate=NOW):
    return [fate | kind << 3, which]


def ends_after(waits, items):
    """The items byte of a recording that ends after that many waits."""
    return waits << 4 | items


def per_wait(n):
    return n << 2


def append():
    return {
        "nothing_recorded_yet": append_seed(STOPS, 0, 0, 0),
        "card_only": append_seed(STOPS, 8, 30, 0),
        "buffer_and_card": append_seed(STOPS, 2, 60, 20),
        "buffer_only": append_seed(STOPS, 4, 0, 12),
        "buffer_moves_on_to_the_card": append_seed(STOPS | per_wait(3), 1, 40, 120,
                                                   [NOW, OWN | NOW, 15]),
        "buffer_kept_as_described": append_seed(KEEPS | STOPS | per_wait(2), 1, 40, 100,
                                                [NOW, OWN | NOW, 9]),
        "meter_leaves": append_seed(per_wait(1), 3, 50, 10),
        "time_zone_set_first": append_seed(STOPS | DIFFER_TZ, 5, 25, 5),
        # Requests lost, late, doubled and refused: sent again a few times, then given up.
        "description_lost": append_seed(STOPS | per_wait(1), 2, 30, 5, [LOST]),
        "description_never": append_seed(STOPS | per_wait(1), 2, 30, 5, [LOST] * 4),
        "description_twice": append_seed(STOPS, 2, 30, 5, [TWICE | NOW]),
        "description_late": append_seed(STOPS | per_wait(2), 2, 30, 5, [LATE, 2]),
        "buffer_answer_lost": append_seed(STOPS, 6, 30, 5, [NOW, ANSWER_LOST]),
        "buffer_refused": append_seed(STOPS, 6, 30, 5, [NOW, REFUSED]),
        "card_read_late_then_twice": append_seed(STOPS | per_wait(1), 8, 100, 3,
                                                 [NOW, NOW, LATE, 1, TWICE | NOW]),
        "card_read_never": append_seed(STOPS, 8, 100, 3, [NOW, NOW] + [ANSWER_LOST] * 4),
        "card_read_refused": append_seed(STOPS, 8, 100, 3, [NOW, NOW, NOW, REFUSED]),
        "answers_after_the_end": append_seed(STOPS, 8, 100, 0,
                                             [NOW, LATE, AFTER_THE_RUN, LATE, AFTER_THE_RUN]),
        # The recording ends while the append still reads: the file is kept as cut short.
        "ends_while_the_card_is_read": append_seed(STOPS | ENDS_EARLY | per_wait(1),
                                                   ends_after(2, 8), 100, 3,
                                                   [NOW, NOW, NOW] + [ANSWER_LOST] * 4),
        "leaves_while_the_buffer_is_read": append_seed(ENDS_EARLY | per_wait(2), ends_after(1, 4),
                                                       40, 10, [NOW, LATE, 5]),
        # The recording ends while its description is still awaited: the append ends with it.
        "ends_before_the_description": append_seed(STOPS | ENDS_EARLY, ends_after(0, 2), 30, 5,
                                                   [LATE, 2]),
        # Malformed answers: counts that do not add up, another file, groups cut short or of
        # another place, a damaged sample index.
        "description_counts_more_on_the_card": append_seed(STOPS, 8, 30, 0, malformed(COUNTS, 0)),
        "description_counts_more_buffered": append_seed(STOPS, 2, 60, 20, malformed(COUNTS, 1)),
        "description_counts_less_on_the_card": append_seed(STOPS, 2, 60, 20,
                                                           malformed(COUNTS, 2)),
        "description_begins_later": append_seed(STOPS, 2, 60, 20, malformed(COUNTS, 4)),
        "description_of_another_file": append_seed(STOPS, 8, 30, 5, malformed(NAME, 0)),
        "buffer_counts_one_more": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(COUNTS, 0)),
        "buffer_sum_does_not_add_up": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(COUNTS, 1)),
        "buffer_counts_one_fewer": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(COUNTS, 2)),
        "buffer_last_group_cut": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(SHORT, 11)),
        "buffer_group_length_short": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(SHORT, 4)),
        "buffer_index_damaged": append_seed(STOPS, 2, 60, 20, [NOW] + malformed(INDEX, 3)),
        "card_claims_more_than_carried": append_seed(STOPS, 8, 30, 0,
                                                     [NOW] + malformed(COUNTS, 9)),
        "card_claims_fewer": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(COUNTS, 20)),
        "card_of_another_file": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(NAME, 0)),
        "card_group_cut": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(SHORT, 7)),
        "card_group_length_short": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(SHORT, 2)),
        "card_of_another_place": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(PLACE, 0)),
        "card_index_damaged": append_seed(STOPS, 8, 30, 0, [NOW] + malformed(INDEX, 0x21)),
    }


def passes(quarters):
    """The step after which that many quarter waits have passed (1 to 16)."""
    return (quarters - 1) << 3


OPEN, CLOSE, WHOLE_WAIT, EXIT, LEAVES = 3, 4, 5, 6, 7


def app_state_gate():
    return {
        "check_dialog_exit": [0, NOW, passes(4), OPEN, NOW, NOW, passes(4), CLOSE, NOW,
                              passes(4), EXIT, NOW],
        "time_zone_first": [DIFFERS, NOW, NOW, OPEN, NOW, NOW, CLOSE, NOW, EXIT, NOW],
        # The dialog opens while the check's ready notice is still owed its answer: it waits.
        "dialog_waits_for_the_check": [0, LATE, 8, OPEN, passes(16), NOW, NOW, passes(4), CLOSE,
                                       NOW, EXIT, NOW],
        "dialog_waits_for_a_lost_answer": [0, ANSWER_LOST, OPEN, WHOLE_WAIT, WHOLE_WAIT, NOW, NOW,
                                           CLOSE, NOW, EXIT, NOW],
        "ready_answered_twice": [0, TWICE | NOW, OPEN, NOW, NOW, CLOSE, NOW, EXIT, NOW],
        "configuring_lost_then_closed": [0, NOW, OPEN, NOW, LOST, passes(4), CLOSE, NOW,
                                         WHOLE_WAIT, WHOLE_WAIT, EXIT, NOW],
        "configuring_refused": [0, NOW, OPEN, NOW, REFUSED, passes(4), CLOSE, NOW, EXIT, NOW],
        "configuring_twice_late": [0, NOW, OPEN, NOW, TWICE | LATE, 10, CLOSE, NOW, WHOLE_WAIT,
                                   EXIT, NOW],
        # A dialog opened while the one closed before still waits for its ready notice.
        "reopened_while_the_closed_one_waits": [0, NOW, OPEN, NOW, NOW, CLOSE, LATE, 10, OPEN,
                                                passes(16), NOW, NOW, CLOSE, NOW, EXIT, NOW],
        "exit_while_ready_is_owed": [0, NOW, OPEN, NOW, NOW, CLOSE, LATE, 40, EXIT, NOW],
        "exit_while_dialog_open": [0, NOW, OPEN, NOW, NOW, passes(2), EXIT, NOW],
        "exit_notice_lost": [0, NOW, EXIT, LOST],
        "meter_leaves_with_the_dialog_open": [0, NOW, OPEN, NOW, ANSWER_LOST, LEAVES],
        "meter_leaves_while_ready_waits": [0, NOW, OPEN, NOW, NOW, CLOSE, LOST, LEAVES],
        "check_never_answered": [DIFFERS, NOW] + [LOST] * 12 + [WHOLE_WAIT] * 6,
        "check_answer_after_it_gave_up": [0, LATE, 7, OPEN, WHOLE_WAIT, WHOLE_WAIT, NOW, NOW,
                                          CLOSE, NOW, EXIT, NOW],
        "recording_at_high_speed": [2, NOW, OPEN, NOW, NOW, CLOSE, NOW, EXIT, NOW],
    }


WRITE_BLOCK, CHANGE_PASSWORD, STORE_BLOCK = 0, 1, 2
BLOCK_REPLIES = 1
SENDINGS = 4  # a request and its three resends


def calibration():
    return {
        "block_written": [0, WRITE_BLOCK, 40, NOW],
        "block_written_answered_with_the_block": [BLOCK_REPLIES, WRITE_BLOCK, 40, NOW],
        # No answer to any sending: the block is read back and compared.
        "block_answers_lost_read_back": [0, WRITE_BLOCK, 40] + [ANSWER_LOST] * SENDINGS + [NOW],
        "block_lost_read_back": [BLOCK_REPLIES, WRITE_BLOCK, 40] + [LOST] * SENDINGS + [NOW],
        "block_refused_after_a_resend": [0, WRITE_BLOCK, 40, ANSWER_LOST, REFUSED, NOW],
        "block_answer_late_twice": [0, WRITE_BLOCK, 40, TWICE | LATE, 5, NOW, WRITE_BLOCK, 7,
                                    NOW],
        "block_read_back_fails_too": [0, WRITE_BLOCK, 40] + [ANSWER_LOST] * SENDINGS +
                                     [LOST] * SENDINGS,
        "block_stored": [0, STORE_BLOCK, NOW],
        "block_stored_after_a_write": [0, WRITE_BLOCK, 30, NOW, STORE_BLOCK, NOW],
        "block_stored_late_reply": [0, WRITE_BLOCK, 30, LATE, 5, STORE_BLOCK, NOW],
        "password_changed": [0, CHANGE_PASSWORD, 0, NOW],
        # The dialog asks the meter itself.
        "password_answers_lost_dialog_asks": [0, CHANGE_PASSWORD, 0] + [ANSWER_LOST] * SENDINGS +
                                             [NOW],
        "password_refused_after_a_resend": [0, CHANGE_PASSWORD, 0, ANSWER_LOST, REFUSED, NOW],
        # Closed while its password is on its way: the page asks the meter.
        "password_closed_answer_late_page_asks": [0, CHANGE_PASSWORD, 2, LATE, 20, NOW],
        "password_closed_lost_page_asks": [0, CHANGE_PASSWORD, 1, LOST, NOW],
        "password_closed_page_ask_fails": [0, CHANGE_PASSWORD, 1, ANSWER_LOST] + [LOST] * SENDINGS,
        "two_changes_identity_late": [0, CHANGE_PASSWORD, 1, ANSWER_LOST, TWICE | LATE, 8,
                                      CHANGE_PASSWORD, 1, ANSWER_LOST, NOW],
    }


def frame(ptype, command, add, payload=b""):
    return bytes([ptype, command, add, len(payload)]) + payload


REPLY, ACK, REFUSE, PUSH = 0, 2, 3, 4
BASE, SPACE, NAME, CHANNELS = 0, 1, 2, 3


def setup_seed(model, channels, rate, frames):
    return bytes([model, channels, rate]) + b"".join(frames)


def setup_replies():
    space = struct.pack("<II", 3_948_206_080, 1_234_567_890)  # total and free bytes
    return {
        "card_space": setup_seed(0, 8, 1, [frame(REPLY, BASE, 1, space)]),
        "card_space_short": setup_seed(0, 8, 0x81, [frame(REPLY, BASE, 1, space[:6])]),
        "card_space_long": setup_seed(0, 8, 1, [frame(REPLY, BASE, 1, space + b"\x01")]),
        "card_base_data": setup_seed(0, 8, 1, [frame(REPLY, BASE, 0, space + space[:4])]),
        "disk_space_text": setup_seed(3, 4, 2, [frame(REPLY, SPACE, 0, b" 1234567 ")]),
        "disk_space_texts": setup_seed(2, 0, 0x7F, [
            frame(REPLY, SPACE, 0, b"1e20"), frame(REPLY, SPACE, 0, b"-5"),
            frame(REPLY, SPACE, 0, b"12.75"), frame(REPLY, SPACE, 0, b"abc"),
            frame(REPLY, SPACE, 0, b"inf"), frame(REPLY, SPACE, 0, b"-0")]),
        # Reads as a number but is none; cast to a count it was undefined.
        "disk_space_nan": setup_seed(0, 8, 1, [frame(REPLY, SPACE, 0, b"nan")]),
        "organisation_name": setup_seed(0, 8, 1, [frame(REPLY, NAME, 0, b"Institut du Bati\0")]),
        "organisation_name_full": setup_seed(0, 8, 1, [frame(REPLY, NAME, 0, b"A" * 25)]),
        "organisation_name_gbk": setup_seed(0, 8, 1, [
            frame(REPLY, NAME, 0, "热流实验室".encode("gbk") + b"\0")]),
        "channel_configuration": setup_seed(1, 8, 1, [frame(REPLY, CHANNELS, 0, bytes(40))]),
        # Frames the reader leaves alone: not read replies, or of other commands.
        "not_replies": setup_seed(0, 8, 1, [
            frame(ACK, BASE, 1, space), frame(REFUSE, NAME, 0), frame(PUSH, SPACE, 0, b"77"),
            frame(REPLY, 0x80 + 0x2A, 0, bytes(50))]),
    }


def main():
    write("firstcheck", first_check())
    write("append", append())
    write("appstategate", app_state_gate())
    write("calibration", calibration())
    write("setupreplies", setup_replies())


if __name__ == "__main__":
    main()
