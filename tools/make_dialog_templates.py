#!/usr/bin/env python3
"""Writes resources/DialogTemplateData.cpp: the operator dialogs' templates.

Every dialog has a desktop template (its id) and an embedded one (id - 1) for the
touch screen; the embedded one is the desktop layout scaled up unless it has its own. Edit the layouts here
and run the script again; the generated file is committed.
"""
import os

WS_VISIBLE = 0x10000000
BS_MULTILINE = 0x2000
SS_LEFT, SS_CENTER = 0x0, 0x1
KEY = WS_VISIBLE | BS_MULTILINE
EMBEDDED_SCALE = 1.5


def button(cid, x, y, w, h, text, style=KEY):
    return (cid, "Button", x, y, w, h, style, text)


def static(cid, x, y, w, h, text, align):
    return (cid, "Static", x, y, w, h, WS_VISIBLE | align, text)


def selection_grid(columns, rows, key_w, key_h, gap=4):
    width = columns * key_w + (columns + 1) * gap
    controls = []
    for i in range(columns * rows):
        r, c = divmod(i, columns)
        controls.append(button(206 + i, gap + c * (key_w + gap), gap + r * (key_h + gap), key_w, key_h, ""))
    y = gap + rows * (key_h + gap) + gap
    third = (width - 4 * gap) // 3
    controls.append(button(2624, gap, y, third, key_h, "Prev page"))
    controls.append(button(2, 2 * gap + third, y, third, key_h, "Cancel"))
    controls.append(button(2620, 3 * gap + 2 * third, y, third, key_h, "Next page"))
    return width, y + key_h + gap, controls


