"""A Value Change Dump as lcdtext-sim --vcd writes it, and as GTKWave's fst2vcd writes it back,
read into each wire's changes by the wire's name.

docs/waveform.py draws the README's waveform with it, and the suite's tests of the waveform
(tests/sim/pictures_test.py) read the dumps with it, so that the drawing and the tests read a
dump alike.
"""
import re

_WIRE = re.compile(r"\$var\s+wire\s+\d+\s+(\S+)\s+(\S+)(?:\s+\[\S+\])?\s+\$end")
_TIMESCALE = re.compile(r"\$timescale\s+(.*?)\s*\$end", re.S)


def read_vcd(text):
    """(timescale, changes) of a dump: its timescale without spaces ("1us"), and for every wire
    {name: [(time, value)]} in the dump's order, a value an int (a vector's bits as one), more
    than one change at a time where the dump has them (the last is the level after it)."""
    header, _, body = text.partition("$enddefinitions")
    names = {code: name for code, name in _WIRE.findall(header)}
    scale = _TIMESCALE.search(header)
    changes = {name: [] for name in names.values()}
    time, tokens, i = 0, body.split(), 0
    while i < len(tokens):
        token = tokens[i]
        if token.startswith("#"):
            time = int(token[1:])
        elif token[0] in "01" and len(token) > 1:
            changes[_name(names, token[1:])].append((time, int(token[0])))
        elif token[0] == "b" and i + 1 < len(tokens):
            changes[_name(names, tokens[i + 1])].append((time, int(token[1:], 2)))
            i += 1
        elif not token.startswith("$"):
            raise ValueError(f"not a change of a wire's level: {token!r}")
        i += 1
    return (scale.group(1).replace(" ", "") if scale else ""), changes


def _name(names, code):
    if code not in names:
        raise ValueError(f"a change of a wire the dump does not declare: {code!r}")
    return names[code]
