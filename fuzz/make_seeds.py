#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

Seeds are small inputs that reach the main paths of each target; the
fuzzer mutates them. Run again after changing how a target decodes its
bytes; regression inputs (named crash-*, found-*) are left as they are."""

import random
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
CORPUS = HERE / "corpus"


def target(name):
    folder = CORPUS / name
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()
    return folder


def write(folder, name, data):
    (folder / f"seed-{name}").write_bytes(data)


def grid_point(rng):
    # Coordinate(): a kind byte below 200 then a grid byte; z likewise.
    return bytes([rng.randrange(200), rng.randrange(256), rng.randrange(200), rng.randrange(256),
                  rng.randrange(200), rng.randrange(256)])


def triangulation_seeds():
    folder = target("triangulation")
    rng = random.Random(14)
    for scale in range(5):
        for lines in (0, 2, 5):
            n = 40 + 30 * scale
            data = bytes([scale, n]) + b"".join(grid_point(rng) for _ in range(n))
            data += bytes([lines])
            for _ in range(lines):
                data += bytes([4]) + b"".join(grid_point(rng) for _ in range(4)) + bytes([rng.randrange(2)])
            data += bytes([1, 4]) + b"".join(grid_point(rng) for _ in range(4))
            data += bytes([1, 1]) + grid_point(rng)
            write(folder, f"scale{scale}-lines{lines}", data)
    # A square with both diagonals as break lines, at unit scale.
    sq = bytes([0, 4]) + bytes([0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0])
    sq += bytes([2, 2]) + bytes([0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0]) + bytes([0])
    sq += bytes([2]) + bytes([0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0]) + bytes([0, 0, 0])
    write(folder, "square-diagonals", sq)


def dispatch_seeds():
    folder = target("dispatch")
    rng = random.Random(6)
    for k in range(12):
        ops = bytearray()
        for _ in range(20):
            ops += bytes([rng.randrange(8), rng.randrange(256), rng.randrange(7), rng.randrange(48)])
            ops += bytes(rng.randrange(256) for _ in range(24))
        write(folder, f"mixed{k}", bytes(ops))
    # Puts then the triangulation steps by their place in the code table.
    write(folder, "steps", bytes([0, 0, 1, 12] + [5, 9] * 12 + [4, 0, 4, 1, 4, 2, 4, 3, 4, 4, 4, 5, 7]))


def text_table_seeds():
    folder = target("text_table")
    for fragment in sorted((ROOT / "data" / "lang" / "fr").glob("*.lng"))[:2]:
        write(folder, fragment.name, fragment.read_bytes()[:3000])
    write(folder, "quotes", b'1 "un" "conseil"\r\n2,"deux, trois"\n; commentaire\n3 ""\n4 "a""b"\n')
    write(folder, "utf16le", "\ufeff1 \"\u00e9t\u00e9\"\n2 \"\U0001F600\"\n".encode("utf-16-le"))
    write(folder, "utf16be", "\ufeff1 \"x\"\n".encode("utf-16-be") + b"\xd8\x00")
    write(folder, "cp1252", b'1 "\xe9t\xe9 \x80"\n')
    write(folder, "bad-id", b'1 "a"\nabc "b"\n')


def reg_import_seeds():
    folder = target("reg_import")
    for reg in sorted((ROOT / "data" / "defaults").glob("*.reg")):
        write(folder, reg.name, reg.read_bytes()[:4000])
    write(folder, "forms", b'Vexmont Registry Editor Version 1\n\n[A\\B]\n@="d"\n"s"="a\\\\b\\"c\\n"\n'
          b'"i"=dword:0000002a\n"b"=hex:01,02,ff\n"e"=hex:\n\n[a\\b\\C]\n"S"="again"\n')


def model_store_seeds():
    folder = target("model_store")
    cn = b"1|5.000|cdn|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|"
    write(folder, "contours", b"\x00" + cn)
    write(folder, "contours-short", b"\x00" + cn[:30])
    write(folder, "colours", b"\x01" + b"2|0.000|1|10.000|3|20.000|5|")
    write(folder, "colours-empty", b"\x01")


if __name__ == "__main__":
    triangulation_seeds()
    dispatch_seeds()
    text_table_seeds()
    reg_import_seeds()
    model_store_seeds()
    for folder in sorted(CORPUS.iterdir()):
        print(folder.name, len(list(folder.iterdir())))
