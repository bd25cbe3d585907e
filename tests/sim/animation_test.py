#!/usr/bin/env python3
"""lcdtext-sim's --animation, played in a real browser and drawn by renderers that play nothing.

At every moment of the run the animation must show what the picture of the panel (--svg) shows
of the glass at that moment. Held in Chromium at the moment after each line of a feed, it must
give the very pixels that --svg of the feed up to that line gives there: a change shown early
or late, a cell left out, a blink out of phase or a cursor left behind differs from it. Where
no animation is played (librsvg, ImageMagick's own renderer) it must be the picture of the
whole run, never a still of another moment. Its size follows what changes on the glass, not
the run's length, and a run that would make a file too big for one ends with a message.
Usage: animation_test.py LCDTEXT_SIM SOURCE_DIR PORTTOOL
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import browser

SIM = ""
PORTTOOL = ""
SOURCE = ""
DEMO = ""
CHROMIUM = None


def cycle(byte, data=False):
    """porttool's lines for one write cycle wired as lcdtext's driver drives the port: control
    bits 0 and 1 are inverted at the connector, so 0xC7 raises E with RS and R/W low (an
    instruction) and 0xC6 with RS high (a character); E falls 2 ms later, and 2 ms more pass."""
    control = 0xC6 if data else 0xC7
    return (f"out 0x378 {byte:#x}\nout 0x37a {control:#x}\nusleep 2000\n"
            f"out 0x37a {control & ~0x04:#x}\nusleep 2000\n")


def text(characters):
    return "".join(cycle(ord(c), data=True) for c in characters)


def wait(micros):
    return f"usleep {micros}\n"


def lines(feed):
    return [line + b"\n" for line in feed.split(b"\n") if line]


with_porttool = {"LCDTEXT_SIM_PROGRAM": "porttool"}  # the program's path, set in main


# Each feed as its lines (the steps after which the animation is held), the options and the
# program it runs.
def feeds():
    with open(DEMO, "rb") as demo:
        demo_lines = lines(demo.read())
    return [
        ("the demo", demo_lines, [], {}),
        ("a lock, a switch held by it, an unlock and a clear",
         lines(b"1:1:First screen\n1:2:its second row\n2:1:Second screen\n0:1:screen\n"
               b"0:2:lock\n0:1:screen\n1:1:First, changed\n0:0:unlock\n0:1:screen\n0:0:cls\n"),
         [], {}),
        # lcdtext never sets the cursor or the blink: porttool does, as a program would, and
        # waits so that the moments fall in either phase of the blink, one after 3 s of it.
        ("the cursor and the blink as a program drives them",
         [(("ioperm 0x378 3\n" + wait(10000) + cycle(0x38) + cycle(0x0F) + wait(300000)).encode()),
          (text("AB") + wait(200000)).encode(),
          wait(3000000).encode(),
          (cycle(0x80 | 0x41) + wait(500000)).encode(),   # to the second row's second cell
          (cycle(0x0E) + text("C") + wait(400000)).encode(),  # the blink off, the cursor on
          (cycle(0x0C) + wait(250000)).encode(),  # the cursor off too
          (cycle(0x08) + wait(100000)).encode(),  # the display off
          (cycle(0x0D) + wait(1000000)).encode()],  # on again, blinking
         [], with_porttool),
        ("A02, the European character generator",
         lines(b"1:1:\\ ~ \xb0 \xdf \xe4 \xf1\n0:1:screen\n1:2:A02: \xc4\xd6\xdc\xdf\n"),
         ["--rom", "a02"], {}),
    ]


def run_sim(feed, options, env, folder):
    done = subprocess.run([SIM, "--fast", *options], input=feed, capture_output=True,
                          timeout=120, env=dict(os.environ, **env), cwd=folder)
    if done.returncode != 0:
        raise AssertionError(f"lcdtext-sim {options} ended with {done.returncode}: {done.stderr!r}")
    return done


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def stamp(line):
    """A line of QEMU's log as its time in microseconds and the rest after the time."""
    found = re.match(r"(\d+@)(\d+)\.(\d{6}):", line)
    return found.group(1), int(found.group(2)) * 1_000_000 + int(found.group(3)), line[found.end():]


