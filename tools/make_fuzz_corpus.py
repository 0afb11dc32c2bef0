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


def u16be(v):
    return struct.pack(">H", v & 0xFFFF)


def words(extra, points, traces=1, top=-20.0, bottom=-120.0):
    """A result as a mode decodes it: the extra words (bytes, padded to whole words), the
    top and bottom levels, then one sample byte per point of each trace."""
    extra = extra + b"\0" * (-len(extra) % 4)
    samples = b""
    for t in range(traces):
        samples += bytes(int(127 + 100 * math.sin(j / 7.0 + t)) & 0xFF for j in range(points))
    samples += b"\0" * (-len(samples) % 4)
    return extra + f32(top) + f32(bottom) + samples


SETTINGS_WORDS = b"".join(u32(w) for w in (0x0014780A, 950000, 0x003FC014, 0x00000400, 0x00280140))
SPANA_SETUP = b"".join(u32(w) for w in (0x40000001, 0x7D000000, 13, 0x01000000, 0))


def echo_test_results():
    def setup(scale=0, domain=0, span_us=100, compression=2):
        b = bytearray(12)
        b[1] = compression
        struct.pack_into("<H", b, 2, 5000)
        b[4], b[5] = scale, domain
        struct.pack_into("<HHH", b, 6, span_us, 10, 1)
        return bytes(b)

    def head(su, points, traces, extra, speed=5900, markers=(100, 400)):
        return su + SETTINGS_WORDS + u16(points) + bytes([traces - 1, extra]) + u16(speed) + struct.pack("<ii", *markers)
    return {
        "time_domain": head(setup(), 1000, 1, 0) + words(b"", 1000),
        "frequency_domain": head(setup(domain=1), 500, 2, 0) + words(b"", 500, 2),
        "full_wave": head(setup(scale=2, span_us=3000), 1000, 1, 2) + words(b"\1" * 8, 1000),
        "linear_three_traces": head(setup(scale=1), 200, 3, 0, speed=3200) + words(b"", 200, 3),
        "short_result": head(setup(), 1000, 1, 0) + words(b"", 100),
        "markers_outside": head(setup(), 10, 1, 0, markers=(-5, 1 << 30)) + words(b"", 10),
    }


def response_setup(domain=0, span_tens=5):
    b = bytearray(16)
    struct.pack_into("<H", b, 0, 2500)
    b[4], b[5], b[6], b[7] = 100, 16, 2, 1
    b[8], b[9], b[11], b[12], b[13] = domain, span_tens, 0, 0, 50
    return bytes(b)


def response_result():
    def head(su, points, traces, extra, speed=5900, markers=(10, 300)):
        return su + SETTINGS_WORDS + u16(points) + bytes([traces - 1, extra]) + u16(speed) + struct.pack("<ii", *markers)
    return {
        "frequency": head(response_setup(), 512, 1, 0) + words(b"", 512),
        "time": head(response_setup(domain=1, span_tens=10), 1000, 1, 0) + words(b"", 1000),
        "two_traces": head(response_setup(), 400, 2, 0) + words(b"", 400, 2),
        "extra_words": head(response_setup(), 300, 1, 4) + words(b"\5" * 16, 300),
        "short": head(response_setup(), 512, 1, 0) + words(b"", 16),
    }


def deconvolution_result():
    def record(state=3, start=100, length=200, r=0.97, evm=0.03):
        return u32(state | start << 4 | length << 18) + f32(r) + f32(evm) + struct.pack("<6h", -2000, -1500, -2500, 10, 20, 30)

    def head(points, traces, extra, scale=10, split=0):
        return response_setup() + u16(points) + bytes([traces - 1, extra, scale]) + u16(split)
    return {
        "calibrated": head(1000, 1, 6) + words(record(), 1000),
        "calibrating": head(1000, 1, 6) + words(record(state=1), 1000),
        "two_traces": head(500, 2, 6, split=40) + words(record(), 500, 2),
        "window_past_trace": head(100, 1, 6) + words(record(start=90, length=500), 100),
        "no_record": head(200, 1, 0) + words(b"", 200),
    }


