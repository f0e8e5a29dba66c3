"""Drawings and surfaces that the host tests build."""

from pathlib import Path

import ezdxf
import numpy as np

ROOT = Path(__file__).resolve().parents[3]

def new_doc(version="R2010"):
    doc = ezdxf.new(version)
    return doc, doc.modelspace()


def save_doc(doc, path):
    doc.saveas(path)
    return Path(path)


def surface(x, y):
    """A smooth hill on a slope, for the models of the tests."""
    return 100.0 + 0.05 * x + 0.02 * y + 8.0 * np.exp(-((x - 50.0) ** 2 + (y - 40.0) ** 2) / 600.0)


def survey_points(n=12, spacing=10.0, seed=1):
    rng = np.random.default_rng(seed)
    gx, gy = np.meshgrid(np.arange(n) * spacing, np.arange(n) * spacing)
    x = gx.ravel() + rng.uniform(-0.3, 0.3, gx.size) * spacing
    y = gy.ravel() + rng.uniform(-0.3, 0.3, gy.size) * spacing
    return np.column_stack([x, y, surface(x, y)])
