#!/usr/bin/env python3
"""Writes the seed corpora of the reply-path targets: fuzz_replypath, fuzz_readchain,
fuzz_meterdatahandle, fuzz_hiddescriptor, fuzz_hidreports, fuzz_settings and
fuzz_onerequestchain.

Each seed follows the input script its target reads (see the comment at the top of the target);
the seeds are whole, ordinary exchanges and a few broken ones, from which the fuzzer starts.
Run it again after changing a script's layout; it replaces the seeds it writes.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Commands and packet types of the meter protocol.
REPLY, ACCEPTED, EXECUTED, REFUSED, PUSH, LIST_PIECE = 0x10, 0x11, 0x12, 0x13, 0x14, 0x16
ALIVE, RUN_STATE, GPS, BATTERY = 0x23, 0x2A, 0x53, 0x52
START, STOP, REAL_DATA = 0x90, 0x91, 0x92
ORIGINAL_INFO, FACTORY, FACTORY_CH, COMM_CH = 0x86, 0x87, 0x88, 0x82
RUN_CONFIG, TEMPLETS, MODEL_LIB, UNIT_CLASS, CAL_PARAMS, SENSOR_TYPES = (
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB)
DISPLAY, EXT_FUNC, CALIBRATION, SD_LIST = 0xA5, 0xA2, 0x65, 0x71

SIZES = {RUN_STATE: 50, GPS: 20, BATTERY: 20, START: 18, STOP: 30, REAL_DATA: 55,
         ORIGINAL_INFO: 60, FACTORY: 100, FACTORY_CH: 240, COMM_CH: 50, RUN_CONFIG: 400,
         TEMPLETS: 1060, MODEL_LIB: 3510, UNIT_CLASS: 510, CAL_PARAMS: 810, SENSOR_TYPES: 1010,
         DISPLAY: 72, EXT_FUNC: 271}

TYPE_INDEX = {REPLY: 0, ACCEPTED: 1, EXECUTED: 2, REFUSED: 3, PUSH: 4, LIST_PIECE: 5}


def write(corpus, name, data):
    folder = os.path.join(HERE, "corpus", corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# ---- records -------------------------------------------------------------------------------

def run_state(model=30, mode=2, state=1, org=b"Lab"):
    b = bytearray(50)
    b[0], b[1], b[2] = model, mode, state
    b[15:15 + len(org)] = org
    struct.pack_into("<i", b, 35, -28800)
    return bytes(b)


def factory(model=30, version=(3, 1, 0), ext=1):
    b = bytearray(100)
    b[0], b[1] = 8, model
    b[2:7] = b"ZOR-8"
    b[22:25] = bytes(version)
    return bytes(b)


def sensor_types(entries):
    b = bytearray(1010)
    struct.pack_into("<H", b, 0, len(entries))
    for i, (tid, cls) in enumerate(entries):
        b[10 + 20 * i] = tid
        b[11 + 20 * i] = cls
    return bytes(b)


def templet(tid, stype, cls, upper, lower, rtype=0, rcls=0):
    return struct.pack("<BBH10s7sBfffBBHBffbBB", tid, stype, 7, b"HFS-1", b"SN00001", cls, upper,
                       lower, 1.5, 0, rtype, 0, rcls, 0.0, 0.0, -1, 0, 0)


def templets(rows, count=None):
    body = b"".join(templet(*r) for r in rows)
    body = body.ljust(21 * 50, b"\0")
    return struct.pack("<HBB6s", len(rows) if count is None else count, 0, 0, b"") + body


def channel(cid, stype, templet_no, mode=0, cls=10, upper=100.0, lower=-100.0):
    return struct.pack("<BBBBffBBBBBfffB7sH10sB", cid, 1, 1, 0, 90.0, -90.0, 1, stype,
                       templet_no, 0, mode, upper, lower, 1.0, cls, b"", 0, b"", 0)


def run_config(rows):
    return b"".join(channel(*r) for r in rows)


def ext_func(stype=1, cls=10):
    manual = bytes([2, 1, 1, 1]) + struct.pack("<f", 30.0) + bytes(12)
    row = bytes([4, 0, 1]) + bytes(7) + bytes([3, 2, 1]) + struct.pack("<f", 100.0) + bytes(4)
    row += bytes([stype, cls]) + struct.pack("<ffiBi", 1000.0, -1000.0, 0, 2, 0) + bytes(10)
    return manual + bytes([1]) + row * 5


def real_data(index, values):
    items = b"".join(struct.pack("<Bf", i, v) for i, v in enumerate(values))
    group = struct.pack("<BBiI", 1, 10 + len(items), 1767254400 + index, index) + items
    return group.ljust(55, b"\0")


def gps(lon=116.39, lat=39.9):
    return struct.pack("<Bff", 1, lon, lat).ljust(20, b"\0")


# ---- fuzz_replypath: [flags][flagsB] then per chunk [sel]... [piece] ----------------------------
# flags: bits 0-1 model, 2-3 run state, 4-5 the meter being detected, 6 no session (the meter's
# initial reads), 7 the debug level that dumps frames.
# sel: bit 7 meter B; bits 4-6 all set: raw bytes [n][bytes]; else a frame of type sel & 7
# [cmd][add][len lo][len hi][payload], bit 3 allows payloads above 2047 bytes.

def rp_frame(ptype, cmd, payload=b"", add=0, meter_b=False, piece=0):
    sel = TYPE_INDEX[ptype] | (0x80 if meter_b else 0) | (0x08 if len(payload) > 2047 else 0)
    return bytes([sel, cmd, add]) + struct.pack("<H", len(payload)) + payload + bytes([piece])


def rp_raw(data, meter_b=False, piece=0):
    return bytes([0x70 | (0x80 if meter_b else 0), len(data)]) + data + bytes([piece])


READY = 2 << 2
OPENED = 0 << 2
ACQUIRING = 3 << 2
DETECT_A = 1 << 4
NO_SESSION = 1 << 6

TYPES_REC = sensor_types([(1, 10), (2, 2), (3, 1), (4, 10)])
TEMPLETS_REC = templets([(1, 1, 10, 500.0, -500.0), (2, 2, 2, 200.0, -20.0, 3, 1),
                     (3, 4, 10, 50.0, -50.0)])
CONFIG_REC = run_config([(1, 1, 1), (2, 2, 2, 0, 2, 200.0, -20.0), (3, 1, 3), (4, 3, 2, 2, 1),
                     (5, 0, 0), (6, 0, 0), (7, 0, 0), (8, 0, 9)])


def replypath_seeds():
    live = bytes([READY, READY])
    live += rp_frame(EXECUTED, START, struct.pack("<B15sBB", 1, b"A0001", 1, 0))
    for i in range(3):
        live += rp_frame(PUSH, REAL_DATA, real_data(i, [1.5, 2.5, 20.0]), piece=7)
    live += rp_frame(PUSH, GPS, gps()) + rp_frame(PUSH, RUN_STATE, run_state(state=2))
    live += rp_frame(PUSH, STOP, struct.pack("<B15sBB", 1, b"A0001", 2, 0).ljust(30, b"\0"))
    write("replypath", "live_run", live)

    tables = bytes([READY, READY])
    tables += rp_frame(REPLY, SENSOR_TYPES, TYPES_REC) + rp_frame(REPLY, TEMPLETS, TEMPLETS_REC)
    tables += rp_frame(REPLY, RUN_CONFIG, CONFIG_REC) + rp_frame(PUSH, EXT_FUNC, ext_func())
    tables += rp_frame(PUSH, SENSOR_TYPES, sensor_types([(1, 11), (2, 3)]), piece=13)
    tables += rp_frame(PUSH, TEMPLETS, templets([], count=0))
    write("replypath", "tables", tables)
    # The same blocks before the detection listed the meters: its store keeps them.
    write("replypath", "tables_without_session",
          bytes([READY | NO_SESSION, READY | NO_SESSION]) + tables[2:])

    chain = bytes([OPENED | DETECT_A | NO_SESSION, READY])
    chain += rp_frame(REPLY, ALIVE, b"", add=2)
    chain += rp_frame(REPLY, RUN_STATE, run_state())
    chain += rp_frame(REPLY, ORIGINAL_INFO, bytes(60))
    chain += rp_frame(REPLY, FACTORY, factory())
    chain += rp_frame(REPLY, FACTORY_CH, bytes(240))
    chain += rp_frame(REPLY, CAL_PARAMS, bytes(810))
    chain += rp_frame(REPLY, MODEL_LIB, bytes(3510))
    chain += rp_frame(REPLY, UNIT_CLASS, bytes(510))
    chain += rp_frame(REPLY, SENSOR_TYPES, TYPES_REC)
    chain += rp_frame(REPLY, TEMPLETS, TEMPLETS_REC, meter_b=True)
    chain += rp_frame(REPLY, TEMPLETS, TEMPLETS_REC)
    write("replypath", "initial_reads", chain)

    two = bytes([ACQUIRING, ACQUIRING | 2])  # B is a MERO meter
    for i in range(4):
        two += rp_frame(PUSH, REAL_DATA, real_data(i, [float(i)] * 8), meter_b=bool(i & 1),
                        piece=5)
    piece = struct.pack("<HBB6s", 21, 0, 2, b"") + templet(1, 1, 10, 5.0, -5.0) * 2
    two += rp_frame(REPLY, TEMPLETS, piece, meter_b=True)
    two += rp_frame(REFUSED, DISPLAY) + rp_frame(ACCEPTED, 0x12) + rp_frame(LIST_PIECE, SD_LIST,
                                                                          bytes(40))
    write("replypath", "two_meters", two)

    broken = bytes([READY | 0x80, READY])
    broken += rp_raw(b"\x00\x01\xff\x55\x10\x05\x00\x2a")
    broken += rp_raw(b"\x01\x02\x03\x04\x05\xee\xff")
    broken += rp_frame(REPLY, 0x00, b"x") + rp_frame(0x10, 0x15, b"")
    broken += rp_frame(EXECUTED, START, bytes(19)) + rp_frame(REPLY, CALIBRATION, bytes(372))
    broken += rp_frame(REPLY, RUN_CONFIG, bytes(5000))
    write("replypath", "broken", broken)


# ---- fuzz_readchain: [shape] then ops; op bits 1-3: 0-2 answer [add][block], 3 late answer
# [which][block][add], 4 any frame [type][cmd][add][n][bytes], 5 refusal, 6-7 tick --------------

CHAIN_ORDER = [RUN_STATE, ORIGINAL_INFO, FACTORY, FACTORY_CH, CAL_PARAMS, MODEL_LIB, UNIT_CLASS,
               SENSOR_TYPES, TEMPLETS, RUN_CONFIG, COMM_CH, DISPLAY, EXT_FUNC, BATTERY]


def rc_answer(cmd, add=2, device=0):
    block = {RUN_STATE: run_state(), FACTORY: factory(), SENSOR_TYPES: TYPES_REC,
             TEMPLETS: TEMPLETS_REC, RUN_CONFIG: CONFIG_REC, EXT_FUNC: ext_func()}.get(
                 cmd, bytes(SIZES.get(cmd, 0)))
    return bytes([device, add]) + block


def rc_tick():
    return bytes([6 << 1])


def readchain_seeds():
    whole = bytes([0]) + rc_answer(ALIVE)
    for cmd in CHAIN_ORDER:
        whole += rc_answer(cmd)
    write("readchain", "whole_chain", whole)

    two = bytes([1]) + rc_answer(ALIVE)
    for cmd in CHAIN_ORDER:
        two += rc_answer(cmd)
    two += rc_answer(ALIVE) + rc_answer(RUN_STATE) + rc_tick() * 3
    write("readchain", "two_meters_second_silent", two)

    silent = bytes([0]) + rc_tick() * 4
    write("readchain", "silent", silent)

    late = bytes([0]) + rc_answer(ALIVE) + rc_tick() * 2 + rc_answer(RUN_STATE)
    late += bytes([3 << 1, 0]) + run_state() + bytes([0])  # the ALIVE... request answered again
    late += bytes([5 << 1]) + rc_tick() * 2 + rc_answer(ORIGINAL_INFO)
    late += bytes([4 << 1, 2, TEMPLETS, 0, 4]) + b"\x00\x00\x00\x00"
    write("readchain", "late_and_refused", late)

    # A meter that refuses every request between the resends: a refusal is an answer, but the
    # resends since the chain last moved on still count to the bound.
    refusing = bytes([0]) + rc_answer(ALIVE) + (rc_tick() * 2 + bytes([5 << 1])) * 15
    write("readchain", "refusals_between_resends", refusing)

    update = bytes([0]) + rc_answer(ALIVE, add=1)
    update += bytes([4 << 1, 3, ALIVE, 2, 0])  # pushed: back in application mode
    write("readchain", "update_mode", update)

    # Found by libFuzzer: a meter that pushed the start (or stop) of a recording while it was
    # greeted or read was no longer supervised, and the detection waited for it for ever.
    write("readchain", "start_pushed_while_read",
          bytes([0, 0x90, 0x2D, 0x69, 0x73, 0x90, 0x2D, 0x69, 0x73]))
    write("readchain", "stop_pushed_before_greeting_answered",
          bytes.fromhex("8108 0391 4d0f 0030 6000 0000 0021"))


# ---- fuzz_meterdatahandle: [shape] [stored records by shape bits] then [op][record]... ---------

def meterdatahandle_seeds():
    stored = bytes([0x0F]) + TYPES_REC + TEMPLETS_REC + CONFIG_REC + ext_func()
    write("meterdatahandle", "types_change",
          stored + bytes([0]) + sensor_types([(1, 11), (2, 3), (3, 1), (4, 10)]))
    write("meterdatahandle", "types_equal", stored + bytes([0]) + TYPES_REC)
    write("meterdatahandle", "templets_then_config",
          stored + bytes([1]) + templets([(1, 1, 11, 10.0, -10.0)], count=40) + bytes([2]) +
          run_config([(i + 1, 1, 1) for i in range(8)]))
    write("meterdatahandle", "empty_templets",
          bytes([0]) + bytes([1]) + templets([], count=0) + bytes([0]) + TYPES_REC)


# ---- fuzz_hiddescriptor: the descriptor bytes ---------------------------------------------------

def hiddescriptor_seeds():
    meter = bytes.fromhex("0600ff0901a1011500 26ff00 7508 9540 0901 8102 0901 9102 c0".replace(" ", ""))
    write("hiddescriptor", "meter_64", meter)
    numbered = bytes.fromhex("0600ff0901a1018501150026ff0075089540090181028502"
                             "9510090291020902b102c0")
    write("hiddescriptor", "numbered", numbered)
    write("hiddescriptor", "push_pop", bytes.fromhex("75089504a4950881029591b4810 2"
                                                     .replace(" ", "")))
    write("hiddescriptor", "long_item", bytes.fromhex("fe0201aabb750895028102"))
    write("hiddescriptor", "cut_short", bytes.fromhex("750896ff"))


# ---- fuzz_hidreports: [shape] then [len][len + 1 bytes]..., FF FF unplugs and plugs again -------

def report(count, data=b"", numbered=False, total=64):
    body = bytes([count]) + data
    return (b"\x01" if numbered else b"") + body.ljust(total, b"\0")


def hr(rep):
    return bytes([len(rep) - 1]) + rep


def hidreports_seeds():
    frame = bytes.fromhex("ff551402005300ee") + b"\x01\x02"
    write("hidreports", "plain_64", bytes([0]) + hr(report(len(frame), frame)) + hr(report(63,
                                                                                    bytes(63))))
    write("hidreports", "numbered_65", bytes([8]) + hr(report(10, bytes(range(10)), True)))
    write("hidreports", "count_too_big", bytes([0]) + hr(report(200, b"abc", total=8)))
    write("hidreports", "short_reports", bytes([3]) + hr(b"\x05\x01") + hr(b"\x00"))
    write("hidreports", "unplugged", bytes([0]) + hr(report(3, b"xyz")) + b"\xff\xff" +
          hr(report(2, b"ok")))


# ---- fuzz_settings: the settings file ---------------------------------------------------------------

def settings_seeds():
    write("settings", "defaults", b"")
    write("settings", "program", (
        "[System]\r\nLanguageID=2\r\nDefaultComPort=/dev/ttyUSB0\r\nDebugLevel=3\r\n"
        "IsAutoSave=1\r\nIsClient=0\r\nIsSensorCalibration=1\r\nFactorySettingParam=morvel_spanish"
        "\r\n[Channel1]\r\nTextColor=255\r\n[Channel8]\r\nTextColor=$80000005\r\n"
        "[Run]\r\nLastLeft=-20\r\n").encode())
    write("settings", "replacements", (
        "[Settings]\nMeterTextCodec=GB18030\nCsvLegacyCodec=Big5\nFactoryPassword=123456\n"
        "PasswordSalt=x\n[Map]\nAppKey.ZOR8-Lab=abcDEF123\nApiUrl=https://api.example.org/api\n"
        "HomePageUrl=http://example.org/\nCheckTimeoutMs=250\n").encode())
    write("settings", "odd_values", (
        "\ufeff[System]\nLanguageID=0x7\nDefaultComPort=\"COM3\"\nDebugLevel=99999999999\n"
        "[Map]\nAppKey.ZOR8-Lab=a\"><script>\nApiUrl=javascript:alert(1)\n"
        "[Settings]\nMeterTextCodec=no-such-codec\n").encode("utf-8"))


# ---- fuzz_onerequestchain: [resends] then [kind][arg][len][payload]... --------------------------

STEP, PARAM_INIT, READ_BLOCK, WRITE_BLOCK, PASSWORD, ANNOUNCE = range(6)


def op(kind, arg=0, payload=b""):
    return bytes([kind, arg, len(payload)]) + payload


def start(what, payload=b""):
    return op(0, what, payload)


ANSWER, LOSE, TIME_OUT, CANCEL = op(1), op(3), op(5), op(6)


def odd(type_index, payload=b""):
    return op(2, type_index, payload)


def onerequest_seeds():
    write("onerequestchain", "step_answered", bytes([3]) + start(STEP) + ANSWER)
    write("onerequestchain", "read_block", bytes([3]) + start(READ_BLOCK) + ANSWER)
    write("onerequestchain", "read_block_wrong_size", bytes([3]) + start(READ_BLOCK) +
          odd(0, bytes(200)))
    write("onerequestchain", "write_block_accepted_then_reply", bytes([1]) +
          start(WRITE_BLOCK, bytes(range(40))) + odd(1) + odd(0, bytes(40)))
    write("onerequestchain", "refused", bytes([0]) + start(PARAM_INIT) + odd(3))
    write("onerequestchain", "silent", bytes([3]) + start(ANNOUNCE) + TIME_OUT + TIME_OUT + LOSE)
    # A resend, both answers: the second is late and must not end the next request.
    write("onerequestchain", "late_after_resend", bytes([2]) + start(PARAM_INIT) + TIME_OUT +
          ANSWER + start(PARAM_INIT) + ANSWER + ANSWER)
    write("onerequestchain", "password_late", bytes([2]) + start(PASSWORD) + TIME_OUT + ANSWER +
          start(PASSWORD) + ANSWER + ANSWER)
    write("onerequestchain", "cancel_restart", bytes([0]) + start(STEP) + CANCEL + start(STEP) +
          ANSWER + ANSWER)
    write("onerequestchain", "other_commands", bytes([0]) + start(PARAM_INIT) +
          op(4, 0x65, b"\x03\x12\x00") + op(4, 0x4E, b"\x02") + op(7, 2) + ANSWER)


if __name__ == "__main__":
    replypath_seeds()
    readchain_seeds()
    meterdatahandle_seeds()
    hiddescriptor_seeds()
    hidreports_seeds()
    settings_seeds()
    onerequest_seeds()