def wide_span_result():
    def head(points, traces=1, extra=0, setup=SPANA_SETUP):
        return bytes([10, 20, 50, 100, 200, 250]) + bytes([1, 2, 4, 8, 16, 32]) + u16(9) + u16(6000) + setup + \
            u16be(points) + bytes([traces - 1, extra])
    return {
        "sweep": head(3001) + words(b"", 3001),
        "two_traces": head(1001, 2) + words(b"", 1001, 2),
        "extra_words": head(2000, 1, 3) + words(b"\2" * 12, 2000),
        "other_setup": head(501, setup=b"".join(u32(w) for w in (0x40000011, 0x7D000000, 200, 0x01000000, 5000))) + words(b"", 501),
        "short": head(3001) + words(b"", 10),
    }


def analyser_head(points, traces=1, extra=0, spans=bytes([100, 50, 40, 20, 10, 5, 2, 1])):
    return spans + SPANA_SETUP + u16be(points) + bytes([traces - 1, extra])


def ultrasonic_spectrum_result():
    return {
        "spectrum": analyser_head(1001) + words(b"", 1001),
        "three_traces": analyser_head(500, 3) + words(b"", 500, 3),
        "extra_words": analyser_head(800, 1, 2) + words(b"\7" * 8, 800),
        "empty_span_table": analyser_head(1001, spans=bytes(8)) + words(b"", 1001),
        "short": analyser_head(1001) + words(b"", 50),
    }


def peb_vna_result():
    return {
        "log": analyser_head(1001) + bytes([0, 3]) + words(b"", 1001),
        "linear": analyser_head(1001) + bytes([1, 10]) + words(b"", 1001),
        "two_traces_phase": analyser_head(600, 2) + bytes([2, 0]) + words(b"", 600, 2),
        "extra_words": analyser_head(400, 1, 2) + bytes([3, 255]) + words(b"\3" * 8, 400),
    }


def phase_noise_result():
    def record(decades=4):
        b = u32(1000) + u32(decades)
        b += b"".join(struct.pack("<h", -8000 - 500 * k) for k in range(2 * (decades + 2)))
        return b
    return {
        "four_decades": bytes([0x10, 0x00, 0]) + u16be(600) + words(b"", 600),
        "record": bytes([0x10, 0x00, 8]) + u16be(400) + words(record(), 400),
        "narrow_span": bytes([0x01, 0x00, 0]) + u16be(100) + words(b"", 100),
        "wide_span": bytes([0xFF, 0x7F, 0]) + u16be(599) + words(b"", 599),
    }


def density(points, traces, results, width=120, height=60, extra=0, extra_bytes=b""):
    return bytes([extra]) + u16be(points - 1) + bytes([traces - 1, results - 1, width - 2, height - 2]) + \
        words(extra_bytes, points, traces)


def dpx_result():
    return {
        "wider_than_graph": density(1001, 1, 3),
        "narrower_than_graph": density(101, 4, 2),
        "image_completes": density(401, 16, 5),
        "reset_requests": density(201, 2, 2, extra=1, extra_bytes=u32(0x00030000)),
        "one_point": density(1, 1, 1),
        "short": density(1001, 8, 1)[:7 + 40],
    }


def spectrogram_result():
    return {
        "rows": density(1001, 1, 8),
        "rows_past_graph": density(300, 16, 8, height=40),
        "narrow": density(50, 1, 6, width=128),
        "extra_word": density(501, 4, 3, extra=1, extra_bytes=u32(0x00010000)),
    }


def dpx_block_result():
    def block(number, end):
        return u32(number | end << 8)
    return {
        "block_open": density(801, 8, 4, extra=1, extra_bytes=block(1, 0)),
        "block_end": density(801, 8, 2, extra=1, extra_bytes=block(2, 1)),
        "narrow_block_end": density(60, 32, 3, extra=1, extra_bytes=block(7, 1)),
        "no_extra_word": density(401, 4, 2),
    }


