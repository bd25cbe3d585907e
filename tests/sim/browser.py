"""A real browser for the tests: Chromium, headless, showing an SVG document inlined in a page
of its own, its declarative animation held at a moment, and the screenshot's pixels.

Which Chromium: the program that $CHROMIUM names, else the first of chromium, chromium-browser,
google-chrome and google-chrome-stable found on PATH (.ci/install-deps installs Debian's).
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zlib

NAMES = ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"]


def find():
    """The Chromium to run, or None."""
    given = os.environ.get("CHROMIUM")
    if given:
        return shutil.which(given)
    for name in NAMES:
        found = shutil.which(name)
        if found:
            return found
    return None


def page(svg, moment):
    """An HTML page that shows the document at its top left corner, nothing around it; with a
    moment (in seconds), its animations paused there. The script runs as the page is read, so
    the page has loaded, and the browser drawn it at that moment, before the screenshot. The
    document is hidden until then: a frame drawn before the script, of the document's own
    values, would leave the cells that the moment changes to be drawn again over it alone, and
    the edges of their dots could come out otherwise than in a drawing of the whole."""
    inline = re.sub(r"^<\?xml[^>]*\?>\s*", "", svg)
    hold = ""
    if moment is not None:
        hold = f"svg.pauseAnimations(); svg.setCurrentTime({moment!r});"
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
            "html, body { margin: 0; padding: 0; overflow: hidden; }"
            " svg { display: block; visibility: hidden; }"
            f"</style></head><body>{inline}<script>const svg = document.querySelector('svg');"
            f"{hold} svg.style.visibility = 'visible';</script></body></html>")


def differing_pixels(png, other):
    """Where two PNG images of one size differ: the number of pixels and the box around them
    (left, top, right, bottom), or (0, None) when they are the same."""
    if png == other:
        return 0, None
    one, two = read_png(png), read_png(other)
    if (one.width, one.height) != (two.width, two.height):
        raise AssertionError(f"images of {one.width}x{one.height} and {two.width}x{two.height}")
    count, box = 0, None
    for y, (line, other_line) in enumerate(zip(one.rows, two.rows)):
        if line == other_line:
            continue
        for x in range(one.width):
            if line[4 * x:4 * x + 4] != other_line[4 * x:4 * x + 4]:
                count += 1
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                        max(box[2], x), max(box[3], y))
    return count, box


class Image:
    """A PNG's pixels: width, height and rows of (r, g, b, a) bytes."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows


def png_size(data):
    """A PNG's width and height, from its header."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG")
    return struct.unpack(">II", data[16:24])


def read_png(data):
    """The pixels of a PNG of 8-bit RGB or RGBA samples, not interlaced, as Chromium and
    rsvg-convert write them."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG")
    chunks, at = {}, 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise AssertionError(f"a PNG of depth {depth}, colour type {colour}")
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(chunks[b"IDAT"])
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - corner), 2, corner))[2]
                line[i] = (line[i] + nearest) & 0xFF
        previous = line
        rows.append(bytes(line) if channels == 4 else
                    b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
    return Image(width, height, rows)


def size_of(svg):
    """The document's width and height in pixels, as its root gives them."""
    root = re.search(r"<svg\b[^>]*>", svg).group(0)
    return tuple(round(float(re.search(f'{name}="([\\d.]+)"', root).group(1)))
                 for name in ("width", "height"))


def screenshot(chromium, svg, moment=None):
    """The document as Chromium shows it, held at `moment` (seconds) if given: a PNG of the
    document's own size. Each shot in a folder of its own, with a new, empty profile."""
    width, height = size_of(svg)
    with tempfile.TemporaryDirectory(prefix="browser-") as folder:
        html = os.path.join(folder, "page.html")
        with open(html, "w", encoding="utf-8") as out:
            out.write(page(svg, moment))
        shot = os.path.join(folder, "shot.png")
        command = [chromium, "--headless", "--disable-gpu", "--hide-scrollbars",
                   "--force-device-scale-factor=1", "--disable-partial-raster",
                   # The machine may have no network: nothing is to be fetched, and nothing tried.
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--no-first-run", "--disable-quic",
                   "--user-data-dir=" + os.path.join(folder, "profile"),
                   f"--window-size={width},{height}", "--screenshot=" + shot,
                   "file://" + html]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        done = subprocess.run(command, capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, HOME=folder))
        if done.returncode != 0 or not os.path.exists(shot):
            raise AssertionError(f"{chromium} ended with {done.returncode}: {done.stderr[-2000:]}")
        with open(shot, "rb") as png:
            data = png.read()
    shot_size = png_size(data)
    if shot_size != (width, height):
        raise AssertionError(f"a screenshot of {shot_size}, not {width}x{height}")
    return data
