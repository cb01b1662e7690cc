"""Saving pages through fltSave (new files, and pages appended, inserted or put in place of
others in multi-page files) and removing them through fltDeletePage."""
import ctypes
import os
import shutil
import tempfile

from PIL import Image

from . import _pixels
from . import _records as r
from ._journal import refuse_unfinished_edit
from ._module import IlbmError, module
from ._pages import Page, _fail, _info, _REFUSED
from ._source import FileLock, refuse_special_target

_SAVED_MODES = {"1": "P", "L": "P", "P": "P", "RGB": "RGB"}


def writable_image(image, bits=None):
    """(image, planes): a P image of 1 to 8 planes or an RGB image of 24, as the module writes them.

    "1" and "L" pictures become grey palettes; other modes are refused, as the module
    writes no alpha and no deep samples."""
    if isinstance(image, Page):
        image = image.to_image()
    if image.mode not in _SAVED_MODES:
        raise IlbmError(f"cannot write mode {image.mode} as ILBM (modes 1, L, P and RGB are written)")
    if image.mode == "RGB":
        if bits not in (None, 24):
            raise IlbmError(f"an RGB picture is written with 24 planes, not {bits}")
        return image, 24
    if image.mode in ("1", "L"):
        image = _grey_palette_image(image)
    needed = _pixels.planes_for_palette(image)
    if bits is None:
        bits = needed
    if not 1 <= bits <= 8 or (image.getextrema()[1] >> bits) != 0:
        raise IlbmError(f"a palette picture with indices up to {image.getextrema()[1]} "
                        f"cannot be written with {bits} planes")
    return image, bits