def acp_result():
    def block(count=3, spacing=300, width=250, start=100, powers=(-3000, -1000, -3200)):
        p = list(powers) + [0] * (7 - len(powers))
        return u32(count | spacing << 8 | width << 20) + struct.pack("<i", start) + struct.pack("<7h", *p) + \
            struct.pack("<7H", *[900] * 7)
    return {
        "three_channels": bytes([9]) + u16be(1000) + bytes([0]) + words(block(), 1001),
        "one_channel_mask": bytes([9]) + u16be(1000) + bytes([1]) + words(block(1, 0, 400, 300, (-1000,)), 1001),
        "seven_channels": bytes([9]) + u16be(2000) + bytes([0]) + words(
            block(7, 280, 200, 40, (-5000, -4000, -3000, -1000, -3100, -4100, -5100)), 2001),
        "channels_past_trace": bytes([9]) + u16be(500) + bytes([1]) + words(block(5, 300, 250, 100), 501),
        "block_cut_short": bytes([4]) + u16be(500) + bytes([0]) + words(block()[:16], 501),
    }


def direction_finding_result():
    def block(start=400, count=200, direction=135):
        mags = bytes(int(128 + 120 * math.cos(2 * math.pi * (j - direction * 256 / 360) / 256)) for j in range(256))
        return struct.pack("<HHhhh", start, count, -4500, -4000, direction) + b"\0\0" + mags
    def head(antennas=8, band=50, extra=67, points=1001):
        return bytes([antennas, 0, 0, (antennas << 1) & 0x3E, band, extra]) + u16be(points - 1)
    return {
        "bearing": head() + words(block(), 1001),
        "peak_detector": bytes([4, 0, 0, (4 << 1) | 0x40, 30, 67]) + u16be(1000) + words(block(direction=300), 1001),
        "band_past_trace": head(points=300) + words(block(start=250, count=200), 300),
        "no_block": head(extra=0) + words(b"", 1001),
        "setup_out_of_range": bytes([0, 0xFF, 0xFF, 0xFF, 0]) + bytes([67]) + u16be(500) + words(block(), 501),
    }


def tdsa_result():
    def setup():
        return b"".join(u32(w) for w in (0x40000001, 0x7D000000, 13, 0x01000000, 0))
    def head(points, traces=3, clicked=500, extra=0):
        return setup() + bytes([extra, traces - 1]) + u16be(points - 2) + u16be(clicked + 1000)
    return {
        "three_traces": head(1000) + words(b"", 1000, 3),
        "click_at_start": head(800, clicked=0) + words(b"", 800, 3),
        "click_outside": head(500, clicked=-900) + words(b"", 500, 3),
        "two_traces": head(600, traces=2) + words(b"", 600, 2),
        "extra_words": head(400, extra=2, clicked=399) + words(b"\1" * 8, 400, 3),
    }


def scope_result():
    def setup(span=100, delay=0):
        b = bytearray(40)
        struct.pack_into("<HBBB", b, 0, span, 3, 10, 0)
        struct.pack_into("<HH", b, 6, 100, 1)
        struct.pack_into("<f", b, 12, 10.0)
        struct.pack_into("<IIII", b, 16, 1000000, 1000, delay, 10000)
        return bytes(b)
    def head(points, traces=1, extra=1, trigger=0, drags=(0, 0, 0)):
        return setup() + u16be(points - 1) + bytes([traces - 1, extra, trigger]) + bytes(d & 0xFF for d in drags)
    return {
        "running": head(1000) + words(u32(0), 1000),
        "delayed_triggered": head(1000, trigger=1, drags=(5, -3, 2)) + words(u32(2500), 1000),
        "two_traces_stopped": head(500, 2, trigger=2) + words(u32(100), 500, 2),
        "waiting_no_extra": head(2000, 1, 0, trigger=3, drags=(-100, 100, 30)) + words(b"", 2000),
    }


