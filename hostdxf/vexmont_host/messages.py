"""The engine's own texts, looked up by id in its language file, so that the
host reports a message of the engine in the words the user sees in its
dialogs.

The installation folder and the language are the product settings
"installpath" and "langue" (VEXMONT_LANG, when set, chooses the language of
one run instead, as it does for the engine); the edition of a language other
than French is lang/<langue>/language.lng there.
"""

import os
from pathlib import Path

from .settings import PRODUCT_KEY, SettingsError


def split_comma_text(line):
    """Fields separated by commas or unquoted blanks; a quoted field may
    hold both, a doubled quote inside it stands for one."""
    fields = []
    i, n = 0, len(line)
    while i < n:
        while i < n and line[i] == " ":
            i += 1
        if i >= n:
            break
        if line[i] == '"':
            out = []
            i += 1
            while i < n:
                if line[i] == '"':
                    if i + 1 < n and line[i + 1] == '"':
                        out.append('"')
                        i += 2
                        continue
                    i += 1
                    break
                out.append(line[i])
                i += 1
            field = "".join(out)
        else:
            start = i
            while i < n and line[i] not in ", ":
                i += 1
            field = line[start:i]
        fields.append(field)
        while i < n and line[i] == " ":
            i += 1
        if i < n and line[i] == ",":
            i += 1
    return fields


def _read_text(path):
    data = Path(path).read_bytes()
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace")


def load_texts(path):
    """{id: text} of a language file; the first entry of an id wins."""
    texts = {}
    for raw in _read_text(path).splitlines():
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        fields = split_comma_text(line)
        try:
            number = int(fields[0].strip())
        except (ValueError, IndexError):
            continue
        texts.setdefault(number, fields[1] if len(fields) > 1 else "")
    return texts


def language_file(settings):
    product = settings.key(PRODUCT_KEY)
    install = Path(product.text("installpath"))
    langue = os.environ.get("VEXMONT_LANG") or product.text("langue")
    # The name becomes part of a path: a plain language code only.
    if langue and langue != "fr" and langue.isascii() and langue.isalpha():
        edition = install / "lang" / langue / "language.lng"
        if edition.is_file():
            return edition
    return install / "language.lng"


def engine_text(settings, number, fallback):
    """The engine's text `number`, or `fallback` when it cannot be found."""
    try:
        text = load_texts(language_file(settings)).get(number, "").strip()
    except (OSError, SettingsError):
        text = ""
    return text or fallback
