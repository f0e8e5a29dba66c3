"""The engine's settings store, read the way any host reads it: through the
`vexmont-reg` tool, in its text form.

A dialog that the user confirms leaves its choices in its section, one string
value per control, named after the control: "1" or "0" for check boxes and
radio buttons, the text of an edit, the item index of a drop-down list.
"""

import os
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

from . import HostError

PRODUCT_KEY = "Software\\Brenlow\\vexmont6"
TOOL_NAME = "vexmont-reg"
TEXT_HEADER = "Vexmont Registry Editor Version 1"


class SettingsError(HostError):
    """The settings store cannot be read, or holds something unusable."""


# English names of the sections, beside the stored ones.
SECTION_ALIASES = {
    "contours": "courbes",
    "contour-models": "courbes\\modeles",
    "contour-labels": "courbes\\cotations",
    "model-selection": "selectionmnt",
}


def section_key(section):
    """The key of a section name ("triangulation", "courbes\\modeles", or an
    English alias such as "contours"); a full key path ("Software\\...") is
    taken as it is."""
    key = section.strip().strip("\\")
    key = SECTION_ALIASES.get(key.casefold(), key)
    if key.casefold() == PRODUCT_KEY.casefold() or key.casefold().startswith("software\\"):
        return key
    return PRODUCT_KEY + ("\\" + key if key else "")


# The editions of the dialogs and messages the engine ships.
LANGUAGES = ("fr", "en")

FLAG_WORDS = {"1": "1", "0": "0", "yes": "1", "no": "0", "on": "1", "off": "0", "true": "1", "false": "0"}


def checked_value(name, current, value):
    """The value to store for `name`, given what the store holds now: a check
    box or radio button takes 1 or 0 (yes/no, on/off), a number a number.
    Raises SettingsError with what is expected."""
    if not isinstance(current, str):
        return value
    if name.casefold() == "langue":
        code = value.strip().casefold()
        if code not in LANGUAGES:
            raise SettingsError(f"langue is the language of the dialogs: give {' or '.join(LANGUAGES)} (not {value!r})")
        return code
    if current in ("0", "1") and (name[:2].casefold() in ("cb", "rb") or name.casefold() in _FLAGS):
        flag = FLAG_WORDS.get(value.strip().casefold())
        if flag is None:
            raise SettingsError(f"{name} is a choice that is on or off: give 1 or 0 (not {value!r})")
        return flag
    try:
        float(current)
        numeric = True
    except ValueError:
        numeric = False
    if numeric and current.strip():
        try:
            number = float(value)
        except ValueError:
            raise SettingsError(f"{name} is a number (now {current}): {value!r} is not one") from None
        if number != number or number in (float("inf"), float("-inf")):
            raise SettingsError(f"{name} is a number: {value!r} is not a finite one")
        if "." in current:
            places = len(current.split(".", 1)[1])
            return f"{number:.{places}f}"
        if "." in value.strip() or "e" in value.casefold():
            if number != int(number):
                raise SettingsError(f"{name} is a whole number (now {current}): {value!r} is not one")
            return str(int(number))
        return value.strip()
    return value


# Choices stored as 1 or 0 whose names do not start with cb or rb.
_FLAGS = {"points", "blocs", "pointsblocs", "filtalt", "entpol", "entpollis", "entspl", "lisimp", "lispl", "liint",
          "simplify", "effcalq", "modmanu", "modline", "modinter", "surcourbe", "ajuster", "decalage", "orienter", "selec"}


def find_tool():
    """vexmont-reg: named by VX_REG_TOOL, else beside the vexmont command
    that runs, else in the bin folder of the installation this package
    belongs to, else on PATH."""
    named = os.environ.get("VX_REG_TOOL")
    if named:
        if not (os.path.isfile(named) and os.access(named, os.X_OK)):
            raise SettingsError(f"VX_REG_TOOL names {named}, which is not a program")
        return named
    candidates = []
    if sys.argv and sys.argv[0]:
        candidates.append(Path(os.path.realpath(sys.argv[0])).parent / TOOL_NAME)
    # PREFIX/lib/python3/dist-packages/vexmont_host/settings.py -> PREFIX/bin
    package = Path(__file__).resolve().parent
    if len(package.parents) > 3:
        candidates.append(package.parents[3] / "bin" / TOOL_NAME)
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    found = shutil.which(TOOL_NAME)
    if found:
        return found
    raise SettingsError(
        f"{TOOL_NAME} was not found beside vexmont, in the installation or on PATH; "
        "install the engine, or name the tool with VX_REG_TOOL"
    )


# --- the text form ------------------------------------------------------


def _unquote(line, start, number):
    """The quoted text starting at line[start] == '"'; returns (text, end)."""
    out = []
    i = start + 1
    while i < len(line):
        c = line[i]
        if c == '"':
            return "".join(out), i + 1
        if c == "\\" and i + 1 < len(line):
            escaped = line[i + 1]
            out.append({"\\": "\\", '"': '"', "n": "\n", "r": "\r"}.get(escaped, "\\" + escaped))
            i += 2
            continue
        out.append(c)
        i += 1
    raise SettingsError(f"settings text, line {number}: missing closing quote")


def _value(text, number):
    if text.startswith('"'):
        value, end = _unquote(text, 0, number)
        if text[end:].strip():
            raise SettingsError(f"settings text, line {number}: unexpected text after the value")
        return value
    if text.startswith("dword:"):
        bits = int(text[6:], 16)
        return bits - (1 << 32) if bits >= 1 << 31 else bits
    if text.startswith("hex:"):
        body = text[4:].replace(",", "")
        return bytes.fromhex(body)
    raise SettingsError(f"settings text, line {number}: unknown value form {text!r}")


