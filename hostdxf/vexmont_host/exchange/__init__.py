"""Readers and writers of the files surveyors exchange with other tools."""

try:  # the native readers, built beside the engine's client module
    import _vexmont_exchange as native
except ImportError:  # a source tree without its build: the Python readers serve
    native = None