def capacitor_result():
    def record(status=1, unit=1):
        return struct.pack("<4H", 100, 1000, 10000, 50000) + struct.pack("<4f", 1.0, 0.99, 0.98, 0.95) + \
            struct.pack("<4f", 0.01, 0.02, 0.05, 0.1) + struct.pack("<bB", status, unit)
    def head(points, extra=11, display=0, scale=0, ref=0):
        return SPANA_SETUP + bytes([display, scale]) + u16be(points - 1) + bytes([extra, ref & 0xFF]) + bytes(6)
    return {
        "valid": head(1000) + words(record(), 1000),
        "needs_calibration": head(1000) + words(record(status=0), 1000),
        "out_of_range_nf": head(500, display=1, scale=3) + words(record(-1, 0), 500),
        "linear_reference": head(800, display=2, scale=7, ref=-40) + words(record(), 800),
        "no_record": head(300, extra=0) + words(b"", 300),
    }


def pulse_setup():
    return bytes([5, 10, 100, 4]) + u16(100) + u16(200) + u16(1000) + u16(1) + f32(5.0)


def harmonic_result():
    def record(markers=(100, 200, 300)):
        return f32(0.12) + f32(0.034) + struct.pack("<3i", *markers)
    head = lambda points, traces=1, extra=5: pulse_setup() + u16(9) + u16(6000) + u16be(points - 1) + bytes([traces - 1, extra])
    return {
        "figures": head(1000) + words(record(), 1000),
        "markers_past_trace": head(100) + words(record((50, 150, -7)), 100),
        "two_traces": head(600, 2) + words(record(), 600, 2),
        "no_figures": head(1000, 1, 0) + words(b"", 1000),
    }


def intermodulation_result():
    def setup(kind=1, tone=5000, spacing=100):
        return u32(tone | kind << 15 | 1 << 17 | spacing << 19) + u32(100 | 4 << 8) + u32(2 | 1 << 5)
    def record(word, markers=(100, 200, 300, 400)):
        return u32(word) + struct.pack("<4i", *markers)
    head = lambda su, points, traces=1, extra=5: su + u16(9) + u16(6000) + u16be(points - 1) + bytes([traces - 1, extra])
    return {
        "third_order": head(setup(), 1000) + words(record(1 | 2500 << 13), 1000),
        "second_order": head(setup(kind=0), 1000) + words(record(0 | 3000 << 13), 1000),
        "search_report": head(setup(kind=2), 800) + words(record(2 | 4 | 120 << 13, (10, 20, 790, 799)), 800),
        "no_result": head(setup(), 500, 2) + words(record(0xFFFFE000), 500, 2),
    }


def lte_record(display=0, cells=2, nr=False, channel_list=0):
    r = bytearray(cell_record(cells, nr)) + b"\0\0"
    r[230] = display
    r[231] = channel_list
    struct.pack_into("<H", r, 228, 40)
    struct.pack_into("<h", r, 232, -6500)
    return bytes(r)


def lte_result():
    head = lambda display, points, twice=0: bytes([display, 59]) + u16be(points - 1) + bytes([twice])
    groups = u16(8) * 4 + bytes((k * 37) & 0xFF for k in range(64))
    return {
        "sss_correlation": head(0, 1000) + words(lte_record(0), 1000),
        "td_power_twice": head(1, 1000, 1) + words(lte_record(1, 3), 1000),
        "constellation": head(2, 100) + lte_record(2) + groups,
        "td_sa_3d": head(3, 500) + words(lte_record(3, 8), 500),
        "other_display": head(0, 1000) + words(lte_record(1), 1000),
        "channel_list": head(0, 1000) + words(lte_record(0, channel_list=0x11), 1000),
        "short_record": head(0, 1000) + lte_record(0)[:100],
    }


