"""Survey point files: the plain text that total stations and GNSS
controllers export, one point a line.

The column order is named by the usual letters: P the point's number or
name, N northing (y), E easting (x), Z elevation, D description, X and Y
for easting and northing. Fields are separated by commas, semicolons,
tabs or blanks (found from the file when not given); a first line whose
coordinates are not numbers is a header. A description takes the rest of
its line, separators included.
"""

import math
import re
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .. import HostError
from . import native as _native_module

# The reader in use; tests set it to None to check the Python form.
native = _native_module

FORMATS = {
    "PNEZD": "PNEZD",
    "PENZD": "PENZD",
    "PNEZ": "PNEZ",
    "PENZ": "PENZ",
    "XYZ": "XYZ",
    "PXYZ": "PXYZ",
    "PXYZD": "PXYZD",
    "NEZ": "NEZ",
    "ENZ": "ENZ",
}

DELIMITERS = {",": ",", ";": ";", "tab": "\t", "\\t": "\t", "\t": "\t", "space": None, " ": None}

# A point file is read whole; a bound keeps a wrong file (a disk image, a
# video) from taking the machine's memory.
MAX_BYTES = 4 << 30


class PointFileError(HostError):
    """The point file cannot be read; nothing was changed."""


@dataclass
class Points:
    xyz: np.ndarray  # (n, 3) easting, northing, elevation
    names: list  # the P column, or None when the format has none
    descriptions: list  # the D column, or None
    header: list  # the header line's fields, or None
    lines: np.ndarray  # the line number of each point in the file (1-based)


def _decode(raw, path):
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        # Controllers of an older generation write their code page.
        return raw.decode("cp1252", errors="replace")


def _guess_delimiter(sample):
    counts = {d: sum(line.count(d) for line in sample) for d in ("\t", ";", ",")}
    best = max(counts, key=counts.get)
    if counts[best] >= len(sample):
        return best
    return None  # blanks


def _split(line, delimiter, ncols, keep_rest):
    if delimiter is None:
        parts = line.split(None, ncols - 1 if keep_rest else -1)
    else:
        parts = line.split(delimiter, ncols - 1) if keep_rest else line.split(delimiter)
        parts = [p.strip() for p in parts]
    return parts


