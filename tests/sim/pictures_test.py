#!/usr/bin/env python3
"""lcdtext-sim's --svg picture and --vcd waveform, read back as their readers read them.

A picture that drifts from the panel lights other dots than --dots prints, or other dots than
the character generator has; a waveform that misnames or mistimes a signal shows edges of E
that do not match the bytes the panel latched. Both are opened in the tools people open them
with: the picture in librsvg and ImageMagick's own renderer, which once painted its glass black,
and the waveform in GTKWave and sigrok, which once read nothing of it.
Usage: pictures_test.py LCDTEXT_SIM SOURCE_DIR PORTTOOL
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

# The waveform is read as the README's drawing of it reads it (docs/waveform.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs"))
from vcd_reader import read_vcd  # noqa: E402

SIM = ""
PORTTOOL = ""
SOURCE = ""
DEMO = ""
SVG = "{http://www.w3.org/2000/svg}"


def run_sim(feed, *options):
    """Runs lcdtext-sim on a feed (bytes) and returns its standard output as text."""
    done = subprocess.run([SIM, "--fast", *options], input=feed, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"lcdtext-sim {options} ended with {done.returncode}: {done.stderr!r}")
    return done.stdout.decode("utf-8")


def dots_cells(output):
    """The cells of --dots output: [row][column] -> 8 strings of 5 '#'/'.', top row first."""
    lines = output.split("\n")
    if lines[-1] == "":
        lines.pop()
    if len(lines) != 17 or lines[8] != "":
        raise AssertionError(f"--dots prints 8 lines, an empty one and 8 more: {output!r}")
    rows = [lines[0:8], lines[9:17]]
    cells = []
    for row in rows:
        for line in row:
            if len(line) != 20 * 6 - 1 or line.replace("#", ".").split(" ") != ["....."] * 20:
                raise AssertionError(f"20 cells of 5 dots, apart by one space: {line!r}")
        cells.append([[line[6 * c:6 * c + 5] for line in row] for c in range(20)])
    return cells


def svg_cells(svg):
    """The lit dots of the picture's cells, as dots_cells gives them: each cell's rectangles
    placed on the grid of the dots that every cell repeats."""
    pattern = svg.find(f".//*[@id='dots']").findall(f"{SVG}rect")
    xs = sorted({float(d.get("x")) for d in pattern})
    ys = sorted({float(d.get("y")) for d in pattern})
    cells = []
    for number in (1, 2):
        row = svg.find(f".//{SVG}g[@id='row{number}']")
        groups = row.findall(f"{SVG}g[@class='cell']")
        if len(groups) != 20:
            raise AssertionError("one group per cell, blank cells included")
        row_cells = []
        for group in groups:
            grid = [["."] * len(xs) for _ in ys]
            for dot in group.findall(f"{SVG}rect"):
                grid[ys.index(float(dot.get("y")))][xs.index(float(dot.get("x")))] = "#"
            row_cells.append(["".join(line) for line in grid])
        cells.append(row_cells)
    return cells


def cell_offsets(svg, number):
    """Where the cells of a row stand: the translation of each cell's group."""
    row = svg.find(f".//{SVG}g[@id='row{number}']")
    return [tuple(float(v) for v in re.match(r"translate\(([-\d.]+) ([-\d.]+)\)",
                                             g.get("transform")).groups())
            for g in row.findall(f"{SVG}g[@class='cell']")]


