"""Reference host of the vexmont6 terrain engine on DXF drawings.

The host does what a CAD add-in does around the engine: it hands the
drawing's layers and entities to the engine through the exchange arrays,
runs the engine's dialogs and steps, and draws the results back into the
drawing. The engine is reached late-bound, by its ProgID, through the
`vexmont` client module; nothing of the engine is linked in.

    vexmont triangulate survey.dxf --batch
    vexmont contours survey.dxf --batch
    vexmont render survey.dxf -o survey.png
"""

__version__ = "6.0.0"


class HostError(Exception):
    """A problem the user can act on; its text is the whole message."""


class Cancelled(HostError):
    """The user cancelled a dialog; nothing was changed."""


class EngineUnavailable(HostError):
    """The engine in use does not have a command that the host needs."""


class EngineFailure(HostError):
    """A command of the engine failed or stopped with one of its messages."""
