#!/usr/bin/env python3
"""Writes emu/panel/rom_dots.h from the character generator tables of @wokwi/elements.

    convert.py A00_JS A02_JS > emu/panel/rom_dots.h

Each input holds one Uint8Array of 2048 numbers: 8 row bytes per code, top row first, the
leftmost dot in bit 0. The header holds them with the leftmost dot in bit 4, as CGRAM bytes
hold it, so that a view draws ROM and CGRAM characters alike.
"""
import re
import sys

CODES = 256
ROWS = 8
COLUMNS = 5


def read_table(path):
    text = open(path, encoding="utf-8").read()
    match = re.search(r"new Uint8Array\(\[(.*?)\]\)", text, re.S)
    if match is None:
        sys.exit(f"{path}: no Uint8Array in it")
    body = re.sub(r"/\*.*?\*/|//[^\n]*", "", match.group(1))
    values = [int(v) for v in body.replace("\n", " ").split(",") if v.strip()]
    if len(values) != CODES * ROWS:
        sys.exit(f"{path}: {len(values)} numbers, not {CODES * ROWS}")
    if any(v < 0 or v >= 1 << COLUMNS for v in values):
        sys.exit(f"{path}: a row with more than {COLUMNS} dots")
    return values


def mirrored(row):
    return sum(((row >> bit) & 1) << (COLUMNS - 1 - bit) for bit in range(COLUMNS))


def table_text(name, values):
    lines = [f"inline constexpr std::array<Glyph, {CODES}> {name} = {{{{"]
    for code in range(CODES):
        rows = ", ".join(f"0x{mirrored(v):02X}" for v in values[code * ROWS:(code + 1) * ROWS])
        lines.append(f"    {{{rows}}},  // 0x{code:02X}")
    lines.append("}};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    a00, a02 = (read_table(path) for path in sys.argv[1:])
    print(f"""\
// The character generator's dots, ROMs A00 and A02: written by emu/panel/rom_dots/regenerate
// from @wokwi/elements 1.9.2 (dist/cjs/lcd1602-font-a00.js and lcd1602-font-a02.js; MIT,
// Copyright (c) 2020 Uri Shaked). Do not edit: run the script.
#pragma once

#include <array>

#include "char_rom.h"

namespace panel::rom_dots {{

{table_text("kA00", a00)}

{table_text("kA02", a02)}

}}  // namespace panel::rom_dots""")


if __name__ == "__main__":
    main()