DARK = ["....."] * 8
LIT = ["#####"] * 8
# Glyphs as the datasheet's character generators draw them.
A00_H = ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."]
A00_YEN = ["#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."]
A00_DEGREE = ["###..", "#.#..", "###..", ".....", ".....", ".....", ".....", "....."]
A00_G = [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#"]  # 8 rows of g
A02_H = [".....", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"]
A02_BACKSLASH = [".....", ".....", "#....", ".#...", "..#..", "...#.", "....#", "....."]
A02_SHARP_S = [".....", "..##.", ".#..#", ".#..#", ".###.", ".#..#", ".#..#", "#.##."]


# ImageMagick 7 is "magick", and warns of its old name, ImageMagick 6's "convert".
IMAGEMAGICK = "magick" if shutil.which("magick") else "convert"
# The renderers people open the picture with, each as the commands that turn it into a PPM:
# librsvg (GNOME's viewers, rsvg-convert, most converters) and ImageMagick's own, which Debian's
# convert takes when no Inkscape is installed ("msvg:" asks for it whatever is installed).
RENDERERS = [
    ("librsvg", lambda svg, out: [["rsvg-convert", "-o", out + ".png", svg],
                                  [IMAGEMAGICK, out + ".png", "-depth", "8", "ppm:" + out]]),
    ("ImageMagick's own", lambda svg, out: [[IMAGEMAGICK, "msvg:" + svg, "-depth", "8",
                                             "ppm:" + out]]),
]


class Raster:
    """A rendered picture's pixels, read from a binary PPM of 8-bit samples."""

    def __init__(self, path):
        with open(path, "rb") as image:
            data = image.read()
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not header:
            raise AssertionError(f"{path}: not a PPM of 8-bit samples: {data[:16]!r}")
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.samples = data[header.end():]

    def at(self, x, y):
        """(r, g, b) from 0 to 1 of the pixel under the point (x, y)."""
        i = 3 * (int(y) * self.width + int(x))
        return tuple(v / 255 for v in self.samples[i:i + 3])


def luma(colour):
    r, g, b = colour
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def picture_points(svg, dots):
    """The points a rendering is checked at, by what they show: {kind: [(x, y, glass beside)]}.
    Every dot's centre, lit or unlit as --dots has it; the glass between the cells of a row,
    between the rows and around them; the bezel around the glass. For a dot, the glass beside
    it is the point at its height in the gap after its cell."""
    grid = svg.find(f".//*[@id='dots']").findall(f"{SVG}rect")
    xs = sorted({float(d.get("x")) for d in grid})
    ys = sorted({float(d.get("y")) for d in grid})
    dot_w, dot_h = float(grid[0].get("width")), float(grid[0].get("height"))
    cell_w, cell_h = xs[-1] + dot_w, ys[-1] + dot_h
    rect = lambda c: tuple(float(svg.find(f".//{SVG}rect[@class='{c}']").get(k))
                           for k in ("x", "y", "width", "height"))
    gx, gy, gw, gh = rect("glass")
    bx, by, _, _ = rect("bezel")
    rows = [cell_offsets(svg, 1), cell_offsets(svg, 2)]
    points = {"lit": [], "unlit": [], "glass": [], "bezel": []}
    for r, offsets in enumerate(rows):
        for c, (ox, oy) in enumerate(offsets):
            after = offsets[c + 1][0] if c + 1 < len(offsets) else gx + gw
            gap_x = (ox + cell_w + after) / 2
            points["glass"].append((gap_x, oy + cell_h / 2, None))
            for j, y in enumerate(ys):
                for i, x in enumerate(xs):
                    kind = "lit" if dots[r][c][j][i] == "#" else "unlit"
                    centre_y = oy + y + dot_h / 2
                    points[kind].append((ox + x + dot_w / 2, centre_y, (gap_x, centre_y)))
    between_rows = (rows[0][0][1] + cell_h + rows[1][0][1]) / 2
    points["glass"] += [(ox + cell_w / 2, between_rows, None) for ox, _ in rows[0]]
    points["glass"] += [((gx + rows[0][0][0]) / 2, gy + gh / 2, None),
                        (gx + gw / 2, (gy + rows[0][0][1]) / 2, None)]
    points["bezel"] = [((bx + gx) / 2, gy + gh / 2, None), (gx + gw / 2, (by + gy) / 2, None)]
    return points


class Picture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def picture(self, feed, *options, env=None):
        """The picture and the --dots of one run."""
        path = os.path.join(self.dir, "panel.svg")
        done = subprocess.run([SIM, "--fast", "--dots", "--svg", path, *options], input=feed,
                              env=env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return ElementTree.parse(path).getroot(), dots_cells(done.stdout.decode())

    def test_draws_every_cell_dot_for_dot_as_the_character_generator_does(self):
        with open(DEMO, "rb") as demo:
            demo_feed = demo.read()
        glyphs = b"1:1:H\\\xdf\xe7\n0:1:screen\n"
        cases = [
            ("the demo", demo_feed, [], {}),
            ("A00", glyphs, [], {0: A00_H, 1: A00_YEN, 2: A00_DEGREE, 3: A00_G, 4: DARK}),
            ("A00 chosen", glyphs, ["--rom", "a00"], {0: A00_H, 1: A00_YEN}),
            ("A02", glyphs, ["--rom", "a02"], {0: A02_H, 1: A02_BACKSLASH, 2: A02_SHARP_S}),
            ("cleared", demo_feed + b"0:0:cls\n", [], {0: DARK, 19: DARK}),
            ("markup characters", b"1:1:a<b & c>d\n0:1:screen\n", [], {}),
        ]
        for what, feed, options, top_row in cases:
            with self.subTest(what):
                svg, dots = self.picture(feed, *options)
                self.assertEqual(svg_cells(svg), dots, "the picture lights the dots --dots prints")
                for column, glyph in top_row.items():
                    self.assertEqual(dots[0][column], glyph, f"cell {column + 1}")
        svg, dots = self.picture(demo_feed)
        self.assertNotEqual(dots[0][0], DARK, "the demo's H is lit")

    def test_draws_the_module_bezel_glass_and_cells_of_5x8_dots_with_no_font(self):
        svg, _ = self.picture(b"1:1:x\n0:1:screen\n")
        self.assertEqual(svg.tag, f"{SVG}svg")
        width, height = (float(v) for v in svg.get("viewBox").split()[2:])
        self.assertGreater(width, 2 * height, "a 2x20 module is wide")
        bezel = svg.find(f".//{SVG}rect[@class='bezel']")
        glass = svg.find(f".//{SVG}rect[@class='glass']")
        self.assertIsNotNone(bezel)
        self.assertIsNotNone(glass)
        # Gradients, patterns and see-through paint are what some renderers paint black: the
        # picture is drawn in opaque plain colours, the glass's among them.
        self.assertRegex(glass.get("fill"), r"^#[0-9a-f]{6}$")
        self.assertEqual([(e.tag, a, e.get(a)) for e in svg.iter() for a in ("fill", "stroke")
                          if (e.get(a) or "").startswith("url(")], [])
        self.assertEqual([(e.tag, a) for e in svg.iter() for a in e.attrib if "opacity" in a], [])
        inside = lambda inner, outer, key, size: (
            float(outer.get(key)) < float(inner.get(key)) and
            float(inner.get(key)) + float(inner.get(size)) < float(outer.get(key)) + float(outer.get(size)))
        self.assertTrue(inside(glass, bezel, "x", "width") and inside(glass, bezel, "y", "height"))
        dots = svg.find(f".//*[@id='dots']").findall(f"{SVG}rect")
        self.assertEqual(len({d.get("x") for d in dots}), 5, "5 dots across")
        self.assertEqual(len({d.get("y") for d in dots}), 8, "8 dots down")
        self.assertEqual(len(dots), 40)
        lit = svg.find(f".//{SVG}g[@class='lit']")
        self.assertEqual(list(lit.iter(f"{SVG}text")), [], "the characters are dots, not text")
        self.assertFalse([e for e in svg.iter() if e.get("font-family") and e in lit.iter()])
        # Nor is anything else: a renderer that lacks the font stops drawing at the first text.
        self.assertEqual(list(svg.iter(f"{SVG}text")), [], "the picture needs no font")
        for number in (1, 2):
            offsets = cell_offsets(svg, number)
            steps = {round(b[0] - a[0], 3) for a, b in zip(offsets, offsets[1:])}
            self.assertEqual(len(steps), 1, "cells stand at a fixed pitch")
            self.assertEqual(len({y for _, y in offsets}), 1, "a row of cells is straight")
        self.assertLess(cell_offsets(svg, 1)[0][1], cell_offsets(svg, 2)[0][1])

    def test_the_readme_picture_is_what_its_command_makes_of_the_demo(self):
        path = os.path.join(self.dir, "panel.svg")
        with open(DEMO, "rb") as demo:
            run_sim(demo.read(), "--svg", path)
        with open(path, "rb") as made, \
                open(os.path.join(SOURCE, "docs", "panel.svg"), "rb") as shown:
            self.assertEqual(made.read(), shown.read(),
                             "docs/panel.svg is stale: make it again with the README's command")

    def test_renderers_paint_the_backlit_glass_its_dots_and_the_bezel_alike(self):
        # ImageMagick's own renderer once painted the glass black and the unlit dots dark green
        # on it, where librsvg drew them well: both now show the demo's final panel as a panel.
        with open(DEMO, "rb") as demo:
            svg, dots = self.picture(demo.read())
        path = os.path.join(self.dir, "panel.svg")
        points = picture_points(svg, dots)
        width, height = (float(v) for v in svg.get("viewBox").split()[2:])
        glass_box = [float(svg.find(f".//{SVG}rect[@class='glass']").get(k))
                     for k in ("x", "y", "width", "height")]
        # What each kind of point must look like, its colour and the glass beside it given.
        looks = {
            "glass": lambda c, _: luma(c) > 0.6 and c[1] - c[2] > 0.3,  # a yellow-green light
            "bezel": lambda c, _: luma(c) < 0.15,
            "lit": lambda c, glass: luma(c) < 0.25 and luma(glass) - luma(c) > 0.45,
            # A faint tint of the glass: seen beside it, never dark.
            "unlit": lambda c, glass: 0.02 < luma(glass) - luma(c) < 0.2 and c[1] - c[2] > 0.25,
        }
        rasters = {}
        for renderer, commands in RENDERERS:
            with self.subTest(renderer):
                for command in commands(path, os.path.join(self.dir, "panel.ppm")):
                    self.assertTrue(shutil.which(command[0]), f"{command[0]} is not installed "
                                    "(.ci/install-deps installs librsvg2-bin and imagemagick)")
                    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stderr, "", "the renderer draws it without complaint")
                raster = rasters[renderer] = Raster(os.path.join(self.dir, "panel.ppm"))
                self.assertEqual((raster.width, raster.height), (round(width), round(height)))
                wrong = [(kind, round(x, 1), round(y, 1), [round(v, 2) for v in raster.at(x, y)])
                         for kind, where in points.items() for x, y, beside in where
                         if not looks[kind](raster.at(x, y), beside and raster.at(*beside))]
                self.assertEqual(wrong[:8], [], f"{len(wrong)} points look wrong")
        if len(rasters) == 2:
            # Dot for dot the same picture. ImageMagick fills every shape about a pixel wider
            # than librsvg, so that its dots nearly meet: about 0.02 on average over the glass.
            # A black outline round every shape, its default stroke, made it 0.14.
            one, other = rasters.values()
            gx, gy, gw, gh = (int(v) for v in glass_box)
            differences = [abs(a - b) for y in range(gy, gy + gh) for x in range(gx, gx + gw)
                           for a, b in zip(one.at(x, y), other.at(x, y))]
            self.assertLess(sum(differences) / len(differences), 0.04)

    def test_shows_a_dark_glass_when_the_display_is_off(self):
        # Without port access lcdtext never switches the display on.
        path = os.path.join(self.dir, "off.svg")
        done = subprocess.run([SIM, "--fast", "--deny-ioperm", "--dots", "--svg", path],
                              input=b"1:1:x\n", capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        svg = ElementTree.parse(path).getroot()
        self.assertIn("display off", svg.find(f"{SVG}title").text)
        self.assertEqual(svg_cells(svg), [[DARK] * 20] * 2)
        self.assertEqual(dots_cells(done.stdout.decode()), [[DARK] * 20] * 2)

    def test_lights_the_cursor_row_and_the_blinking_cell_where_the_controller_has_them(self):
        # The controller's cursor and blink, which lcdtext leaves off, set by a program of the
        # emulator's tests after "AB" (the cursor then stands in the third cell); the blinking
        # cell is lit in the first 0.4 s phase, dark in the next, when the cursor shows.
        under_b = ["....."] * 7 + ["#####"]
        cases = [
            ("cursor", [0x38, 0x0E], 0, under_b),
            ("blink, lit phase", [0x38, 0x0D], 0, LIT),
            ("blink, dark phase", [0x38, 0x0D], 500_000, DARK),
            ("both, lit phase", [0x38, 0x0F], 0, LIT),
            ("both, dark phase", [0x38, 0x0F], 500_000, under_b),
        ]
        for what, instructions, wait, third in cases:
            with self.subTest(what):
                script = porttool_script(instructions, b"AB") + f"usleep {wait}\n"
                svg, dots = self.picture(script.encode(),
                                         env=dict(os.environ, LCDTEXT_SIM_PROGRAM=PORTTOOL))
                self.assertEqual(svg_cells(svg), dots)
                self.assertEqual(dots[0][2], third)
                self.assertEqual(dots[0][3:], [DARK] * 17, "the other cells stay dark")
                self.assertEqual(dots[1], [DARK] * 20)
                self.assertNotEqual(dots[0][0], DARK, "the A is lit")

    def test_a_cell_shown_from_character_ram_draws_its_dots(self):
        # Character 1 defined as a frame, shown at code 0x01 and again at 0x09.
        frame = [0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F]
        script = porttool_script([0x38, 0x0C, 0x48], bytes(frame), then=[0x80], more=b"\x01\x09")
        svg, dots = self.picture(script.encode(), env=dict(os.environ, LCDTEXT_SIM_PROGRAM=PORTTOOL))
        shown = ["#####"] + ["#...#"] * 6 + ["#####"]
        self.assertEqual(dots[0][:3], [shown, shown, DARK])
        self.assertEqual(svg_cells(svg), dots)

    def test_shows_the_panel_as_a_hardware_error_left_it(self):
        path = os.path.join(self.dir, "error.svg")
        # Two characters with no wait between them: the second comes while the panel is busy.
        hurried = "".join(f"out 0x378 {ord(c):#x}\nout 0x37a 0xc6\nout 0x37a 0xc2\n" for c in "!?")
        script = porttool_script([0x38, 0x0C], b"Hi") + hurried
        done = subprocess.run([SIM, "--fast", "--svg", path], input=script.encode(),
                              env=dict(os.environ, LCDTEXT_SIM_PROGRAM=PORTTOOL),
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn(b"busy", done.stderr)
        _, unhurried = self.picture(porttool_script([0x38, 0x0C], b"Hi!").encode(),
                                    env=dict(os.environ, LCDTEXT_SIM_PROGRAM=PORTTOOL))
        self.assertEqual(svg_cells(ElementTree.parse(path).getroot()), unhurried)

    def test_a_path_that_cannot_be_written_is_refused_before_the_run(self):
        done = subprocess.run([SIM, "--fast", "--svg", os.path.join(self.dir, "no", "such.svg")],
                              input=b"1:1:x\n", capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertRegex(done.stderr.decode(), r"^lcdtext-sim: .*such\.svg: No such file")


def porttool_script(instructions, data, then=(), more=b""):
    """Port writes that send the instructions, then the data (and after them more instructions
    and data, if given), as a driver wired like lcdtext's would: control bits 0 and 1 are
    inverted at the connector, so 0xC7 raises E with RS and R/W low, 0xC6 with RS high. The
    panel takes nothing in the 10 ms of its internal reset."""
    lines = ["ioperm 0x378 3", "usleep 10000"]
    cycles = [(0xC7, b) for b in instructions] + [(0xC6, b) for b in data]
    cycles += [(0xC7, b) for b in then] + [(0xC6, b) for b in more]
    for control, byte in cycles:
        lines += [f"out 0x378 {byte:#x}", f"out 0x37a {control:#x}", "usleep 2000",
                  f"out 0x37a {control & ~0x04:#x}", "usleep 2000"]
    return "\n".join(lines) + "\n"


def level_at(history, time):
    """The value a signal holds just after `time` (the last change at or before it)."""
    value = None
    for when, v in history:
        if when > time:
            break
        value = v
    return value


def latched_bytes(changes):
    """(time, 'I' or 'D', byte) for every falling edge of E, read off the other signals."""
    latched = []
    edges = changes["E"]
    for (_, before), (when, now) in zip(edges, edges[1:]):
        if before == 1 and now == 0:
            rs = level_at(changes["RS"], when)
            data = sum(level_at(changes[f"D{n}"], when) << n for n in range(8))
            latched.append((when, "D" if rs else "I", data))
    return latched


class Waveform(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.vcd = os.path.join(self.dir, "panel.vcd")
        with open(DEMO, "rb") as demo:
            trace = run_sim(demo.read(), "--trace", "--vcd", self.vcd)
        self.trace = [(int(t), kind, int(byte, 16))
                      for t, kind, byte in (line.split() for line in trace.splitlines())]
        with open(self.vcd) as dump:
            self.text = dump.read()

    def test_names_the_panels_signals_in_microseconds(self):
        scale, changes = read_vcd(self.text)
        expected = {"RS", "R/W", "E"} | {f"D{n}" for n in range(8)}
        self.assertTrue(expected <= set(changes), sorted(changes))
        self.assertEqual(scale, "1us")

    def test_every_falling_edge_of_e_carries_the_byte_the_panel_latched(self):
        _, changes = read_vcd(self.text)
        self.assertEqual(latched_bytes(changes), self.trace)
        for when, _, _ in self.trace:
            self.assertEqual(level_at(changes["R/W"], when), 0, f"R/W low at {when}")

    def test_starts_at_the_power_on_levels_and_holds_e_high_for_20_ms(self):
        _, changes = read_vcd(self.text)
        # Control register 0xC0 at power-on: bits 0 and 1 clear drive the inverted pins 1 and 14
        # high, bit 2 clear drives pin 16 low.
        self.assertEqual([changes[s][0] for s in ("RS", "R/W", "E")],
                         [(0, 1), (0, 1), (0, 0)])
        edges = changes["E"][1:]
        highs = [(a, b) for (a, va), (b, vb) in zip(edges, edges[1:]) if va == 1 and vb == 0]
        self.assertEqual({b - a for a, b in highs}, {20000})

    def test_the_readme_drawing_shows_the_first_row_being_written(self):
        drawn = subprocess.run([sys.executable, os.path.join(SOURCE, "docs", "waveform.py"),
                                self.vcd], capture_output=True, timeout=60)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        svg = ElementTree.fromstring(drawn.stdout)
        labels = [t.text for t in svg.iter(f"{SVG}text")]
        self.assertEqual(labels[:4], ["RS", "R/W", "E", "DB"])
        self.assertEqual([l for l in labels if l.startswith("0x")],
                         ["0x06", "0x01", "0x80", "0x48", "0x65"])

    def test_the_drawing_reads_alike_in_librsvg_and_imagemagicks_own_renderer(self):
        # ImageMagick 6's own renderer outlines in black every shape that names no stroke (the
        # drawing's white ground had a black frame there), and ImageMagick 7's draws no stroke
        # at all in a picture with a viewBox (its levels and outlines were missing). Both
        # renderers draw its levels, the bus's boxes and the labels, on white to the edges.
        drawn = subprocess.run([sys.executable, os.path.join(SOURCE, "docs", "waveform.py"),
                                self.vcd], capture_output=True, text=True, timeout=60)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        path = os.path.join(self.dir, "waveform.svg")
        with open(path, "w") as out:
            out.write(drawn.stdout)
        svg = ElementTree.fromstring(drawn.stdout)
        width, height = (int(float(v)) for v in svg.get("viewBox").split()[2:])
        white = lambda c: luma(c) > 0.95
        points = [(x, y, "ground", white) for x in (0, width - 1) for y in (0, height - 1)]
        for level in svg.iter(f"{SVG}rect"):  # a level: a bar 2 pixels high
            if level.get("class") == "level" and float(level.get("width")) > 10:
                middle = float(level.get("x")) + float(level.get("width")) / 2
                y = float(level.get("y")) + 1
                points += [(middle, y, "level", lambda c: luma(c) < 0.45),
                           (middle, y - 5, "beside a level", white),
                           (middle, y + 5, "beside a level", white)]
        for box in svg.iter(f"{SVG}path"):
            if box.get("class") == "bus":  # a byte of the bus, from its top left corner
                x, y = (float(v) for v in re.match(r"M([\d.]+),([\d.]+)", box.get("d")).groups())
                fill = [int(box.get("fill")[i:i + 2], 16) / 255 for i in (1, 3, 5)]
                points += [(x + 6, y + 10, "bus", lambda c, f=fill: max(
                               abs(a - b) for a, b in zip(c, f)) < 0.06),
                           (x + 6, y - 1, "the bus's outline", lambda c: luma(c) < 0.45)]
        self.assertGreater(len([p for p in points if p[2] == "level"]), 10)
        for renderer, commands in RENDERERS:
            with self.subTest(renderer):
                for command in commands(path, os.path.join(self.dir, "waveform.ppm")):
                    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr)
                raster = Raster(os.path.join(self.dir, "waveform.ppm"))
                self.assertEqual((raster.width, raster.height), (width, height))
                wrong = [(what, x, y, [round(v, 2) for v in raster.at(x, y)])
                         for x, y, what, right in points if not right(raster.at(x, y))]
                self.assertEqual(wrong, [])
                # Each label is written: dark or grey strokes where it stands.
                for label in svg.iter(f"{SVG}text"):
                    x, y = float(label.get("x")), float(label.get("y"))
                    left = x - 12 if label.get("text-anchor") == "middle" else x
                    darkest = min(luma(raster.at(left + i, y - j)) for i in range(24)
                                  for j in range(1, 9))
                    self.assertLess(darkest, 0.6, f"label {label.text!r}")

    def test_the_drawing_script_without_a_waveform_prints_its_usage(self):
        for arguments in ([], [self.vcd, "1"]):
            with self.subTest(arguments=arguments):
                drawn = subprocess.run([sys.executable, os.path.join(SOURCE, "docs", "waveform.py"),
                                        *arguments], capture_output=True, text=True, timeout=60)
                self.assertNotEqual(drawn.returncode, 0)
                self.assertEqual(drawn.stdout, "")
                self.assertTrue(drawn.stderr.startswith("usage: "), drawn.stderr)
                self.assertNotIn("Traceback", drawn.stderr)

    def test_sigroks_parallel_decoder_reads_the_bytes_the_panel_latched(self):
        # sigrok (sigrok-cli, PulseView) once stopped at a bus vector it cannot read and decoded
        # nothing; clocked on the fall of E, its parallel decoder gives the bytes lcdtext sent.
        self.assertTrue(shutil.which("sigrok-cli"),
                        "sigrok-cli is not installed (.ci/install-deps installs it)")
        data = ":".join(f"d{n}=D{n}" for n in range(8))
        done = subprocess.run(["sigrok-cli", "-i", self.vcd, "-I", "vcd",
                               "-P", f"parallel:clk=E:clock_edge=falling:{data}",
                               "-A", "parallel=items"], capture_output=True, text=True, timeout=120)
        # Debian 12's sigrok-cli aborts as Python shuts down, once its output is written.
        if done.returncode != 0:
            self.assertEqual(done.returncode, -signal.SIGABRT, done.stderr)
            self.assertIn("Fatal Python error: bool_dealloc", done.stderr)
        items = [line.split(": ") for line in done.stdout.splitlines()]
        self.assertEqual({decoder for decoder, _ in items}, {"parallel-1"}, done.stdout[:200])
        # The decoder ends an item at the next edge of its clock, and none follows the last.
        self.assertEqual([int(byte, 16) for _, byte in items],
                         [byte for _, _, byte in self.trace][:-1])

    def test_gtkwave_reads_the_same_waveform(self):
        self.assertTrue(shutil.which("vcd2fst") and shutil.which("fst2vcd"),
                        "GTKWave's vcd2fst is not installed (.ci/install-deps installs gtkwave)")
        fst = os.path.join(self.dir, "panel.fst")
        done = subprocess.run(["vcd2fst", self.vcd, fst], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        back = subprocess.run(["fst2vcd", fst], capture_output=True, text=True, timeout=60)
        self.assertEqual(back.returncode, 0, back.stderr)
        _, changes = read_vcd(back.stdout)
        self.assertEqual(latched_bytes(changes), self.trace)


if __name__ == "__main__":
    # Set to try another program on the emulated panel, it would run in lcdtext's place in
    # every case: the cases that mean porttool name it.
    os.environ.pop("LCDTEXT_SIM_PROGRAM", None)
    SIM = os.path.abspath(sys.argv[1])
    SOURCE = sys.argv[2]
    PORTTOOL = os.path.abspath(sys.argv[3])
    DEMO = os.path.join(SOURCE, "examples", "demo.feed")
    unittest.main(argv=sys.argv[:1], verbosity=2)
