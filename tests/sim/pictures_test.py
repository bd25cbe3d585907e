#!/usr/bin/env python3
"""lcdtext-sim's --svg picture and --vcd waveform, read back as their readers read them.

A picture that drifts from the panel shows other text than --screen does; a waveform that
misnames or mistimes a signal shows edges of E that do not match the bytes the panel latched.
Usage: pictures_test.py LCDTEXT_SIM SOURCE_DIR PORTTOOL
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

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


def screen_rows(output):
    return [line[1:-1] for line in output.splitlines() if line.startswith("|")]


class Picture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def picture(self, feed):
        path = os.path.join(self.dir, "panel.svg")
        screen = screen_rows(run_sim(feed, "--screen", "--svg", path))
        return ElementTree.parse(path).getroot(), screen

    def test_shows_the_rows_the_panel_shows_in_the_a00_mapping(self):
        with open(DEMO, "rb") as demo:
            demo_feed = demo.read()
        cases = [
            ("the demo", demo_feed, ["Hello from lcdtext", "2x20 HD44780 panel"]),
            ("A00 glyphs", b"1:1:Yen \\ arrows ~\x7f\n1:2:\xb1\xb2 \xe0\xe4 \xfc\xff\n0:1:screen\n",
             ["Yen \u00a5 arrows \u2192\u2190", "\uff71\uff72 \u03b1\u03bc \u5186\u2588"]),
            ("cleared", demo_feed + b"0:0:cls\n", ["", ""]),
            ("a row past the window", b"1:1:" + b"0123456789" * 3 + b"\n0:1:lock\n",
             ["01234567890123456789", ""]),
            ("markup characters", b"1:1:a<b & c>d\n0:1:screen\n", ["a<b & c>d", ""]),
        ]
        for what, feed, expected in cases:
            with self.subTest(what):
                svg, screen = self.picture(feed)
                rows = []
                for number in (1, 2):
                    row = svg.find(f".//{SVG}g[@id='row{number}']")
                    cells = row.findall(f"{SVG}text")
                    self.assertEqual(len(cells), 20, "one text per cell, blank cells included")
                    rows.append("".join(cell.text or " " for cell in cells))
                self.assertEqual([r.rstrip() for r in rows], expected)
                self.assertEqual(rows, screen, "the picture shows what --screen prints")

    def test_draws_the_module_bezel_glass_and_cells_of_5x8_dots(self):
        svg, _ = self.picture(b"1:1:x\n0:1:screen\n")
        self.assertEqual(svg.tag, f"{SVG}svg")
        width, height = (float(v) for v in svg.get("viewBox").split()[2:])
        self.assertGreater(width, 2 * height, "a 2x20 module is wide")
        bezel = svg.find(f".//{SVG}rect[@class='bezel']")
        glass = svg.find(f".//{SVG}rect[@class='glass']")
        self.assertIsNotNone(bezel)
        self.assertIsNotNone(glass)
        self.assertEqual(glass.get("fill"), "url(#backlight)")
        self.assertIsNotNone(svg.find(f".//{SVG}linearGradient[@id='backlight']"))
        inside = lambda inner, outer, key, size: (
            float(outer.get(key)) < float(inner.get(key)) and
            float(inner.get(key)) + float(inner.get(size)) < float(outer.get(key)) + float(outer.get(size)))
        self.assertTrue(inside(glass, bezel, "x", "width") and inside(glass, bezel, "y", "height"))
        dots = svg.find(f".//{SVG}pattern[@id='dots']").findall(f"{SVG}rect")
        self.assertEqual(len({d.get("x") for d in dots}), 5, "5 dots across")
        self.assertEqual(len({d.get("y") for d in dots}), 8, "8 dots down")
        self.assertEqual(len(dots), 40)
        lit = svg.find(f".//{SVG}g[@class='lit']")
        self.assertEqual(lit.get("mask"), "url(#lit)", "characters are drawn through the dots")
        xs = [float(t.get("x")) for t in svg.find(f".//{SVG}g[@id='row1']").findall(f"{SVG}text")]
        steps = {round(b - a, 3) for a, b in zip(xs, xs[1:])}
        self.assertEqual(len(steps), 1, "cells stand at a fixed pitch")

    def test_the_readme_picture_is_what_its_command_makes_of_the_demo(self):
        with open(DEMO, "rb") as demo:
            self.picture(demo.read())
        with open(os.path.join(self.dir, "panel.svg"), "rb") as made, \
                open(os.path.join(SOURCE, "docs", "panel.svg"), "rb") as shown:
            self.assertEqual(made.read(), shown.read(),
                             "docs/panel.svg is stale: make it again with the README's command")

    def test_shows_a_dark_glass_when_the_display_is_off(self):
        # Without port access lcdtext never switches the display on.
        path = os.path.join(self.dir, "off.svg")
        done = subprocess.run([SIM, "--fast", "--deny-ioperm", "--svg", path], input=b"1:1:x\n",
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        svg = ElementTree.parse(path).getroot()
        self.assertIn("display off", svg.find(f"{SVG}title").text)
        cells = [t.text for t in svg.find(f".//{SVG}g[@class='lit']").iter(f"{SVG}text")]
        self.assertEqual(cells, [" "] * 40)
        self.assertIsNone(svg.find(f".//{SVG}rect[@class='cursor']"))

    def test_lights_the_cursor_row_and_the_blinking_cell_where_the_controller_has_them(self):
        # The controller's cursor and blink, which lcdtext leaves off, set by a program of the
        # emulator's tests; the blinking cell is lit in the first 0.4 s phase, dark in the next.
        cases = [
            ("cursor", [0x38, 0x0E], 0, {"cursor": 2}),
            ("blink, lit phase", [0x38, 0x0D], 0, {"blink": 2}),
            ("blink, dark phase", [0x38, 0x0D], 500_000, {}),
            ("both", [0x38, 0x0F], 0, {"cursor": 2, "blink": 2}),
        ]
        for what, instructions, wait, lit in cases:
            with self.subTest(what):
                path = os.path.join(self.dir, "cursor.svg")
                script = porttool_script(instructions, b"AB") + f"usleep {wait}\n"
                done = subprocess.run([SIM, "--fast", "--svg", path], input=script.encode(),
                                      env=dict(os.environ, LCDTEXT_SIM_PROGRAM=PORTTOOL),
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                svg = ElementTree.parse(path).getroot()
                texts = svg.find(f".//{SVG}g[@id='row1']").findall(f"{SVG}text")
                for kind in ("cursor", "blink"):
                    rect = svg.find(f".//{SVG}rect[@class='{kind}']")
                    if kind not in lit:
                        self.assertIsNone(rect, kind)
                        continue
                    middle = float(rect.get("x")) + float(rect.get("width")) / 2
                    self.assertAlmostEqual(middle, float(texts[lit[kind]].get("x")), places=1)
                    rows = round(float(rect.get("height")) / 7)  # dot rows 7 units apart
                    self.assertEqual(rows, 1 if kind == "cursor" else 8, kind)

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
        row = ElementTree.parse(path).getroot().find(f".//{SVG}g[@id='row1']")
        self.assertEqual("".join(t.text for t in row.findall(f"{SVG}text")).rstrip(), "Hi!")

    def test_a_path_that_cannot_be_written_is_refused_before_the_run(self):
        done = subprocess.run([SIM, "--fast", "--svg", os.path.join(self.dir, "no", "such.svg")],
                              input=b"1:1:x\n", capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertRegex(done.stderr.decode(), r"^lcdtext-sim: .*such\.svg: No such file")


def porttool_script(instructions, data):
    """Port writes that send the instructions, then the data, as a driver wired like lcdtext's
    would: control bits 0 and 1 are inverted at the connector, so 0xC7 raises E with RS and R/W
    low, 0xC6 with RS high. The panel takes nothing in the 10 ms of its internal reset."""
    lines = ["ioperm 0x378 3", "usleep 10000"]
    for control, byte in [(0xC7, b) for b in instructions] + [(0xC6, b) for b in data]:
        lines += [f"out 0x378 {byte:#x}", f"out 0x37a {control:#x}", "usleep 2000",
                  f"out 0x37a {control & ~0x04:#x}", "usleep 2000"]
    return "\n".join(lines) + "\n"


def parse_vcd(text):
    """Returns ({name: code}, {code: [(time, value)]}, timescale) of a Value Change Dump."""
    header, _, body = text.partition("$enddefinitions")
    names = {m.group(2): m.group(1)
             for m in re.finditer(r"\$var\s+wire\s+\d+\s+(\S+)\s+(\S+)(?:\s+\[\S+\])?\s+\$end", header)}
    scale = re.search(r"\$timescale\s+(.*?)\s*\$end", header, re.S).group(1).replace(" ", "")
    changes = {code: [] for code in names.values()}
    time = 0
    tokens = body.split()
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token.startswith("#"):
            time = int(token[1:])
        elif token[0] in "01xz" and len(token) > 1:
            changes[token[1:]].append((time, int(token[0])))
        elif token[0] == "b":
            changes[tokens[i + 1]].append((time, int(token[1:], 2)))
            i += 1
        i += 1
    return names, changes, scale


def level_at(history, time):
    """The value a signal holds just after `time` (the last change at or before it)."""
    value = None
    for when, v in history:
        if when > time:
            break
        value = v
    return value


def latched_bytes(names, changes):
    """(time, 'I' or 'D', byte) for every falling edge of E, read off the other signals."""
    latched = []
    edges = changes[names["E"]]
    for (_, before), (when, now) in zip(edges, edges[1:]):
        if before == 1 and now == 0:
            rs = level_at(changes[names["RS"]], when)
            data = sum(level_at(changes[names[f"D{n}"]], when) << n for n in range(8))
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
        names, _, scale = parse_vcd(self.text)
        expected = {"RS", "R/W", "E"} | {f"D{n}" for n in range(8)}
        self.assertTrue(expected <= set(names), sorted(names))
        self.assertEqual(scale, "1us")

    def test_every_falling_edge_of_e_carries_the_byte_the_panel_latched(self):
        names, changes, _ = parse_vcd(self.text)
        self.assertEqual(latched_bytes(names, changes), self.trace)
        for when, _, _ in self.trace:
            self.assertEqual(level_at(changes[names["R/W"]], when), 0, f"R/W low at {when}")

    def test_starts_at_the_power_on_levels_and_holds_e_high_for_20_ms(self):
        names, changes, _ = parse_vcd(self.text)
        # Control register 0xC0 at power-on: bits 0 and 1 clear drive the inverted pins 1 and 14
        # high, bit 2 clear drives pin 16 low.
        self.assertEqual([changes[names[s]][0] for s in ("RS", "R/W", "E")],
                         [(0, 1), (0, 1), (0, 0)])
        edges = changes[names["E"]][1:]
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

    def test_the_drawing_script_without_a_waveform_prints_its_usage(self):
        for arguments in ([], [self.vcd, "1"]):
            with self.subTest(arguments=arguments):
                drawn = subprocess.run([sys.executable, os.path.join(SOURCE, "docs", "waveform.py"),
                                        *arguments], capture_output=True, text=True, timeout=60)
                self.assertNotEqual(drawn.returncode, 0)
                self.assertEqual(drawn.stdout, "")
                self.assertTrue(drawn.stderr.startswith("usage: "), drawn.stderr)
                self.assertNotIn("Traceback", drawn.stderr)

    def test_gtkwave_reads_the_same_waveform(self):
        self.assertTrue(shutil.which("vcd2fst") and shutil.which("fst2vcd"),
                        "GTKWave's vcd2fst is not installed (.ci/install-deps installs gtkwave)")
        fst = os.path.join(self.dir, "panel.fst")
        done = subprocess.run(["vcd2fst", self.vcd, fst], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        back = subprocess.run(["fst2vcd", fst], capture_output=True, text=True, timeout=60)
        self.assertEqual(back.returncode, 0, back.stderr)
        names, changes, _ = parse_vcd(back.stdout)
        self.assertEqual(latched_bytes(names, changes), self.trace)


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv[1])
    SOURCE = sys.argv[2]
    PORTTOOL = os.path.abspath(sys.argv[3])
    DEMO = os.path.join(SOURCE, "examples", "demo.feed")
    unittest.main(argv=sys.argv[:1], verbosity=2)
