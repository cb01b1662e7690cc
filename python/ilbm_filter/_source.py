"""The file the module reads: the caller's file, a spooled copy of a stream (the module
opens files by name), or, when the module refuses a file only because its container size
disagrees with the file, a corrected copy."""
import errno
import fcntl
import os
import shutil
import stat
import tempfile
import warnings
import weakref

from ._module import IlbmError

_HEADER_BYTES = 12


class IlbmWarning(UserWarning):
    """A file was read from a corrected copy."""


def _is_chunk_id(four):
    return (len(four) == 4 and all(0x20 <= c <= 0x7E for c in four) and four[:1] != b" ")


def _plural(count):
    return f"{count} byte" if count == 1 else f"{count} bytes"


def _even_end(offset, size):
    return offset + 8 + size + (size & 1)


def _cat_short_repair(file, length, size):
    """The CAT size field to read with when its last page ends at the file's end, past the size."""
    stated_end = _even_end(0, size)
    offset = _HEADER_BYTES
    while offset + 8 <= min(stated_end, length):
        file.seek(offset)
        member_end = _even_end(offset, int.from_bytes(file.read(8)[4:], "big"))
        if member_end > stated_end:
            if member_end == length and size + 8 < length and length - 8 <= 0xFFFFFFFF:
                return (length, length - 8,
                        f"the CAT's size field is {_plural(length - 8 - size)} short of its pages; "
                        f"read as if it were {length - 8}")
            return None
        offset = member_end
    return None


def plan_repair(path):
    """(bytes to keep, new size field or None, warning) for a file the module refused, or None."""
    with open(path, "rb") as file:
        length = os.fstat(file.fileno()).st_size
        head = file.read(_HEADER_BYTES)
        if len(head) < _HEADER_BYTES or head[:4] not in (b"FORM", b"CAT "):
            return None
        if head[:4] == b"FORM" and head[8:12] != b"ILBM":
            return None
        size = int.from_bytes(head[4:8], "big")
        if head[:4] == b"CAT ":
            repair = _cat_short_repair(file, length, size)
            if repair is not None:
                return repair
        end = _even_end(0, size)
        file.seek(end)
        # Padding (0x1A, zeros, blanks) never starts with a chunk id; a chunk there is
        # data the container leaves out, such as a page whose append did not finish.
        if end >= length or _is_chunk_id(file.read(4)):
            return None
    what = "the pages" if head[:4] == b"CAT " else "the picture"
    return end, None, f"ignored {_plural(length - end)} after {what}"


class Source:
    """A readable path for the module, with the temporary copies it needed; close() removes them."""

    def __init__(self, path=None, stream=None):
        self._folder = None
        self._finalizer = None
        if path is not None:
            self.path = os.fspath(path)
        else:
            self.path = self._temporary("spooled.iff")
            with open(self.path, "wb") as spool:
                shutil.copyfileobj(stream, spool)

    def _temporary(self, name):
        if self._folder is None:
            self._folder = tempfile.mkdtemp(prefix="ilbm-filter-")
            self._finalizer = weakref.finalize(self, shutil.rmtree, self._folder, True)
        return os.path.join(self._folder, name)

    def repair(self, shown_name):
        """Switches to a corrected copy when the file needs one; whether it did."""
        plan = plan_repair(self.path)
        if plan is None:
            return False
        keep, size_field, ignored = plan
        copy = self._temporary("repaired.iff")
        with open(self.path, "rb") as original, open(copy, "wb") as repaired:
            repaired.write(original.read(keep))
            if size_field is not None:
                repaired.seek(4)
                repaired.write(size_field.to_bytes(4, "big"))
        self.path = copy
        warnings.warn(f"{shown_name}: {ignored}", IlbmWarning, stacklevel=4)
        return True

    def close(self):
        if self._finalizer is not None:
            self._finalizer()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _kind_in_words(mode):
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "of an unknown kind"


def refuse_special_target(path):
    """Refuses a name that is a device, FIFO or socket (through symbolic links) before a
    save: renaming the new file into place would put a plain file there (as root, even
    /dev/null). A missing name, a regular file or a folder passes."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return
    if not (stat.S_ISREG(mode) or stat.S_ISDIR(mode)):
        raise NotRegularFile(f"{os.fspath(path)} is {_kind_in_words(mode)}, not a file to replace; "
                             "save to a file object opened on it instead")


def _not_regular(path, mode):
    return NotRegularFile(f"{os.fspath(path)} is {_kind_in_words(mode)}, not a regular file")


class FileLock:
    """An advisory lock on a file (shared to read, exclusive to edit), the one `ilbm` takes.

    A missing file is not locked; anything but a regular file is refused (opening a FIFO
    would wait for a writer, so it is opened without waiting; a socket cannot be opened)."""

    def __init__(self, path, exclusive):
        self._descriptor = None
        try:
            descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except FileNotFoundError:
            return
        except OSError as failure:
            if failure.errno == errno.ENXIO and stat.S_ISSOCK(os.stat(path).st_mode):
                raise _not_regular(path, stat.S_IFSOCK) from None
            raise
        try:
            mode = os.fstat(descriptor).st_mode
            if not stat.S_ISREG(mode):
                raise _not_regular(path, mode)
            fcntl.flock(descriptor, fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH)
        except BaseException:
            os.close(descriptor)
            raise
        self._descriptor = descriptor

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._descriptor is not None:
            os.close(self._descriptor)
            self._descriptor = None


class NotRegularFile(IlbmError):
    """The path names a folder, a FIFO, a socket or a device."""
