"""Progress of the long parts of a command, on stderr.

Shown only on a terminal, only for what lasts more than a second, and never
with --quiet (or VEXMONT_QUIET=1). Debian's python3-tqdm draws the bars;
without it, one plain line per stage is printed instead."""

import gc
import os
import sys
import threading
import time
from contextlib import contextmanager

try:
    from tqdm import tqdm as _tqdm
except ImportError:  # pragma: no cover - tqdm is a dependency, but optional at run time
    _tqdm = None

# How long a stage runs before its progress is shown, in seconds.
DELAY = 1.0

_quiet = None


def set_quiet(quiet):
    global _quiet
    _quiet = None if quiet is None else bool(quiet)


def enabled(stream=None):
    stream = stream or sys.stderr
    quiet = _quiet if _quiet is not None else os.environ.get("VEXMONT_QUIET", "") not in ("", "0")
    if quiet:
        return False
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


class _Plain:
    """A stage counted without tqdm: a line when it has lasted DELAY, and one
    when it ends."""

    def __init__(self, total, what, stream):
        self.total, self.what, self.stream = total, what, stream
        self.start = time.monotonic()
        self.count = 0
        self.shown = False

    def update(self, n=1):
        self.count += n
        if not self.shown and time.monotonic() - self.start >= DELAY:
            self.shown = True
            of = f" of {self.total}" if self.total else ""
            print(f"vexmont: {self.what}: {self.count}{of}...", file=self.stream, flush=True)

    def close(self):
        if self.shown:
            print(f"vexmont: {self.what}: done in {time.monotonic() - self.start:.1f} s", file=self.stream, flush=True)


class _Silent:
    def update(self, n=1):
        pass

    def close(self):
        pass


@contextmanager
def counting(what, total=None, unit="", stream=None):
    """A stage of `total` steps (None when unknown); call update(n) as they
    are done."""
    stream = stream or sys.stderr
    if not enabled(stream):
        bar = _Silent()
    elif _tqdm is not None:
        bar = _tqdm(total=total, desc=f"vexmont: {what}", unit=unit or "it", unit_scale=True, delay=DELAY,
                    file=stream, leave=False, dynamic_ncols=True)
    else:
        bar = _Plain(total, what, stream)
    try:
        yield bar
    finally:
        bar.close()


class _Timed:
    """A stage without steps: a line when it has lasted DELAY (a timer says
    it, since nothing else runs in Python meanwhile), and one when it ends."""

    def __init__(self, what, stream):
        self.what, self.stream = what, stream
        self.start = time.monotonic()
        self.shown = self.closed = False
        self.lock = threading.Lock()
        self.timer = None
        if DELAY <= 0:
            self._show()
        else:
            self.timer = threading.Timer(DELAY, self._show)
            self.timer.daemon = True
            self.timer.start()

    def _show(self):
        with self.lock:
            if self.closed:
                return
            self.shown = True
            print(f"vexmont: {self.what}...", file=self.stream, flush=True)

    def update(self, n=1):
        pass

    def close(self):
        if self.timer is not None:
            self.timer.cancel()
        with self.lock:
            self.closed = True
            if self.shown:
                print(f"vexmont: {self.what}: done in {time.monotonic() - self.start:.1f} s", file=self.stream,
                      flush=True)


@contextmanager
def stage(what, stream=None):
    """A stage without steps: shown as a line of its own when it lasts."""
    stream = stream or sys.stderr
    bar = _Timed(what, stream) if enabled(stream) else _Silent()
    try:
        yield bar
    finally:
        bar.close()


_held = 0  # how many bulk_work blocks are open
_restore = False  # whether the outermost one turned the collector off


@contextmanager
def bulk_work():
    """Python's garbage collector off while a drawing is read or written:
    those make millions of objects that live on, and the collector would
    walk them all again and again. Nested blocks keep it off until the
    outermost one ends, which turns it back on if it was on."""
    global _held, _restore
    if _held == 0:
        _restore = gc.isenabled()
        gc.disable()
    _held += 1
    try:
        yield
    finally:
        _held -= 1
        if _held == 0 and _restore:
            gc.enable()


@contextmanager
def bulk_stage(what, stream=None):
    """A stage of reading or writing a drawing: shown as a stage, with the
    garbage collector off."""
    with stage(what, stream=stream) as bar, bulk_work():
        yield bar


def each(items, what, total=None, unit=""):
    """The items, counted as a stage."""
    if total is None:
        try:
            total = len(items)
        except TypeError:
            total = None
    with counting(what, total, unit) as bar:
        for item in items:
            yield item
            bar.update()