def stamped(pid, micros, rest):
    return f"{pid}{micros // 1_000_000}.{micros % 1_000_000:06d}:{rest}"


# The recorded trace of a guest, lcdtext's lines on it after its firmware's probe, and how much
# later than recorded the boot below starts them.
BOOT_FIRST_LINE = 4
BOOT_SHIFT = 27_400_000


def boot():
    """The recorded trace with its firmware's probe 30 s before lcdtext's first line instead of
    2.6 s, as a guest's boot puts it: its lines."""
    with open(os.path.join(SOURCE, "tests", "sim", "qemu-traces", "switch-i386.log")) as log:
        recorded = log.read().splitlines(keepends=True)
    later = [stamped(pid, micros + BOOT_SHIFT, rest)
             for pid, micros, rest in map(stamp, recorded[BOOT_FIRST_LINE:])]
    return recorded[:BOOT_FIRST_LINE] + later


def run_length(animation):
    """The run's length in seconds, as the animation's title gives it, and the length it is
    played in (shorter when its idle stretches are cut)."""
    title = re.search(r"<title>([^<]*)</title>", animation).group(1)
    run = re.search(r"over a run of ([\d.]+) s", title)
    played = re.search(r"played in ([\d.]+) s", title)
    if not run:
        raise AssertionError(f"no length in the title: {title!r}")
    return float(run.group(1)), float(played.group(1)) if played else float(run.group(1))


