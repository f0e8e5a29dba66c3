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


def dxf_scan_seeds():
    folder = target("dxf_scan")
    point = "  0\nPOINT\n  5\n2A\n330\n1F\n100\nAcDbEntity\n  8\n{layer}\n{colour}100\nAcDbPoint\n 10\n{x}\n 20\n{y}\n 30\n{z}\n"
    face = ("  0\n3DFACE\n  5\n2B\n330\n1F\n100\nAcDbEntity\n  8\nTIN\n100\nAcDbFace\n"
            + "".join(f" {10 * a + c}\n{1.5 * c + a}\n" for c in range(4) for a in (1, 2, 3)))
    # The first byte chooses what the target does: below 150 the whole text
    # is scanned, 150 to 199 a part of it, then faces and a polyline written.
    text = point.format(layer="POINTS", colour="", x="1.5", y="-2", z="+3e2") + face
    text += point.format(layer=" POINTS\t", colour=" 62\n1\n", x="4", y="5", z="6") + "  0\nLINE\n  8\nL\n 10\n1\n"
    write(folder, "points-faces", b"\x00" + text.encode())
    write(folder, "crlf", b"\x01" + text.replace("\n", "\r\n").encode())
    write(folder, "part", bytes([171]) + text.encode())
    write(folder, "app-groups", b"\x02" + (point.format(layer="P", colour="", x="1", y="2", z="3")
                                           .replace("100\nAcDbEntity", "102\n{ACAD_XDICTIONARY\n360\n3F\n102\n}\n100\nAcDbEntity")
                                           + point.format(layer="P", colour="", x="nan", y="2", z="3")
                                           + point.format(layer="P", colour="", x="0x10", y="2", z="inf")).encode())
    write(folder, "bad-code", b"\x03" + (point.format(layer="P", colour="", x="1", y="2", z="3") + "1O\nx\n").encode())
    write(folder, "missing-corner", b"\x04" + face.replace(" 33\n", " 39\n").encode() + b"  0\nPOINT\n 10\n1\n 20\n2")
    write(folder, "leading-zeros", b"\x05" + b"0000\nPOINT\n0010\n1\n-0020\n2\n 020\n2\n030\n3\n")
    # Faces on a layer whose name holds a line break: refused, not written.
    write(folder, "faces-layer-line-break", bytes([201, 1]) + bytes(18) + bytes([0, 0, 0, 0, 1, 2, 0, 4]) + b"A\nB\n"
          + bytes([5, 1]))
    rng = random.Random(7)
    for k in range(3):
        faces = bytes([200 + k, 3 + k]) + b"".join(grid_point(rng) for _ in range(3 * (3 + k)))
        faces += bytes([1, 2, 3, 4, 2]) + b"ABC" + bytes([5, 7, 200, 1])
        write(folder, f"faces{k}", faces)
        line = bytes([228 + k, 4 + k]) + b"".join(grid_point(rng)[:4] for _ in range(4 + k))
        line += bytes([0, 0, 1, 0, 1, 2, 7, 3, 2]) + b"AB" + bytes([3]) + b"ROAD" + bytes([1, 0, 0, 0, 9])
        write(folder, f"polyline{k}", line)


def exchange_read_seeds():
    folder = target("exchange_read")
    # Point files: mode below 100, then format, separator, start, first line.
    write(folder, "points-pnezd", bytes([0, 0, 1, 0, 1]) + b"1,5000.5,2000.25,101.3,GROUND\n2,5001,2001,+102,TREE oak\n"
          b"\n3,5002,2002,1e2,\r\n")
    write(folder, "points-blanks", bytes([1, 2, 0, 3, 0]) + b"x\n  10.5 \t 20 30  \n\t\n1 2 3\n")
    write(folder, "points-bad", bytes([2, 1, 1, 0, 0]) + b"1,2,3\n1,2,x\n4,5,6,7\n")
    write(folder, "points-cp1252", bytes([3, 5, 2, 0, 0]) + b"P\xe9;1;2;3;caf\xe9\n")
    write(folder, "points-old-line-ends", bytes([4, 0, 1, 0, 1]) + b"1,5000,2000,101,GROUND\r2,5001,2001,102,TREE\r")
    write(folder, "points-unicode-blanks", bytes([5, 0, 1, 0, 1]) + "1,5,2,1,\u00a0A\u2028\n2,5,2,1,B\n".encode())
    write(folder, "points-written", bytes([100, 0, 1, 5]) + bytes(range(40, 120)))
    # LandXML: mode 130 to 229, then the size of the pieces expat gets.
    surface = (b'<?xml version="1.0"?>\n<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2">'
               b'<Units><Metric linearUnit="meter"/></Units><Surfaces><Surface name="ground">'
               b'<Definition surfType="TIN" area2DSurf="0.5" elevMin="1" elevMax="3"><Pnts>'
               b'<P id="1">0 0 1</P><P id="2"> 0 1 +2 </P><P id="3">1 0 3</P><P id="4">1 1 4</P></Pnts>'
               b'<Faces><F>1 2 3</F><F i="1">2 3 4</F><F>1 2 3 4</F></Faces></Definition></Surface>'
               b'<Surface><Definition><Pnts><P id="a">1 1 1</P></Pnts><Faces/></Definition></Surface>'
               b"</Surfaces></LandXML>\n")
    write(folder, "landxml", bytes([130, 7]) + surface)
    write(folder, "landxml-imperial", bytes([131, 1]) + surface.replace(b"Metric linearUnit=\"meter\"", b"Imperial"))
    write(folder, "landxml-duplicate-id", bytes([132, 3]) + surface.replace(b'id="4"', b'id="1"'))
    write(folder, "landxml-unknown-point", bytes([133, 5]) + surface.replace(b"<F>1 2 3</F>", b"<F>1 2 9</F>"))
    write(folder, "landxml-not-numeric", bytes([134, 9]) + surface.replace(b"1 0 3", b"1 0 nan"))
    write(folder, "landxml-other-root", bytes([135, 2]) + b"<kml><Surface/></kml>")
    write(folder, "landxml-damaged", bytes([136, 4]) + surface[:200])
    write(folder, "landxml-entities", bytes([137, 11]) + b'<?xml version="1.0"?><!DOCTYPE LandXML [<!ENTITY a "1 2 3">]>'
          b'<LandXML><Surfaces><Surface><Definition><Pnts><P id="1">&a;</P></Pnts></Definition></Surface>'
          b"</Surfaces></LandXML>")
    rng = random.Random(9)
    for k in range(2):
        write(folder, f"landxml-written{k}", bytes([230 + k, 5 + k]) + b"".join(grid_point(rng) for _ in range(6 + k))
              + bytes([1, 4 + k]) + bytes(rng.randrange(60) for _ in range(40)))


if __name__ == "__main__":
    exchange_read_seeds()
    dxf_scan_seeds()
    triangulation_seeds()
    dispatch_seeds()
    text_table_seeds()
    reg_import_seeds()
    model_store_seeds()
    for folder in sorted(CORPUS.iterdir()):
        print(folder.name, len(list(folder.iterdir())))
