#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Each seed is a small input that the target's parser takes whole (a complete result, an
accepted answer, a checksum-valid settings image, a readable boot image ...), so that a
fuzz run starts from what valid data can hold instead of having to find it. The input
layouts are described at the top of each target's source in tests/fuzz/.

Run from anywhere: python3 tools/make_fuzz_corpus.py (the folders are replaced).
"""
import math
import os
import shutil
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus")
FRAGMENT = 1440


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(v):
    return struct.pack("<f", v)


def framed(datagrams):
    """The targets' framing: a u16 length before each datagram."""
    return b"".join(u16(len(d)) + d for d in datagrams)


def reply(seq, rtype, payload, result_id=0, echo=(0, 0, 0, 0, 0), traces=0, extra=0, points=0, count=1, index=0):
    header = bytes([0x93, seq & 0xFF, result_id & 0xFF, rtype & 0xFF])
    header += b"".join(u32(w) for w in echo)
    header += bytes([traces, extra]) + u16(points) + bytes([count, index]) + u16(len(payload))
    return header + payload


def result(seq, rtype, data, result_id=1, echo=(0, 0, 0, 0, 0), traces=1, extra=0, points=0):
    """The fragments of one result, 1440 payload bytes each."""
    pieces = [data[k:k + FRAGMENT] for k in range(0, max(len(data), 1), FRAGMENT)]
    return [reply(seq, rtype, p, result_id, echo, traces, extra, points, len(pieces), i) for i, p in enumerate(pieces)]


def trace(points, extra_words=0, top=-20.0, bottom=-120.0, wide=False):
    """Extra words, the top and bottom levels, then the samples of one trace."""
    samples = b""
    for j in range(points):
        s = int(127 + 100 * math.sin(j / 7.0))
        samples += u16(s * 257) if wide else bytes([s])
    return b"\0" * (4 * extra_words) + f32(top) + f32(bottom) + samples


def device_info(family=2):
    info = bytearray(256)
    info[1] = family
    struct.pack_into("<HH", info, 48, 9, 6000)
    info[53:67] = bytes([100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5])
    info[73:78] = bytes([10, 5, 4, 2, 1])
    struct.pack_into("<I", info, 0x64, 0)
    info[0x70], info[0x71], info[0x73] = 20, 1, 10
    return bytes(info)


def device_info_with_setup(mode=0, iq_pairs=4096):
    payload = bytearray(464 - 32)
    payload[0:256] = device_info()
    payload[290 - 32] = mode
    struct.pack_into("<I", payload, 312 - 32, 0x40000001)
    struct.pack_into("<I", payload, 460 - 32, iq_pairs)
    return bytes(payload)


def text_reply(seq, kind, text, code=0):
    """A 0xF0 reply: the answer code, the text length n (the kind byte and the text), the
    kind and the text; the payload is n + 4 bytes."""
    body = bytes([kind]) + text.encode()
    return reply(seq, 0xF0, bytes([0, code]) + u16(len(body)) + body)


def gnss(seq, fix=9, heading=271.25):
    payload = struct.pack("<iiiIB3xfff", 37774929, -122419416, 1520, 45296000, fix, 1.5, -0.5, heading)
    return reply(seq, 0xF3, payload)


def raw_packets(kind, data, per_packet=256):
    """Raw capture packets: 'l', the kind, the packet number, the last flag, the length."""
    pieces = [data[k:k + per_packet] for k in range(0, len(data), per_packet)]
    out = []
    for n, p in enumerate(pieces):
        word = 0x6C | (kind << 8) | ((n & 0x1FF) << 11) | ((n == len(pieces) - 1) << 20) | (len(p) << 21)
        out.append(u32(word) + p)
    return out


