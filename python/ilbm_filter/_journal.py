"""The rollback journal `ilbm` keeps beside a file while it edits it in place.

A journal left there means an `ilbm` edit did not finish: the file may be half-edited, and
the next `ilbm` command that opens it plays the journal back over whatever came since. So
the package never edits such a file; `ilbm` itself finishes the matter first."""
import os

from ._module import IlbmError

_SUFFIX = b".ilbm-journal"
_NAME_MAX = 255
_FNV_OFFSET = 0xCBF29CE484222325
_FNV_PRIME = 0x100000001B3


def _fnv1a(name):
    value = _FNV_OFFSET
    for byte in name:
        value = ((value ^ byte) * _FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return value


def journal_path(path):
    """Where `ilbm` keeps the journal of path: .NAME.ilbm-journal beside the file the name
    leads to; a name too long for that keeps its start and the FNV-1a hash of the whole."""
    folder, name = os.path.split(os.fsencode(os.path.realpath(path)))
    if 1 + len(name) + len(_SUFFIX) <= _NAME_MAX:
        hidden = b"." + name + _SUFFIX
    else:
        digits = b"~%016x" % _fnv1a(name)
        keep = _NAME_MAX - 1 - len(digits) - len(_SUFFIX)
        hidden = b"." + name[:keep] + digits + _SUFFIX
    return os.fsdecode(os.path.join(folder, hidden))


def refuse_unfinished_edit(path):
    """Raises IlbmError when a journal (any kind of node) lies beside the file. Called under
    the file's exclusive lock, so that no `ilbm` edit can begin between the check and the edit."""
    journal = journal_path(path)
    try:
        os.lstat(journal)
    except FileNotFoundError:
        return
    name = os.fspath(path)
    raise IlbmError(
        f"{name}: an edit of it by ilbm did not finish (its journal {journal} is beside it), so the "
        f"file may be half-edited and is not edited; nothing was changed. Run any ilbm command on "
        f"it first, e.g. 'ilbm pages {name}', which undoes the unfinished edit (or, when ilbm "
        f"refuses the journal, copy the intact pages out with 'ilbm salvage {name} OUT'), then "
        f"edit again")