def parse_reg_text(text):
    """[(key, {name: value})] in file order; values are str, int (dword) or
    bytes (binary); the default value is named ""."""
    blocks = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith(";") or (number == 1 and line == TEXT_HEADER):
            continue
        if line.startswith("["):
            if not line.endswith("]"):
                raise SettingsError(f"settings text, line {number}: a key line must end with ]")
            blocks.append((line[1:-1], {}))
            continue
        if not blocks:
            raise SettingsError(f"settings text, line {number}: a value before the first key")
        if line.startswith("@="):
            name, rest = "", line[2:]
        elif line.startswith('"'):
            name, end = _unquote(line, 0, number)
            if line[end : end + 1] != "=":
                raise SettingsError(f"settings text, line {number}: expected = after the value name")
            rest = line[end + 1 :]
        else:
            raise SettingsError(f"settings text, line {number}: cannot read {line!r}")
        try:
            blocks[-1][1][name] = _value(rest, number)
        except ValueError:
            raise SettingsError(f"settings text, line {number}: cannot read {rest!r}") from None
    return blocks


# --- sections ------------------------------------------------------------


class Section:
    """The values of one key; names compared without regard to case."""

    def __init__(self, key, values):
        self.key = key
        self.values = dict(values)
        self._folded = {name.casefold(): name for name in self.values}

    def __contains__(self, name):
        return name.casefold() in self._folded

    def get(self, name, default=None):
        real = self._folded.get(name.casefold())
        return self.values[real] if real is not None else default

    def text(self, name, default=""):
        value = self.get(name)
        if value is None:
            return default
        if not isinstance(value, str):
            raise SettingsError(f"{self.key}: the value {name} is not a text")
        return value

    def flag(self, name):
        """A check box or radio button: checked when "1" (or "true")."""
        return self.text(name).strip().lower() in ("1", "true")

    def integer(self, name, default=0):
        text = self.text(name).strip()
        if not text:
            return default
        try:
            return int(text)
        except ValueError:
            raise SettingsError(f"{self.key}: the value {name} is {text!r}, not a whole number") from None

    def number(self, name, default=0.0):
        text = self.text(name).strip()
        if not text:
            return default
        try:
            return float(text)
        except ValueError:
            raise SettingsError(f"{self.key}: the value {name} is {text!r}, not a number") from None


# --- contour models ------------------------------------------------------


@dataclass(frozen=True)
class ContourOrder:
    active: bool
    interval: float
    layer: str
    colour: int  # engine colour index (0 = the layer's colour)
    width: float


@dataclass(frozen=True)
class ContourModel:
    name: str
    orders: tuple  # five ContourOrder, order 1 (the coarsest) first


def parse_contour_model(name, data):
    """A contour model from its stored form: five groups of
    flag|interval|layer|colour|width|, order 1 first."""
    fields = data.split("|")
    if len(fields) < 25:
        raise SettingsError(f"contour model {name!r}: {len(fields)} fields where 25 are needed")
    orders = []
    for k in range(5):
        flag, interval, layer, colour, width = fields[5 * k : 5 * k + 5]
        try:
            orders.append(ContourOrder(flag == "1", float(interval), layer, int(colour), float(width)))
        except ValueError:
            raise SettingsError(f"contour model {name!r}: order {k + 1} cannot be read ({data!r})") from None
    return ContourModel(name, tuple(orders))


# --- the store -------------------------------------------------------------


class SettingsStore:
    """The per-user settings store, through vexmont-reg."""

    def __init__(self, tool=None, store=None):
        self._tool = tool
        self.store = store  # a database path; None: the tool's own default

    @property
    def tool(self):
        if self._tool is None:
            self._tool = find_tool()
        return self._tool

    def _run(self, *args, stdin=None):
        command = [self.tool]
        if self.store:
            command += ["--store", str(self.store)]
        command += list(args)
        try:
            done = subprocess.run(command, input=stdin, capture_output=True, check=False)
        except OSError as e:
            raise SettingsError(f"cannot run {self.tool}: {e.strerror or e}") from None
        if done.returncode != 0:
            message = done.stderr.decode("utf-8", "replace").strip().splitlines()
            raise SettingsError(message[0] if message else f"{TOOL_NAME} failed ({done.returncode})")
        return done.stdout.decode("utf-8", "replace")

    def export(self, key):
        """The key and its sub-keys in the text form."""
        return self._run("export", key, "-")

    def blocks(self, key):
        return parse_reg_text(self.export(key))

    def key(self, key):
        """The values of one key (its sub-keys not included)."""
        blocks = self.blocks(key)
        if not blocks:
            return Section(key, {})
        spelled, values = blocks[0]
        return Section(spelled, values)

    def section(self, name):
        """A dialog's section ("triangulation", "courbes")."""
        return self.key(section_key(name))

    def write(self, key, name, value):
        self._run("add", key, name, str(value))

    def contour_model(self, name):
        """The stored contour model of that name."""
        store = section_key("courbes\\modeles")
        try:
            models = self.key(store).values
        except SettingsError as e:
            raise SettingsError(f"the contour models cannot be read: {e}") from None
        data = models.get(name)
        if data is None:
            folded = [v for k, v in models.items() if k.casefold() == name.casefold()]
            data = folded[0] if folded else None
        if data is None:
            known = ", ".join(sorted(models)) or "none"
            raise SettingsError(f"the contour model {name!r} is not in the store (models: {known})")
        if not isinstance(data, str):
            raise SettingsError(f"the contour model {name!r} is not stored as a text")
        return parse_contour_model(name, data)