def nr_result():
    head = lambda setup, points, listed=0: setup + bytes([59]) + u16be(points - 1) + bytes([listed, 0, 0])
    return {
        "cells": head(bytes([0, 0, 8, 20, 0, 0]), 1000) + words(lte_record(0, 1, nr=True), 1000),
        "td_power": head(bytes([1, 1, 8, 20, 1, 0]), 800) + words(lte_record(1, 2, nr=True), 800),
        "channel_list": head(bytes([0, 0, 8, 20, 0, 0]), 600, 1) + words(lte_record(0, 1, nr=True, channel_list=0x12), 600),
        "eight_cells": head(bytes([0, 2, 4, 10, 0, 0]), 1000) + words(lte_record(0, 8, nr=True), 1000),
    }


def nbiot_result():
    head = lambda points, extra=59: bytes([0, 0, 0, 0, extra]) + u16be(points - 1)
    return {
        "cells": head(1000) + words(lte_record(0, 2), 1000),
        "one_cell": head(600) + words(lte_record(0, 1), 600),
        "eight_cells": head(1000) + words(lte_record(0, 8), 1000),
        "no_record": head(500, 0) + words(b"", 500),
    }


def burst_record(bursts=8):
    r = bytearray(257)
    for i in range(8):
        o = 32 * i
        if i < bursts:
            struct.pack_into("<bbbbfifxxxxff", r, o, 5, 1, 33, i % 3, -45.5 - i, 123456 + i, 12.5, 0.02, 1.5)
        else:
            struct.pack_into("<bbbbfi", r, o, -1, -1, -1, -1, 300.0, -1)
    r[256] = 33
    return bytes(r)


def gsm_result():
    head = lambda points, extra=65: bytes([extra]) + u16be(points - 1)
    return {
        "bursts": head(1000) + words(burst_record(), 1000),
        "two_bursts": head(600) + words(burst_record(2), 600),
        "no_burst": head(1000) + words(burst_record(0), 1000),
        "no_record": head(400, 0) + words(b"", 400),
    }


def blind_scan_result():
    def record(found, idle, level, sinr, pid, freq):
        return struct.pack("<BBbbHxxI", found, idle, level, sinr, pid, freq)
    setup = u16(700) + u16(2700) + u16(0) + u16(0) + u32(0)
    return {
        "scan": setup + bytes([0]) + u16be(599) + bytes([2]) + b"".join(
            record(k + 1, 0, -90 + k, 10 + k, 100 + k, 7000 + 10 * k) for k in range(6)),
        "finished": setup + bytes([0]) + u16be(300) + bytes([2]) + record(3, 1, -80, 20, 301, 18000),
        "with_trace": setup + bytes([3]) + u16be(200) + bytes([7]) + (record(1, 0, -95, 5, 1, 8000) + u32(0) * 5) * 2,
        "band_reversed": u16(2700) + u16(700) + bytes(8) + bytes([0]) + u16be(100) + bytes([2]) + record(1, 0, 0, 0, 0, 0),
    }


def channel_scan_result():
    def listed(technology, freqs):
        b = bytearray(64)
        b[20], b[22] = technology, len(freqs)
        for k, f in enumerate(freqs):
            struct.pack_into("<I", b, 24 + 4 * k, f)
        return bytes(b)
    def record(index, last, identity=123, mib=0x0265A3F0):
        return struct.pack("<BBHIHbx", index, last, identity, mib, 40, -10) + bytes([60, 62, 58, 55]) + \
            struct.pack("<4b", 10, 12, 8, 5) + f32(3.5)
    head = lambda t, freqs, points=1000: bytes([t]) + listed(t, freqs) + bytes([6]) + u16be(points - 1)
    return {
        "lte_list": head(0, [874200, 939000, 954000]) + words(record(0, 0), 1000),
        "last_channel": head(0, [874200, 939000, 954000]) + words(record(2, 1, 0xFFFF, 0xFFFFFFFF), 1000),
        "nr_list": head(1, [3500000, 3700000]) + words(record(1, 1, 123 * 8 + 2), 1000),
        "eight_channels": head(3, [700000 + 1000 * k for k in range(8)], 500) + words(record(7, 1), 500),
        "empty_list": head(2, [], 300) + words(record(0, 1), 300),
    }