class Animation(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.assertTrue(CHROMIUM, "no Chromium on PATH (.ci/install-deps installs Debian's "
                        "chromium; CHROMIUM=/path/to/it names another)")

    def path(self, name):
        return os.path.join(self.dir, name)

    def pictures(self, steps, options, env, name):
        """The animation of the whole feed, the picture of its end, and for each step the
        picture of the feed up to it with the moment that run ended at."""
        env = {k: PORTTOOL if v == "porttool" else v for k, v in env.items()}
        run_sim(b"".join(steps), [*options, "--animation", self.path(f"{name}.svg"),
                                  "--svg", self.path(f"{name}-end.svg")], env, self.dir)
        held = []
        for count in range(1, len(steps) + 1):
            picture, animation = self.path(f"{name}-{count}.svg"), self.path(f"{name}-{count}a.svg")
            run_sim(b"".join(steps[:count]),
                    [*options, "--svg", picture, "--animation", animation], env, self.dir)
            held.append((run_length(read(animation))[0], read(picture)))
        return read(self.path(f"{name}.svg")), read(self.path(f"{name}-end.svg")), held

    def test_held_after_each_line_it_shows_the_picture_of_the_feed_up_to_that_line(self):
        # Two screenshots in Chromium for each moment: the animation of the whole feed held
        # there, and the picture of the feed up to it. The same pixels, exactly: both are the
        # same shapes drawn by one renderer, the cells only placed by another element. Last,
        # a moment after the end, which shows the picture of the whole feed.
        shots = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            checks = []
            for number, (what, steps, options, env) in enumerate(feeds()):
                animation, end, held = self.pictures(steps, options, env, f"feed{number}")
                length = run_length(animation)[0]
                moments = [(f"after line {n + 1}", at, picture)
                           for n, (at, picture) in enumerate(held)]
                moments.append(("after the end", length + 3, end))
                for when, at, picture in moments:
                    if picture not in shots:
                        shots[picture] = pool.submit(browser.screenshot, CHROMIUM, picture)
                    checks.append((what, when, at, pool.submit(browser.screenshot, CHROMIUM,
                                                               animation, at), shots[picture]))
            # Drawn at all: the moments of a feed do not all look alike.
            for what in {check[0] for check in checks}:
                looks = {check[3].result() for check in checks if check[0] == what}
                self.assertGreater(len(looks), 1, f"{what}: every moment looks the same")
            for what, when, at, shown, expected in checks:
                with self.subTest(what, moment=f"{when}, {at} s"):
                    differing, box = browser.differing_pixels(shown.result(), expected.result())
                    self.assertEqual(differing, 0, f"{differing} pixels in {box} differ from --svg's")

    def test_a_renderer_that_plays_no_animation_shows_the_picture_of_the_run_at_its_end(self):
        # librsvg (rsvg-convert, GNOME's viewers) and ImageMagick's own renderer draw the
        # document's own values: the picture of the final panel, pixel for pixel.
        imagemagick = "magick" if shutil.which("magick") else "convert"
        renderers = [
            ("librsvg", lambda svg, out: ["rsvg-convert", "-o", out, svg]),
            ("ImageMagick's own", lambda svg, out: [imagemagick, "msvg:" + svg, "ppm:" + out]),
        ]
        for number, (what, steps, options, env) in enumerate(feeds()):
            env = {k: PORTTOOL if v == "porttool" else v for k, v in env.items()}
            animation, picture = self.path(f"{number}.svg"), self.path(f"{number}-end.svg")
            run_sim(b"".join(steps), [*options, "--animation", animation, "--svg", picture], env,
                    self.dir)
            for renderer, command in renderers:
                with self.subTest(what, renderer=renderer):
                    images = []
                    for svg in (animation, picture):
                        out = svg + ".image"
                        done = subprocess.run(command(svg, out), capture_output=True, text=True,
                                              timeout=60)
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertEqual(done.stderr, "", "drawn without complaint")
                        with open(out, "rb") as image:
                            images.append(image.read())
                    self.assertTrue(images[0] == images[1], "the same pixels as --svg's")

    def test_only_the_cells_that_change_get_an_animation_and_idle_time_costs_nothing(self):
        # Two cells of forty change: two animations. A program that waits a second or an hour
        # (of the virtual clock) with the cursor blinking makes the same animation, but for
        # the digits of its times.
        run_sim(b"1:1:Hi\n0:1:screen\n", ["--animation", self.path("hi.svg")], {}, self.dir)
        self.assertEqual(read(self.path("hi.svg")).count("<animate "), 2)
        made = []
        for idle in (1_000_000, 3_600_000_000):
            script = ("ioperm 0x378 3\n" + wait(10000) + cycle(0x38) + cycle(0x0F) + text("AB") +
                      wait(idle) + text("C") + wait(idle))
            path = self.path(f"idle-{idle}.svg")
            run_sim(script.encode(), ["--animation", path], {"LCDTEXT_SIM_PROGRAM": PORTTOOL},
                    self.dir)
            made.append(read(path))
        self.assertEqual(run_length(made[1])[0], 7200.03)
        self.assertEqual([m.count("<animate ") for m in made], [made[0].count("<animate ")] * 2)
        self.assertEqual(made[0].count("repeatCount"), 2, "one repeating blink for each wait")
        self.assertLess(abs(len(made[1]) - len(made[0])), 100, "only the times' digits differ")

    def test_a_guests_boot_is_played_with_its_idle_stretches_cut(self):
        # The film plays the boot's idle 30 s in 2 s to 2.8 s, and every moment after them shows
        # what the picture of the trace up to there shows, as much earlier.
        trace = boot()
        first_line = BOOT_FIRST_LINE
        with open(self.path("boot.log"), "w") as out:
            out.writelines(trace)
        run_sim(b"", ["--qemu-trace", self.path("boot.log"), "--animation", self.path("boot.svg"),
                      "--svg", self.path("end.svg")], {}, self.dir)
        film = read(self.path("boot.svg"))
        length, played = run_length(film)
        self.assertGreater(length, 30)
        self.assertLess(played, length - 27, "the idle 30 s cut")
        cut = length - played
        # After each feed line lcdtext ran (each begins with its function set, 0x38 on the data
        # lines), and after the end: 10 ms after the line's last access, before the next one's.
        ends = [n for n, line in enumerate(trace) if "addr 0x00 val 0x38" in line][1:]
        moments = [(1.9, trace[:first_line])]
        for end in ends + [len(trace)]:
            prefix = self.path(f"boot-{end}.log")
            with open(prefix, "w") as out:
                out.writelines(trace[:end])
            run_sim(b"", ["--qemu-trace", prefix, "--svg", prefix + ".svg",
                          "--animation", prefix + ".a.svg"], {}, self.dir)
            moments.append((run_length(read(prefix + ".a.svg"))[0] - cut + 0.01, trace[:end]))
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            checks = []
            for at, lines_up_to in moments:
                prefix = self.path(f"boot-{len(lines_up_to)}.log")
                if not os.path.exists(prefix + ".svg"):
                    with open(prefix, "w") as out:
                        out.writelines(lines_up_to)
                    run_sim(b"", ["--qemu-trace", prefix, "--svg", prefix + ".svg"], {}, self.dir)
                checks.append((at, pool.submit(browser.screenshot, CHROMIUM, film, at),
                               pool.submit(browser.screenshot, CHROMIUM, read(prefix + ".svg"))))
            for at, shown, expected in checks:
                with self.subTest(moment=f"{at:.3f} s"):
                    differing, box = browser.differing_pixels(shown.result(), expected.result())
                    self.assertEqual(differing, 0, f"{differing} pixels in {box} differ from --svg's")

    def test_a_trace_read_a_block_at_a_time_or_from_a_pipe_plays_as_the_whole_file(self):
        # A boot's log holds QEMU's other events too: here 20,000 lines of them, some 1.5 MB,
        # during the boot's idle 30 s, which lcdtext-sim reads over several of its blocks, each
        # replayed before the next is read. Read so, from the file or from a pipe (QEMU's -D
        # written into a FIFO), the boot is the same film, byte for byte, as that of the log of
        # its port's accesses alone, its idle stretch cut as much.
        trace = boot()
        with open(self.path("port.log"), "w") as out:
            out.writelines(trace)
        pid, probed, _ = stamp(trace[BOOT_FIRST_LINE - 1])
        first = stamp(trace[BOOT_FIRST_LINE])[1]
        events = [stamped(pid, probed + (first - probed) * (n + 1) // 20_001,
                          "memory_region_ops_read cpu 0 addr 0x3fd value 0x60\n")
                  for n in range(20_000)]
        long_log = "".join(trace[:BOOT_FIRST_LINE] + events + trace[BOOT_FIRST_LINE:])
        self.assertGreater(len(long_log), 4 * 256 * 1024, "over several of the reader's blocks")
        with open(self.path("boot.log"), "w") as out:
            out.write(long_log)
        run_sim(b"", ["--qemu-trace", self.path("port.log"), "--animation",
                      self.path("port.svg")], {}, self.dir)
        film = read(self.path("port.svg"))
        length, played = run_length(film)
        self.assertLess(played, length - 27, "the idle 30 s cut")
        run_sim(b"", ["--qemu-trace", self.path("boot.log"), "--animation",
                      self.path("file.svg")], {}, self.dir)
        run_sim(long_log.encode(), ["--qemu-trace", "/dev/stdin", "--animation",
                                    self.path("pipe.svg")], {}, self.dir)
        for read_from in ("file", "pipe"):
            with self.subTest(read_from):
                self.assertTrue(read(self.path(f"{read_from}.svg")) == film,
                                "the film of the port's accesses alone")

    def test_a_run_that_changes_the_glass_too_often_for_one_file_ends_at_the_bound(self):
        # Tens of thousands of rows, each of 20 characters that all change: past the bound the
        # run ends as for an output that cannot be written, the file's old contents whole.
        feed = "0:1:screen\n" + "".join(f"1:1:{'AB'[n % 2] * 20}\n" for n in range(40000))
        with open(self.path("old.svg"), "w") as old:
            old.write("the old animation\n")
        done = subprocess.run([SIM, "--fast", "--animation", self.path("old.svg")],
                              input=feed.encode(), capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 5, done.stderr)
        self.assertRegex(done.stderr.decode(),
                         r"^lcdtext-sim: .*/old\.svg: the animation passes its bound of 16 MiB at "
                         r"[\d.]+ s of the run: the glass changes too often for one file\n$")
        self.assertEqual(read(self.path("old.svg")), "the old animation\n")

    def test_the_readme_animation_is_what_its_command_makes_of_the_demo(self):
        with open(DEMO, "rb") as demo:
            run_sim(demo.read(), ["--animation", self.path("demo.svg")], {}, self.dir)
        self.assertEqual(read(self.path("demo.svg")), read(os.path.join(SOURCE, "docs", "demo.svg")),
                         "docs/demo.svg is stale: make it again with the README's command")


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv[1])
    SOURCE = sys.argv[2]
    PORTTOOL = os.path.abspath(sys.argv[3])
    DEMO = os.path.join(SOURCE, "examples", "demo.feed")
    CHROMIUM = browser.find()
    unittest.main(argv=sys.argv[:1], verbosity=2)