def _grey_palette_image(image):
    """A "1" or "L" picture as indices into a grey palette of 2 or 256 entries."""
    if image.mode == "1":
        indices = image.convert("L").point(lambda value: value // 255).tobytes()
        grey = [0, 0, 0, 255, 255, 255]
    else:
        indices = image.tobytes()
        grey = [value for value in range(256) for _ in range(3)]
    indexed = Image.frombytes("P", image.size, indices)
    indexed.putpalette(grey)
    return indexed


class _Fetch:
    """The three save callbacks over the rows of one picture in memory."""

    def __init__(self, image, bits):
        self.bits = bits
        self.height = image.height
        self.stride = r.host_stride(bits, image.width)
        self.rows = ctypes.create_string_buffer(_pixels.host_rows(image, bits), self.stride * self.height)
        table = _pixels.color_table(image, bits) if bits <= 8 else bytes(r.COLOR_TABLE_HEADER_BYTES)
        self.table = ctypes.create_string_buffer(table, len(table))
        self.strip = None
        self.begin = r.BeginFetchCallback(self._begin)
        self.fetch = r.FetchRowsCallback(self._fetch)
        self.end = r.EndFetchCallback(lambda *arguments: 1)

    def _begin(self, bitmap, handle, bits, flags, row_buffer, rows_per_strip, param1, param2, table):
        if bits != self.bits:
            return _REFUSED
        self.strip = ctypes.create_string_buffer(max(rows_per_strip, 1) * self.stride)
        handle[0] = None
        row_buffer[0] = ctypes.addressof(self.strip)
        table[0] = ctypes.addressof(self.table)
        return 1

    def _fetch(self, bitmap, handle, row_buffer, first, rows_per_strip, flags, param1, param2, table):
        if not 0 <= first < self.height or rows_per_strip < 1:
            return _REFUSED
        count = min(rows_per_strip, self.height - first)
        ctypes.memmove(row_buffer, ctypes.addressof(self.rows) + first * self.stride, count * self.stride)
        return 1


def _save(path, image, bits, file_format, page_flags=0, page_number=0):
    fetch = _Fetch(image, bits)
    bitmap = r.HostBitmap(structSize=ctypes.sizeof(r.HostBitmap), width=image.width,
                          height=image.height, bitsPerPixel=bits, bytesPerLine=fetch.stride,
                          pixels=ctypes.addressof(fetch.rows), colorOrder=r.COLOR_ORDER_BGR)
    request = r.SaveRequest(fileName=os.fsencode(path), bitmap=ctypes.pointer(bitmap),
                            bitsPerPixel=bits, format=file_format, pageFlags=page_flags,
                            pageNumber=page_number, beginFetch=fetch.begin, endFetch=fetch.end,
                            fetchRows=fetch.fetch)
    code = module().fltSave(ctypes.byref(request))
    if code == _REFUSED:
        raise IlbmError(f"{path}: the module asked for rows the picture does not have")
    if code != 1:
        raise _fail(os.fspath(path), code)


def save_new(path, image, bits, file_format):
    """Writes a new file under a private temporary name beside path and puts it in place.

    Answers False, leaving path alone, when a multi-page file appeared there meanwhile.
    A device, FIFO or socket there is refused before anything is written."""
    target = os.path.realpath(path)
    refuse_special_target(path)
    folder = tempfile.mkdtemp(prefix=".ilbm-", dir=os.path.dirname(target))
    try:
        made = os.path.join(folder, os.path.basename(target))
        _save(made, image, bits, file_format)
        if file_format == r.FORMAT_ILBM:
            os.replace(made, target)
            return True
        try:
            os.link(made, target)  # a new multi-page file never replaces one made meanwhile
        except FileExistsError:
            return False
        return True
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _placement(name, count, insert, replace):
    """(page flags, page number) of an edit, checked against the file's pages."""
    pages = "1 page" if count == 1 else f"{count} pages"
    if insert is not None:
        if not 1 <= insert <= count + 1:
            raise ValueError(f"{name} has {pages}: insert takes a page from 1 to {count + 1}, not {insert}")
        return (0, 0) if insert == count + 1 else (r.SAVE_PAGE_INSERT, insert)
    if replace is not None:
        if not 1 <= replace <= count:
            raise ValueError(f"{name} has {pages}: replace takes a page from 1 to {count}, not {replace}")
        return r.SAVE_PAGE_REPLACE, replace
    return 0, 0


def edit_album(path, image, bits, insert=None, replace=None):
    """Appends the page to the multi-page file at path, or inserts it, or puts it in place of one."""
    name = os.fspath(path)
    with FileLock(path, exclusive=True):
        refuse_unfinished_edit(path)
        # The file is read as it is: an edit never starts from a corrected copy.
        code, info = _info(path, 1)
        if code != 1 or not info.multi_page:
            raise _fail(name, code if code != 1 else -9)
        flags, number = _placement(name, info.count, insert, replace)
        _save(path, image, bits, r.FORMAT_ILBM_CAT, flags, number)


def save_page(path, image, *, multi_page=False, insert=None, replace=None, bits=None):
    """Saves a Pillow image (or a Page) as an ILBM file, or as a page of a multi-page file.

    multi_page appends the page (creating the file); insert=N puts it before page N,
    replace=N in place of page N. bits chooses the planes of a palette picture (the
    fewest that hold its palette by default). Raises IlbmError."""
    if insert is not None and replace is not None:
        raise ValueError("a page is inserted or replaces one, not both")
    image, bits = writable_image(image, bits)
    if not (multi_page or insert is not None or replace is not None):
        save_new(path, image, bits, r.FORMAT_ILBM)
        return
    if not os.path.lexists(path):
        if (insert or 1) > 1 or (replace is not None):
            raise ValueError(f"{os.fspath(path)} does not exist: only a first page can be added")
        if save_new(path, image, bits, r.FORMAT_ILBM_CAT):
            return
    edit_album(path, image, bits, insert, replace)


def delete_page(path, number):
    """Removes page number (from 1) of a multi-page file. Raises IlbmError."""
    if number < 1:
        raise ValueError(f"pages are numbered from 1, not {number}")
    with FileLock(path, exclusive=True):
        refuse_unfinished_edit(path)
        code = module().fltDeletePage(ctypes.byref(r.DeleteRequest(os.fsencode(path), number)))
    if code != 1:
        raise _fail(os.fspath(path), code)