def spectrum_record_file(records):
    """A "*.spr" file: the record count, then each record (u16 length in words, ...)."""
    out = u32(len(records))
    for points, span in records:
        body = bytearray(48)
        words_ = (48 + points + 3) // 4
        struct.pack_into("<HH", body, 0, words_, 0)
        struct.pack_into("<Iiih", body, 4, 45296000, 37774929, -122419416, 15)
        body[18], body[19] = 9 | 0x80, span & 0xFF
        struct.pack_into("<IHBBHBBhhH", body, 20, 874200, 100, 2, 80, 3, 12, 24, -4500, -3800, points)
        struct.pack_into("<ff", body, 40, -20.0, -120.0)
        samples = bytes(int(127 + 100 * math.sin(j / 5.0)) for j in range(points))
        out += bytes(body) + samples + b"\0" * (4 * words_ - 48 - points)
    return out


def mchpwr_result():
    def setup():
        b = bytearray(64)
        b[0] = 3
        for k, f in enumerate((874200, 939000, 954000)):
            struct.pack_into("<I", b, 4 + 4 * k, f)
        b[40], b[41] = 20, 5
        return bytes(b)
    def record(code=80, power=-4500, peak=-3800, count=12, index=1):
        return struct.pack("<xxxBhhIH", code, power, peak, count, index) + b"\0\0"
    def head(points, index, result, check=1, extra=4):
        return setup() + bytes([extra]) + u16be(points - 1) + u16(index) + u16be(len(result) // 4) + bytes([check])
    r = words(record(), 1000)
    files = spectrum_record_file([(1000, 20), (500, 10), (200, 0xFE)])
    return {
        "record_and_file": head(1000, 0, r) + r + files,
        "second_record_no_check": head(1000, 1, r, check=0) + r + files,
        "index_wraps": head(1000, 7, r) + r + files,
        "file_cut_short": head(1000, 0, r) + r + files[:300],
        "result_only": head(700, 0, words(record(index=2), 700)) + words(record(index=2), 700),
    }


def tdm_mask():
    return {
        "two_boundaries": u16(1000) + b"U\n5\n10\n",
        "twenty_one_numbers": u16(1000) + b"d\n" + b"".join(b"%d\n" % k for k in range(1, 20)) + b"19.5\n20\n",
        "out_of_range": u16(1000) + b"D\n-7\n40\n",
        "bad_line_ends": u16(1000) + b"u\n10\nx\n15\n",
        "exponents": u16(3001) + b"D 1e1 2.5E0 -0 inf\n",
        "not_a_mask": u16(1000) + b"X\n5\n",
        "nan": u16(1000) + b"D\nnan\n",
        "no_points": u16(0) + b"U\n5\n",
    }


def stored_files():
    def listing(limit, drive, pattern, names):
        return bytes([limit, drive]) + "\n".join([pattern] + names).encode()
    return {
        "masks": listing(100, 0, "*.msk", ["a.msk", "b.msk", "c.tdm", "d.msk"]),
        "limit": listing(2, 0, "*.msk", ["a.msk", "b.msk", "c.msk", "d.msk"]),
        "on_drive": listing(100, 1, "VKA_update*.bin", ["VKA_update.bin", "VKA_update_2.bin", "notes.txt"]),
        "folders_skipped": listing(100, 0, "*.tdm", ["m.tdm", "dir.tdm/", "n.TDM"]),
        "wildcards": listing(50, 0, "?[a-c]*.s?r", ["xa1.spr", "yb.ssr", "zz.spr", "[a].spr", "*.spr"]),
        "odd_names": listing(100, 0, "*", ["with space.msk", "back\\slash", ".hidden", "\xe9t\xe9.msk"]),
        "subfolder_pattern": listing(100, 0, "..\\cfg\\*", ["x"]),
    }


def mount_table():
    return {
        "usb_sticks": (b"/dev/sda2 / ext4 rw,relatime 0 0\n"
                       b"proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                       b"/dev/sdb1 /media/user/STICK vfat rw,nosuid,nodev 0 0\n"
                       b"/dev/mmcblk0p1 /media/user/SD\\040CARD vfat rw 0 0\n"),
        "escapes": b"/dev/sdc1 /media/a\\011b\\134c\\012d vfat rw 0 0\n/dev/sdd /mnt/x\\\\y ext4 rw 0 0\n",
        "many": b"".join(b"/dev/sd%c1 /media/v%d vfat rw 0 0\n" % (ord('a') + k % 26, k) for k in range(30)),
        "short_lines": b"/dev/sdb1\n\n   \n/dev/sdb2 /m\\04\n/dev/sdb3 /n\\0\n",
        "nvme_and_loop": b"/dev/nvme0n1p2 /boot ext4 rw 0 0\n/dev/loop3 /snap/core squashfs ro 0 0\n",
    }


def request(code, seq, mode=0, argument=0, settings=SETTINGS_WORDS, setup=SPANA_SETUP):
    r = bytearray(168)
    r[0], r[1], r[2], r[3] = 0x39, code, mode, seq
    r[4:24] = settings
    r[24:24 + len(setup)] = setup
    struct.pack_into("<I", r, 152, argument)
    return bytes(r)


def boot_records(count):
    out = []
    for i in range(count):
        r = bytearray(12 + 64)
        r[0], r[3] = 0xB0, i & 0xFF
        r[4:8] = b"VKAD"
        struct.pack_into("<HH", r, 8, count, i)
        out.append(bytes(r))
    return out


def sim_requests():
    def datagrams(items):
        return b"".join(u16(len(d) | (0x8000 if api else 0)) + d for d, api in items)
    version = 0x0135264B
    return {
        "handshake_start_stop": bytes([1]) + datagrams([
            (request(4, 1, argument=version), False), (request(1, 2, mode=0), False),
            (request(5, 3), False), (request(21, 4, argument=0x0500007F), False), (request(45, 5), False)]),
        "boot_then_handshake": bytes([1 | 4]) + datagrams(
            [(request(4, 1, argument=version), False)] + [(b, False) for b in boot_records(4)] +
            [(request(4, 2, argument=version), False), (request(1, 3, mode=8), False)]),
        "modes": bytes([2]) + datagrams([(request(4, 1, argument=version), False)] + [
            (request(1, 2 + k, mode=m), False) for k, m in enumerate((2, 3, 6, 7, 9, 10, 14))]),
        "captures": bytes([1]) + datagrams([(request(4, 1, argument=version), False), (request(1, 2), False),
                                            (request(48, 3), False), (request(40, 4, argument=1), False),
                                            (request(16, 5, argument=1), False)]),
        "console_client": bytes([1]) + datagrams([(request(4, 1), True), (request(1, 2, mode=8), True),
                                                  (request(46, 3), True), (request(46, 3), True), (request(15, 4), True)]),
        "stale_and_wrong_sizes": bytes([3]) + datagrams([(request(4, 9, argument=1), False), (request(5, 8), False),
                                                         (request(5, 10)[:100], False), (b"\x39", False), (b"", True)]),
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
    for target in ("echo_test_results", "response_result", "deconvolution_result", "wide_span_result",
                   "ultrasonic_spectrum_result", "peb_vna_result", "phase_noise_result", "dpx_result",
                   "spectrogram_result", "dpx_block_result", "acp_result", "direction_finding_result",
                   "tdsa_result", "scope_result", "capacitor_result", "harmonic_result",
                   "intermodulation_result", "lte_result", "nr_result", "nbiot_result", "gsm_result",
                   "blind_scan_result", "channel_scan_result", "mchpwr_result", "tdm_mask", "stored_files",
                   "mount_table", "sim_requests"):
        write(target, globals()[target]())


if __name__ == "__main__":
    main()