def message(kind):
    if kind == 310:
        w, h = 640, 480
        controls = [static(315, 12, 12, w - 24, 400, "", SS_LEFT), button(2, (w - 110) // 2, 424, 110, 44, "OK")]
    else:
        w, h = 420, 200
        controls = [static(315, 12, 16, w - 24, 116, "", SS_CENTER)]
        if kind == 300:
            controls.append(button(2, (w - 110) // 2, 144, 110, 44, "OK"))
        else:
            controls.append(button(1, 80, 144, 110, 44, "Yes"))
            controls.append(button(316, 230, 144, 110, 44, "No"))
    return w, h, controls


def ip_addresses():
    controls = []
    labels = ["VKA IP addr:", "Gatewap IP addr:", "Server IP addr:"]
    label_w, byte_w, h, gap = 170, 70, 44, 6
    for row, label in enumerate(labels):
        y = 12 + row * (h + gap)
        first = 206 + row * 5
        controls.append(button(first, 12, y, label_w, h, label))
        for b in range(4):
            controls.append(button(first + 1 + b, 12 + label_w + 10 + b * (byte_w + gap), y, byte_w, h, "0"))
    width = 12 + label_w + 10 + 4 * byte_w + 3 * gap + 12
    y = 12 + 3 * (h + gap) + 10
    controls.append(button(221, 12, y, 230, 60, "Server contact"))
    controls.append(button(2, width - 12 - 2 * 110 - gap, y, 110, 60, "Cancel"))
    controls.append(button(1, width - 12 - 110, y, 110, 60, "OK"))
    return width, y + 60 + 12, controls


def alpha_keypad():
    key_w, key_h, gap, margin = 56, 48, 6, 12
    width = 2 * margin + 10 * key_w + 9 * gap
    controls = [button(261, margin, margin, width - 2 * margin, 44, "", WS_VISIBLE)]
    rows = [
        [(288 + d, str(d)) for d in range(10)],
        [(262 + i, chr(65 + i)) for i in range(10)],
        [(272 + i, chr(75 + i)) for i in range(10)],
        [(282 + i, chr(85 + i)) for i in range(6)] + [(298, "-"), (299, "@"), (300, "BACK"), (301, "CLR")],
    ]
    top = margin + 44 + 10
    for r, row in enumerate(rows):
        for c, (cid, text) in enumerate(row):
            controls.append(button(cid, margin + c * (key_w + gap), top + r * (key_h + gap), key_w, key_h, text))
    y = top + 4 * (key_h + gap) + 4
    half = (width - 2 * margin - gap) // 2
    controls.append(button(2, margin, y, half, key_h, "Cancel"))
    controls.append(button(1, margin + half + gap, y, half, key_h, "OK"))
    return width, y + key_h + margin, controls


def numeric_keypad(kind):
    """The numeric keypad of one kind: 0 signed, 1 unsigned, 2 decimal, 3 frequency."""
    key_w, key_h, gap, margin = 80, 56, 6, 12
    grid_w = 4 * key_w + 3 * gap
    side_w = 200 if kind == 3 else 0
    width = 2 * margin + grid_w + (gap + side_w if side_w else 0)
    inner = width - 2 * margin
    controls = [
        button(151, margin, margin, inner, 40, "Label"),
        button(152, margin, margin + 40 + gap, inner, 48, " "),
    ]
    top = margin + 40 + gap + 48 + 2 * gap
    col = lambda c: margin + c * (key_w + gap)
    row = lambda r: top + r * (key_h + gap)
    up, down = ("+0.1 kHz", "-0.1 kHz") if kind == 3 else ("Up", "Down")
    for r, digits in enumerate(((7, 8, 9), (4, 5, 6), (1, 2, 3))):
        for c, d in enumerate(digits):
            controls.append(button(153 + d, col(c), row(r), key_w, key_h, str(d)))
    controls.append(button(153, col(0), row(3), 2 * key_w + gap, key_h, "0"))
    if kind >= 2:
        controls.append(button(167, col(2), row(3), key_w, key_h, "."))
    else:
        controls.append(button(168, col(2), row(3), key_w, key_h, "-"))
    controls.append(button(163, col(3), row(0), key_w, key_h, "Back"))
    controls.append(button(164, col(3), row(1), key_w, key_h, "CLR"))
    controls.append(button(165, col(3), row(2), key_w, key_h, up))
    controls.append(button(166, col(3), row(3), key_w, key_h, down))
    bottom = row(4) + gap
    half = (grid_w - gap) // 2
    controls.append(button(2, margin, bottom, half, key_h, "Cancel"))
    controls.append(button(1, margin + half + gap, bottom, grid_w - half - gap, key_h, "MHz (OK)" if kind == 3 else "OK"))
    if kind == 3:
        side_x = margin + grid_w + gap
        side_h = (4 * key_h + gap) // 3
        extras = [(169, "Band sel"), (172, "Channel"), (171, "Save/Recall\nUser freq")]
        for i, (cid, text) in enumerate(extras):
            controls.append(button(cid, side_x, top + i * (side_h + gap), side_w, side_h, text))
        controls.append(button(170, side_x, bottom, side_w, key_h, "GHz (OK)"))
    return width, bottom + key_h + margin, controls


def main_window(width, height, column_w, row_h, bottom_w, gap=4):
    # The graph fills the left; the fourteen soft keys stand in two columns of seven on
    # the right (107..113 in the first, 114..120 in the second), the nine bottom keys and
    # the wide status key in a row below. The window scales this layout to its screen.
    # The soft keys are tall enough for a three-line caption in the font that the
    # window's width selects, the bottom keys for a two-line one.
    controls = []
    y = height - row_h - gap
    key_pitch = (y - gap) // 7
    for i in range(14):
        column, row = divmod(i, 7)
        x = width - 2 * (column_w + gap) + column * (column_w + gap)
        controls.append(button(107 + i, x, gap + row * key_pitch, column_w, key_pitch - gap, ""))
    for i in range(9):
        controls.append(button(121 + i, gap + i * (bottom_w + gap), y, bottom_w, row_h, ""))
    status_x = gap + 9 * (bottom_w + gap)
    controls.append(button(1, status_x, y, width - gap - status_x, row_h, ""))
    return width, height, controls


DIALOGS = [
    # The desktop window fits a 1280 x 800 screen with its frame; the embedded one is
    # drawn for a 1024 x 600 panel and fills whatever screen it runs on.
    (105, "Orva Vozuduzozav", main_window(1264, 760, 164, 64, 108), main_window(1024, 600, 132, 56, 88)),
    (144, "Numeric keypad", numeric_keypad(0)),
    (146, "Numeric keypad", numeric_keypad(1)),
    (148, "Numeric keypad", numeric_keypad(2)),
    (150, "Numeric keypad", numeric_keypad(3)),
    (201, "Make a selection", selection_grid(10, 5, 90, 50)),
    (203, "Make a selection", selection_grid(4, 5, 150, 50)),
    (205, "Make a selection", selection_grid(2, 5, 220, 50)),
    (260, "Alpha-numeral keyboard", alpha_keypad()),
    (300, "Information", message(300)),
    (305, "Information", message(305)),
    (310, "Information", message(310)),
    (320, "Enter IP addresses", ip_addresses()),
]


def scaled(layout, factor):
    w, h, controls = layout
    s = lambda v: int(round(v * factor))
    return s(w), s(h), [(c[0], c[1], s(c[2]), s(c[3]), s(c[4]), s(c[5]), c[6], c[7]) for c in controls]


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def emit():
    out = [
        "// Generated by tools/make_dialog_templates.py: edit the script, not this file.",
        "// Each dialog's desktop template sits beside its embedded twin (id - 1).",
        '#include "resources/DialogTemplates.h"',
        "",
        "#include <array>",
        "",
        "namespace {",
        "",
    ]
    entries = []
    for desktop_id, caption, layout, *embedded in DIALOGS:
        embedded_layout = embedded[0] if embedded else scaled(layout, EMBEDDED_SCALE)
        for tid, lay in ((desktop_id, layout), (desktop_id - 1, embedded_layout)):
            w, h, controls = lay
            out.append(f"const ControlTemplate kControls{tid}[] = {{")
            for cid, kind, x, y, cw, ch, style, text in controls:
                out.append(f"    {{{cid}, ControlKind::{kind}, {x}, {y}, {cw}, {ch}, 0x{style:08X}, {c_string(text)}}},")
            out.append("};")
            entries.append(f"    DialogTemplate{{{tid}, {w}, {h}, {c_string(caption)}, kControls{tid}}},")
    out.append("")
    out.append(f"const std::array<DialogTemplate, {len(entries)}> kTemplates{{{{")
    out.extend(entries)
    out.append("}};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("std::span<const DialogTemplate> AllDialogTemplates() { return kTemplates; }")
    out.append("")
    return "\n".join(out)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "resources", "DialogTemplateData.cpp"), "w") as f:
        f.write(emit())
