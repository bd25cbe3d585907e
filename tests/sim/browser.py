"""A real browser for the tests: Chromium, headless, showing an SVG document inlined in a page
of its own, its declarative animation held at a moment, and the screenshot's pixels.

Which Chromium: the program that $CHROMIUM names, else the first of chromium, chromium-browser,
google-chrome and google-chrome-stable found on PATH (.ci/install-deps installs Debian's).
"""
import atexit
import base64
import fcntl
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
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


FLAGS = ["--headless", "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
         "--disable-partial-raster",
         # The machine may have no network: nothing is to be fetched, and nothing tried.
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--no-first-run", "--disable-quic"]

WAIT = 120  # seconds for any answer of Chromium's: a browser that hangs fails the test, in words

# Resolved at the second frame after the page loaded, its script run: the screenshot is of a
# frame drawn after the document was held and shown, never of one from before.
DRAWN = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))"


def high_pipe():
    """A pipe's two ends, numbered from 10 up."""
    ends = os.pipe()
    try:
        return tuple(fcntl.fcntl(end, fcntl.F_DUPFD_CLOEXEC, 10) for end in ends)
    finally:
        for end in ends:
            os.close(end)


class Session:
    """One headless Chromium for many screenshots, driven over the DevTools protocol on a pipe:
    it reads commands from its descriptor 3 and writes answers and events to its descriptor 4,
    each message JSON ended by a NUL byte. Threads may take shots at once, each in a page of its
    own: one reader thread hands each answer to the command of its id, each event to the page
    of its session."""

    def __init__(self, chromium):
        self.chromium = chromium
        self.folder = tempfile.TemporaryDirectory(prefix="browser-")
        self.lock = threading.Lock()  # one command written at a time
        self.arrived = threading.Condition()  # answers and events, and the browser's end
        self.answers, self.events, self.next_id, self.ended = {}, {}, 0, False
        # Ends above the three standard descriptors and the two Chromium's copies go to, so
        # that putting one in place in the child cannot close the other.
        to_chromium, self.commands = high_pipe()
        self.replies, from_chromium = high_pipe()
        command = [chromium, *FLAGS, "--remote-debugging-pipe",
                   "--user-data-dir=" + os.path.join(self.folder.name, "profile"), "about:blank"]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.stderr = os.path.join(self.folder.name, "stderr")
        with open(self.stderr, "wb") as stderr:
            # Two dup2s are all the child runs between fork and exec. The descriptors they make
            # are inheritable; close_fds would close them, and Python's own are not inherited.
            self.process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=stderr, stderr=stderr, close_fds=False,
                env=dict(os.environ, HOME=self.folder.name),
                preexec_fn=lambda: (os.dup2(to_chromium, 3), os.dup2(from_chromium, 4)))
        os.close(to_chromium)
        os.close(from_chromium)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        """Chromium's messages, until it closes its end: each answer kept for its command, each
        event of a page that waits for events kept for it."""
        pending = b""
        while True:
            try:
                chunk = os.read(self.replies, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                break
            *messages, pending = (pending + chunk).split(b"\0")
            with self.arrived:
                for message in map(json.loads, messages):
                    if "id" in message:
                        self.answers[message["id"]] = message
                    elif message.get("sessionId") in self.events:
                        self.events[message["sessionId"]].append(message)
                self.arrived.notify_all()
        with self.arrived:
            self.ended = True
            self.arrived.notify_all()

    def failure(self, what):
        """An AssertionError that says what went wrong, with the end of Chromium's stderr."""
        with open(self.stderr, "rb") as stderr:
            said = stderr.read()[-2000:].decode(errors="replace")
        code = self.process.poll()
        state = "running" if code is None else f"ended with {code}"
        return AssertionError(f"{self.chromium} ({state}): {what}: {said}")

    def wait(self, what, ready):
        """What `ready` returns once it returns something; an error if Chromium ends first or
        says nothing in time."""
        found = None

        def done():
            nonlocal found
            found = ready()
            return found is not None or self.ended
        with self.arrived:
            if not self.arrived.wait_for(done, timeout=WAIT):
                # Killed, so that the shots waiting beside this one end now, not in turn.
                self.process.kill()
                self.process.wait()
                raise self.failure(f"no answer in {WAIT} s to {what}")
        if found is None:
            raise self.failure(f"ended before its answer to {what}")
        return found

    def call(self, method, params=None, session=None):
        """A command's result, in the page of `session` if given, else of the browser."""
        with self.lock:
            self.next_id += 1
            number = self.next_id
            message = {"id": number, "method": method, "params": params or {}}
            if session:
                message["sessionId"] = session
            data = json.dumps(message).encode() + b"\0"
            try:
                while data:
                    data = data[os.write(self.commands, data):]
            except OSError as error:
                raise self.failure(f"{method} not sent: {error}") from None
        answer = self.wait(method, lambda: self.answers.pop(number, None))
        if "error" in answer:
            raise self.failure(f"{method} failed: {answer['error']}")
        return answer.get("result", {})

    def event(self, session, what, matches):
        """The first event of the page of `session` that `matches`; those before it dropped."""
        def first():
            queue = self.events[session]
            while queue:
                message = queue.pop(0)
                if matches(message):
                    return message
            return None
        return self.wait(what, first)["params"]

    def shot(self, svg, moment, width, height):
        """A PNG of the page of the document, `width` by `height`, in a new page."""
        shot_folder = tempfile.mkdtemp(dir=self.folder.name)
        html = os.path.join(shot_folder, "page.html")
        with open(html, "w", encoding="utf-8") as out:
            out.write(page(svg, moment))
        # A window of its own: a page in a tab behind another's is not drawn, nor its frames
        # run, and its screenshot may hold tiles not drawn yet.
        target = self.call("Target.createTarget",
                           {"url": "about:blank", "newWindow": True})["targetId"]
        try:
            session = self.call("Target.attachToTarget",
                                {"targetId": target, "flatten": True})["sessionId"]
            with self.arrived:
                self.events[session] = []
            try:
                return self.shoot(session, html, width, height)
            finally:
                with self.arrived:
                    del self.events[session]
        finally:
            self.call("Target.closeTarget", {"targetId": target})
            shutil.rmtree(shot_folder)

    def shoot(self, session, html, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session)
        self.call("Page.enable", {}, session)
        self.call("Page.setLifecycleEventsEnabled", {"enabled": True}, session)
        navigation = self.call("Page.navigate", {"url": "file://" + html}, session)
        if "errorText" in navigation:
            raise self.failure(f"{html} not opened: {navigation['errorText']}")
        # The load of this navigation, not of the blank page the target opened with.
        self.event(session, f"the load of {html}",
                   lambda m: m["method"] == "Page.lifecycleEvent" and
                   m["params"]["name"] == "load" and
                   m["params"]["loaderId"] == navigation.get("loaderId"))
        drawn = self.call("Runtime.evaluate", {"expression": DRAWN, "awaitPromise": True},
                          session)
        if "exceptionDetails" in drawn:
            raise self.failure(f"the page's frames not drawn: {drawn['exceptionDetails']}")
        data = self.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
        return base64.b64decode(data)

    def close(self):
        """Chromium closed, killed if it does not end in time, and its folder removed."""
        if self.process.poll() is None:
            try:
                with self.lock:
                    os.write(self.commands, json.dumps({"id": 0, "method": "Browser.close"})
                             .encode() + b"\0")
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        os.close(self.commands)
        self.reader.join(timeout=10)
        if not self.reader.is_alive():
            os.close(self.replies)
        self.folder.cleanup()


SESSIONS = {}  # of each Chromium that the process has taken screenshots with
SESSIONS_LOCK = threading.Lock()


def shared(chromium):
    """The session of this process with `chromium`, started on first use, closed at exit."""
    with SESSIONS_LOCK:
        if chromium not in SESSIONS:
            SESSIONS[chromium] = Session(chromium)
            atexit.register(SESSIONS[chromium].close)
        return SESSIONS[chromium]


def screenshot(chromium, svg, moment=None):
    """The document as Chromium shows it, held at `moment` (seconds) if given: a PNG of the
    document's own size, taken in a page of its own of the process's one Chromium."""
    width, height = size_of(svg)
    data = shared(chromium).shot(svg, moment, width, height)
    shot_size = png_size(data)
    if shot_size != (width, height):
        raise AssertionError(f"a screenshot of {shot_size}, not {width}x{height}")
    return data