def read(path, fmt="PNEZD", delimiter=None):
    """The points of a survey point file. `fmt` is one of FORMATS; `delimiter`
    one of DELIMITERS' keys or None to find it from the file."""
    path = Path(path)
    fmt = fmt.upper()
    if fmt not in FORMATS:
        raise PointFileError(f"unknown point file format {fmt!r} (known: {', '.join(FORMATS)})")
    if delimiter is not None and delimiter not in DELIMITERS:
        raise PointFileError(f"unknown delimiter {delimiter!r} (use , ; tab or space)")
    if not path.is_file():
        raise PointFileError(f"{path}: no such file" if not path.exists() else f"{path} is not a regular file")
    size = path.stat().st_size
    if size > MAX_BYTES:
        raise PointFileError(f"{path} is {size / 2**30:.1f} GiB, larger than a point file can be ({MAX_BYTES >> 30} GiB)")
    try:
        raw = path.read_bytes()
    except OSError as e:
        raise PointFileError(f"{path} cannot be read: {e.strerror or e}") from None
    if b"\x00" in raw[:65536]:
        raise PointFileError(f"{path} is not a text file")
    if native is not None:
        fast = _read_native(raw, fmt, delimiter)
        if fast is not None:
            return fast
    text = _decode(raw, path)
    all_lines = text.splitlines()
    numbered = [(i + 1, line) for i, line in enumerate(all_lines) if line.strip()]
    if not numbered:
        raise PointFileError(f"{path} holds no points")
    if delimiter is None:
        sep = _guess_delimiter([line for _, line in numbered[:50]])
    else:
        sep = DELIMITERS[delimiter]
    cols = list(fmt)
    ncols = len(cols)
    keep_rest = cols[-1] == "D"
    coord_cols = {c: cols.index(c) for c in cols if c in "NEXYZ"}

    def fields(lineno, line):
        parts = _split(line, sep, ncols, keep_rest)
        if keep_rest and len(parts) == ncols - 1:
            parts.append("")  # a point without its description
        if len(parts) < ncols - (1 if keep_rest else 0) or (not keep_rest and len(parts) != ncols):
            raise PointFileError(
                f"{path}, line {lineno}: {len(parts)} fields where the format {fmt} has {ncols}: {line.strip()!r}")
        return parts

    header = None
    first_no, first_line = numbered[0]
    first = _split(first_line, sep, ncols, keep_rest)
    if _none_numeric(first, coord_cols):
        header = first
        numbered = numbered[1:]
    rows = [fields(n, line) for n, line in numbered]
    lines = np.array([n for n, _ in numbered], dtype=np.int64)
    columns = list(zip(*rows)) if rows else [()] * ncols

    def numbers(letter):
        col = columns[coord_cols[letter]]
        try:
            values = np.array(col, dtype=np.float64)
        except ValueError:
            values = None
        if values is None or not np.isfinite(values).all():
            for k, v in enumerate(col):
                try:
                    ok = math.isfinite(float(v))
                except ValueError:
                    ok = False
                if not ok:
                    raise PointFileError(
                        f"{path}, line {lines[k]}: the {_NAMES[letter]} {v!r} is not a number") from None
        return values

    if rows:
        east = numbers("E" if "E" in coord_cols else "X")
        north = numbers("N" if "N" in coord_cols else "Y")
        z = numbers("Z")
        xyz = np.column_stack([east, north, z])
    else:
        xyz = np.zeros((0, 3))
    names = list(columns[cols.index("P")]) if "P" in cols else None
    descriptions = [d.strip() for d in columns[cols.index("D")]] if "D" in cols else None
    return Points(xyz, names, descriptions, header, lines)


# What str.splitlines takes as a line break besides \n and \r\n.
_ODD_BREAK = re.compile(rb"\r(?!\n)|[\x0b\x0c\x1c-\x1e]|\xc2\x85|\xe2\x80[\xa8\xa9]")


def _read_native(raw, fmt, delimiter):
    """The points by the native reader, or None where the file needs the
    Python reader (to find its separator, or to say what is wrong)."""
    bom = 3 if raw.startswith(b"\xef\xbb\xbf") else 0
    # The first line that is not blank decides the separator and the header.
    pos, line_no = bom, 1
    while True:
        end = raw.find(b"\n", pos)
        end = len(raw) if end < 0 else end
        line = _decode(raw[pos:end], None)
        if line.strip() or end >= len(raw):
            break
        pos, line_no = end + 1, line_no + 1
    if not line.strip():
        return None
    if delimiter is None:
        sample = _decode(raw[pos : pos + 8192], None).splitlines()[:50]
        sep = _guess_delimiter(sample)
    else:
        sep = DELIMITERS[delimiter]
    cols = list(fmt)
    coord_cols = {c: cols.index(c) for c in cols if c in "NEXYZ"}
    first = _split(line, sep, len(cols), cols[-1] == "D")
    header = None
    start, first_line = pos, line_no
    if _none_numeric(first, coord_cols):
        header = first
        start, first_line = end + 1, line_no + 1
    if _ODD_BREAK.search(raw, 0, start):
        return None  # lines before the points that the two readers would not count alike
    found = native.read_points(raw, fmt, -1 if sep is None else ord(sep), start, first_line, "auto")
    if found is None:
        return None
    xyz, names, descriptions, lines = found
    if len(xyz) == 0:
        return None
    return Points(xyz, names, descriptions, header, lines)


_NAMES = {"N": "northing", "E": "easting", "X": "easting (X)", "Y": "northing (Y)", "Z": "elevation"}


def _none_numeric(parts, coord_cols):
    """A header names its columns: none of its coordinate fields is a number."""
    for i in coord_cols.values():
        try:
            float(parts[i])
            return False
        except (ValueError, IndexError):
            pass
    return True
