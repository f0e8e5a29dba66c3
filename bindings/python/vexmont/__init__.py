"""Late-bound client of the vexmont6 terrain engine.

    import vexmont
    eng = vexmont.CreateObject("vexmont6.vxmt6")
    eng.AXPoints = numpy_array_of_xyz
    eng.lance("113")
    print(eng.resultat)

Properties take numbers, strings, lists, tuples and numpy arrays; a float64
array or a list of floats travels as a double array. Arrays of doubles come
back as numpy float64 arrays, other arrays as lists. A failed call raises
ComError with .hresult and .description.
"""

from ._vexmont import ComError, _create, _Dispatch  # noqa: F401

__all__ = ["ComError", "CreateObject", "Dispatch"]

DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4


class Dispatch:
    """An automation object reached through its dispatch interface."""

    __slots__ = ("_disp", "_ids")

    def __init__(self, disp):
        object.__setattr__(self, "_disp", disp)
        object.__setattr__(self, "_ids", {})

    def _id(self, name):
        ids = self._ids
        key = name.lower()
        if key not in ids:
            ids[key] = self._disp.get_id(name)
        return ids[key]

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        dispid = self._id(name)
        if name.lower() == "lance":
            return lambda nomprog: self._disp.invoke(dispid, DISPATCH_METHOD, [str(nomprog)])
        return self._disp.invoke(dispid, DISPATCH_PROPERTYGET, [])

    def __setattr__(self, name, value):
        if name.lower() == "resultat":
            raise AttributeError("resultat is read-only: only the engine writes it")
        dispid = self._id(name)
        self._disp.invoke(dispid, DISPATCH_PROPERTYPUT, [value])

    def __repr__(self):
        return "<vexmont.Dispatch %s>" % self._disp.progid


def CreateObject(progid):
    """Creates the object registered under `progid` (for example "vexmont6.vxmt6")."""
    return Dispatch(_create(progid))
