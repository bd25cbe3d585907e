#!/usr/bin/env python3
"""Draws the start of a waveform that lcdtext-sim --vcd wrote as an SVG timing diagram: RS,
R/W and E as levels, the wires D0-D7 as one bus, DB, with the byte it carries.

    python3 docs/waveform.py panel.vcd [FROM_MS TO_MS] > docs/waveform.svg
"""
import sys

from vcd_reader import read_vcd

LANE = 34          # height of one signal's lane
HIGH, LOW = 6, 26  # a level's y inside its lane
LEFT = 60          # room for the signal names
WIDTH = 900
INK = "#335"       # the levels and the bus's outlines


def bus(changes):
    """[(time, byte)] of the wires D0-D7 read as one byte, D0 its lowest bit."""
    wires = sorted(((t, n, v) for n in range(8) for t, v in changes[f"D{n}"]), key=lambda c: c[0])
    history, byte = [], 0
    for when, n, value in wires:
        byte = byte & ~(1 << n) | value << n
        if history and history[-1][0] == when:
            history.pop()
        history.append((when, byte))
    return history


def steps(history, begin, end):
    """(start, stop, value) spans that cover begin to end; the last change at a time wins."""
    held = {}
    for when, value in history:
        held[when] = value
    times = sorted(held)
    spans = []
    for k, t in enumerate(times):
        stop = times[k + 1] if k + 1 < len(times) else end
        if stop > begin and t < end:
            spans.append((max(t, begin), min(stop, end), held[t]))
    return spans


def bus_box(left, right, top, inset):
    """The outline of one byte on the bus, its ends pointed, shrunk by inset on every side."""
    a, b, mid = left + inset, right - inset, top + 16
    up, down, tip = top + HIGH + inset, top + LOW - inset, 3
    return (f"M{a + tip:.1f},{up} H{b - tip:.1f} L{b:.1f},{mid} L{b - tip:.1f},{down} "
            f"H{a + tip:.1f} L{a:.1f},{mid} Z")


USAGE = "usage: python3 docs/waveform.py FILE.vcd [FROM_MS TO_MS] > FILE.svg"


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(USAGE)
    with open(sys.argv[1]) as dump:
        _, changes = read_vcd(dump.read())
    # By default the demo feed's first shown row begins: clear, address, then characters.
    begin, end = (int(float(a) * 1000) for a in sys.argv[2:4]) if len(sys.argv) > 3 else (560_000, 760_000)
    x = lambda t: LEFT + (WIDTH - LEFT - 30) * (t - begin) / (end - begin)
    lanes = ["RS", "R/W", "E", "DB"]
    # Solid fills alone, no stroke: ImageMagick 6's own renderer outlines in black a shape that
    # names no stroke, and ImageMagick 7's draws no stroke at all in a picture with a viewBox.
    # A level is a run of 2-pixel bars, a byte of the bus a dark box with a light one inside.
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {WIDTH} {LANE * len(lanes) + 30}"'
           f' width="{WIDTH}" height="{LANE * len(lanes) + 30}" font-family="monospace"'
           f' font-size="13" stroke="none">',
           f'<rect width="100%" height="100%" fill="#ffffff"/>']
    for lane, name in enumerate(lanes):
        top = lane * LANE
        out.append(f'<text x="6" y="{top + 21}">{name}</text>')
        if name == "DB":
            for start, stop, value in steps(bus(changes), begin, end):
                out.append(f'<path d="{bus_box(x(start), x(stop), top, 0)}" fill="{INK}"/>')
                out.append(f'<path class="bus" d="{bus_box(x(start), x(stop), top, 1)}" fill="#e8f0d0"/>')
                if x(stop) - x(start) > 40:
                    out.append(f'<text x="{(x(start) + x(stop)) / 2:.1f}" y="{top + 20}" '
                               f'text-anchor="middle">0x{value:02X}</text>')
            continue
        y_was = None
        for start, stop, value in steps(changes[name], begin, end):
            y = top + (HIGH if value else LOW)
            if y_was is not None and y != y_was:  # the edge between two levels
                out.append(f'<rect x="{x(start) - 1:.1f}" y="{min(y, y_was) - 1}" width="2" '
                           f'height="{abs(y - y_was) + 2}" fill="{INK}"/>')
            out.append(f'<rect class="level" x="{x(start) - 1:.1f}" y="{y - 1}" '
                       f'width="{x(stop) - x(start) + 2:.1f}" height="2" fill="{INK}"/>')
            y_was = y
    axis = LANE * len(lanes) + 16
    for ms in range(begin // 1000, end // 1000 + 1, 20):
        out.append(f'<text x="{x(ms * 1000):.1f}" y="{axis}" text-anchor="middle" '
                   f'fill="#555">{ms} ms</text>')
    out.append("</svg>")
    print("\n".join(out))


if __name__ == "__main__":
    main()