def cell_record(cells=2, nr=False):
    r = bytearray(234)
    r[0] = cells
    for c in range(min(cells, 8)):
        for base, value in ((2, -8500), (18, -8700), (34, -9000), (50, -9100)):
            struct.pack_into("<h", r, base + 2 * c, value - 100 * c)
        for base in (66, 82, 98, 114):
            struct.pack_into("<H", r, base + 2 * c, [64000, 0, 65535, 32768][(base - 66) // 16])
        struct.pack_into("<H", r, 130 + 2 * c, (123 * 8 + 2) if nr else 123 + 178 * c)
        struct.pack_into("<h", r, 146 + 2 * c, 3)
        struct.pack_into("<h", r, 162 + 2 * c, 45 if c == 0 else 0x7FFF)
        r[178 + c] = 128
        r[186 + c] = 0xF6 if c == 0 else 127
        struct.pack_into("<I", r, 196 + 4 * c, 0x0265A3F0 if c == 0 else 0xFFFFFFFF)
    return bytes(r)


def write(target, seeds):
    folder = os.path.join(ROOT, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def reply_stream():
    seq = 7
    head = lambda mode, flags, points, traces, extra: bytes([mode, seq, flags]) + u16(points) + bytes([traces, extra])
    spectrum = result(seq, 0, trace(3001, extra_words=2), result_id=3, traces=1, extra=2, points=3001)
    setup = bytearray(64)
    setup[0] = 1
    return {
        "spectrum_result": head(0, 0, 3001, 1, 2) + framed(spectrum),
        "spectrum_paused": head(0, 1, 3001, 1, 2) + framed(spectrum),
        "result_out_of_order": head(0, 0, 3001, 1, 2) + framed([spectrum[0], spectrum[2], spectrum[1]] + spectrum),
        "messages": head(0, 0, 1001, 1, 0) + framed([
            text_reply(seq, 7, "SA Running"), text_reply(seq, 12, "debug line"), text_reply(seq, 3, "note"),
            gnss(seq), gnss(seq, fix=0xFF, heading=400.0),
            reply(seq, 0xF1, device_info()), reply(seq, 0xF2, device_info_with_setup()),
            reply(seq, 0xF5, bytes([0, 0, 0, 0]) + bytes(setup)),
            reply(seq, 0xF5, bytes([12, 0, 0, 0]) + bytes(setup))]),
        "captures": head(0, 0, 1001, 1, 0) + framed(
            [reply(seq, 0xF2, device_info_with_setup(iq_pairs=256))] +
            raw_packets(0, bytes(range(256)) * 3) + raw_packets(4, b"log" * 100) +
            raw_packets(3, b"\1" * 4) + raw_packets(2, b"\2" * (4 * 256 + 32), per_packet=512)),
        "continuous_iq": head(0, 2 | 1 << 2, 1001, 1, 0) + framed(
            [reply(seq, 0xF2, device_info_with_setup(iq_pairs=256))] +
            raw_packets(2, b"\3" * (4 * 256 + 32), per_packet=512) * 3),
    }


def link_answers():
    seq = 9
    return {
        "handshake_answers": bytes([seq, 4, 0]) + framed([reply(seq, 0, bytes([0, 5, 0, 0])),
                                                          text_reply(seq, 7, "state", code=3)]),
        "device_information": bytes([seq, 1, 0]) + framed([reply(seq, 0xF2, device_info_with_setup(mode=0))]),
        "new_address": bytes([seq, 21, 0]) + framed([reply(seq, 0xF1, device_info())]),
        "plain_ack": bytes([seq, 5, 1]) + framed([reply(seq, 0xF4, u32(5), echo=(0x0014780A, 950000, 0, 0, 0))]),
    }


def boot_image():
    def records(lengths):
        out = b""
        for i, n in enumerate(lengths):
            body = bytearray(n)
            if n >= 4:
                body[3] = i & 0xFF
            out += u16(n) + bytes(body)
        return out
    return {
        "image": records([1024] * 4 + [64, 8]),
        "image_ends_with_zero": records([256, 40]) + u16(0) + b"rest",
        "long_record_ends": records([128]) + u16(1476) + b"\0" * 16,
        "length_not_multiple_of_4": records([128, 6]),
        "short_read": records([64]) + u16(512) + b"\0" * 10,
        "empty_length": b"\x05",
    }


def settings_image(variant, wave_speed=5900, averaging=10):
    image = bytearray(748)
    struct.pack_into("<5I", image, 0, 0x0014780A, 950000, 0x003FC014, 0x00000400, 0x00280140)
    image[20] = 0
    image[21] = variant
    image[22] = 1
    struct.pack_into("<5I", image, 24, 0x40000001, 0x7D000000, 13, 0x01000000, 0)
    for t in range(4):  # the latest channel lists
        base = 476 + 64 * t
        image[base + 20] = t
        image[base + 22] = 3
        struct.pack_into("<3I", image, base + 24, 874200, 939000, 954000)
    struct.pack_into("<HHHH", image, 734, 100, averaging, 0x264B, wave_speed)
    checksum = sum(struct.unpack_from("<186I", image, 0)) & 0xFFFFFFFF
    struct.pack_into("<I", image, 744, checksum)
    return bytes(image)


def config_files():
    table = b"".join(u32((tag << 24) | khz) for tag, khz in
                     [(4, 763250), (7, 2524950), (1, 874200), (2, 1800000), (14, 2600000), (13, 1850000)])
    table += u32(8000000) * (150 - 6)
    return {
        "settings_hxt": bytes([0 | 0 << 2]) + settings_image(1),
        "settings_vka": bytes([0 | 1 << 2]) + settings_image(2),
        "settings_peb": bytes([0 | 2 << 2]) + settings_image(3, averaging=600),
        "settings_repaired": bytes([0x10 | 1 << 2]) + settings_image(1),
        "address_embedded": bytes([1]) + b"400\n192.168.1.20\n",
        "address_hex_octal": bytes([1]) + b"0x12C\n010.0.0.0x5\n\nnotes",
        "address_default": bytes([1]) + b"300\n0.0.0.5\n\n\n\nGUI type definition:\n",
        "preset_table": bytes([2, 20]) + table,
        "preset_table_late_pick": bytes([2 | 1 << 5, 3]) + table,
    }


def mode_files():
    points, traces = 5, 1
    saved = b"\0" * 24 + b"".join(struct.pack("<h", v) for v in (-2000, -4000, -6000, -8000, -9999))
    mask = b"100,3\n500,10\n1000,20\n5000,40\n20000,60\n"
    return {
        "saved_trace_current": bytes([2]) + u16(points - 1) + bytes([traces - 1]) + u16(0) + u16(0) + saved,
        "saved_trace_other_settings": bytes([0]) + u16(points - 1) + bytes([0]) + u16(0) + u16(0) + saved,
        "mask": bytes([1]) + u16(1000) + bytes([0]) + u16(50) + u16(1) + mask,
        "mask_fine_spacing": bytes([1]) + u16(3000) + bytes([0]) + u16(7) + u16(3) + b"0,1\n1,2\n2,3\n",
    }


def client_results():
    seq = 1
    lte = cell_record(2)
    nr = cell_record(1, nr=True)
    madf = b"\0" * 8 + struct.pack("<h", 135) + b"\0\0" + bytes(range(256))
    record = bytearray(40)
    struct.pack_into("<IiiI", record, 4, 45296, 37774929, -122419416, 0)
    record[18], record[31] = 9, 12
    struct.pack_into("<hhH", record, 32, -4550, -3820, 200)
    return {
        "spectrum_8bit": framed(result(seq, 0, trace(3001, extra_words=2), traces=1, extra=2, points=3001)),
        "spectrum_16bit": framed(result(seq, 0, trace(500, wide=True), echo=(1 << 26, 0, 0, 0, 0), points=500)),
        "cells": framed(result(seq, 8, lte, result_id=2) + result(seq, 9, nr, result_id=3) +
                        result(seq, 10, lte, result_id=4)),
        "direction_finding": framed(result(seq, 14, madf, echo=(0, 0, 0, 0, 5 << 22))),
        "record_and_counts": framed(result(seq, 15, bytes(record), result_id=5) + result(seq, 6, u32(3), result_id=6) +
                                    result(seq, 13, bytes([4]), result_id=7) +
                                    result(seq, 11, b"\0" * 256 + bytes([17]), result_id=8)),
        "ultrasonic": framed(result(seq, 2, u32(0x1234), result_id=9) + result(seq, 4, f32(0.5) + f32(1.5), result_id=10) +
                             result(seq, 5, f32(0.9) + f32(2.0), result_id=11) +
                             result(seq, 7, bytes([20, 50, 0, 0]) + trace(100, extra_words=0), result_id=12,
                                    extra=1, points=100)),
    }


def client_answers():
    seq = 0  # the first request's sequence; each datagram answers the next request
    return {
        "answers": bytes([1]) + framed([
            reply(0, 0, bytes([0, 3, 0, 0])), text_reply(0, 7, "x", code=2),
            reply(0, 0xF1, device_info()), reply(0, 0xF2, device_info_with_setup(mode=8)),
            gnss(0), reply(0, 0xF4, u32(950000)), reply(0, 0x20, b"")]),
        "answers_in_sequence": bytes([0]) + framed([reply(seq, 0xF2, device_info_with_setup()),
                                                    reply(seq + 1, 0xF3, gnss(0)[32:])]),
    }


def client_capture():
    head = lambda pairs, words: u16(pairs) + u16(words)
    return {
        "iq_block": head(256, 0) + framed(raw_packets(2, bytes(range(256)) * 4 + b"\0" * 32, per_packet=512)),
        "iq_block_packet_lost": head(256, 0) + framed(
            [p for k, p in enumerate(raw_packets(1, b"\7" * (1024 + 32), per_packet=256)) if k != 2]),
        "debug_stream": head(0, 0) + framed(raw_packets(0, b"debug" * 200)),
        "result_log": head(0, 0) + framed(raw_packets(4, b"log" * 300, per_packet=300)),
        "spectrum_record": head(0, 100) + framed(raw_packets(3, b"\5" * 404, per_packet=200)),
        "too_many_packets": head(16, 0) + framed(raw_packets(2, b"\6" * 400, per_packet=100)),
    }


def bit_reverse32(v):
    return int("{:032b}".format(v & 0xFFFFFFFF)[::-1], 2)


def update_file():
    def update(program, image, version=20260427, check=None):
        p, d = len(program), len(image)
        word = bit_reverse32(p ^ d) if check is None else check
        return u32(p) + u32(d) + u32(word) + u32(version) + program + image
    program, image = b"\x7fELF" + bytes(range(200)), bytes(range(256)) * 3
    return {
        "good": b"\0" + update(program, image),
        "good_newer": b"\0" + update(program, image, 20260501),
        "equal_sizes": b"\0" + update(b"P" * 64, b"D" * 64),
        "cut_in_image": b"\0" + update(program, image)[:-5],
        "sizes_from_input": b"\1" + u16(40) + u16(24) + b"\0" * 12 + bytes(range(64)),
        "lower_version": b"\0" + update(program, image, 20260426),
        "bad_check_word": b"\0" + update(program, image, check=0x12345678),
    }


def iq_header():
    def newer(pairs, block, scale, lat=37774929):
        return (u32(8750000) + u16(0) + bytes([40, 0xF9]) + struct.pack("<iii", lat, -122419416, 1520) +
                u32(34205000) + u32(pairs) + u32(block) + f32(scale) + f32(50.0))

    def older(r1, r2, k1, k2, k3, pairs, q):
        return u32(875000) + u16(r1) + u16(r2) + u32(k1) + u32(k2) + u32(k3) + f32(0.5) + u32(pairs) + \
            struct.pack("<b", q) + bytes([20, 0, 0])
    tone = b"".join(struct.pack("<hh", int(300 + 1000 * math.cos(2 * math.pi * k / 16)),
                                int(-200 + 1000 * math.sin(2 * math.pi * k / 16))) for k in range(64))
    return {
        "newer_scaled": newer(4, 0, -0.5) + struct.pack("<8h", 100, 200, -300, 400, 5, 6, 7, 8),
        "newer_tone": newer(64, 16, 1.0) + tone,
        "newer_no_gps": newer(2, 0, 1.0, lat=90000001) + struct.pack("<4h", 1, 2, 3, 4),
        "newer_claims_more": newer(1 << 29, 0, 1.0) + b"\1\0" * 21,
        "older_block": older(25, 2, 5, 3, 7, 16, -2) + tone[:64],
        "older_zero_divisor": older(10, 1, 0, 1, 0, 4, 1) + b"\1\0" * 8,
    }


def main():
    write("reply_stream", reply_stream())
    write("link_answers", link_answers())
    write("boot_image", boot_image())
    write("config_files", config_files())
    write("mode_files", mode_files())
    write("client_results", client_results())
    write("client_answers", client_answers())
    write("client_capture", client_capture())
    write("update_file", update_file())
    write("iq_header", iq_header())


if __name__ == "__main__":
    main()
