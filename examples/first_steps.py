"""A first conversation with the engine, as a CAD script would hold it:
create the object by its ProgID, pass points, run a few commands, read the
results back."""

import numpy as np

import vexmont

eng = vexmont.CreateObject("vexmont6.vxmt6")

# A small survey: a 5 x 5 grid of points on a gentle slope.
xs, ys = np.meshgrid(np.arange(5.0), np.arange(5.0))
pts = np.column_stack([xs.ravel() * 10 + 1000.0, ys.ravel() * 10 + 2000.0, 100 + xs.ravel() * 0.5]).ravel()
eng.AXPoints = pts
back = eng.AXPoints
print(f"AXPoints round trip: {len(back) // 3} points, identical: {np.array_equal(back, pts)}")

eng.AXCalques = ["0", 0, 0, "MNT", 0, 0]
print("AXCalques:", eng.AXCalques)

# Code 0 names no command: the engine loads its settings and texts only.
eng.lance("0")
print("lance('0') ->", eng.resultat)

# The progress window the host opens around long series of steps.
eng.AXData = [2.5]
eng.lance("1000")
eng.lance("1002")
eng.lance("1002")
print("progress window opened and closed")

try:
    eng.lance("abc")
except vexmont.ComError as e:
    print(f"lance('abc') failed as expected: 0x{e.hresult:08X} {e.description}")

try:
    eng.lance("116")
except vexmont.ComError as e:
    print(f"lance('116'): 0x{e.hresult:08X} {e.description}")
