"""Pages of ILBM files through the module's entry points: described and loaded."""
import ctypes
import dataclasses
import os

from PIL import Image

from . import _pixels
from . import _records as r
from ._module import IlbmError, module, result_text
from ._source import FileLock, Source

# What a callback answers when the Python side fails; the reason is kept aside.
_REFUSED = -1000
_FILE_FAILURES = (-10, -14)
_NOT_THIS_FORMAT = -9


@dataclasses.dataclass(frozen=True)
class PageInfo:
    """One page as fltInfo describes it."""
    number: int
    count: int
    width: int
    height: int
    bits_per_pixel: int
    compression: str
    color_kind: int  # 0 plain planes (a colour map up to 8), 1 24-bit, 2 no colour map: grey
    multi_page: bool


@dataclasses.dataclass
class Page:
    """A page's pixels in Pillow's layout for mode: "P" (one index a byte, with palette, a
    list of (red, green, blue)), "RGB", "RGBA" or "I" (deep grey scaled to 16 bits, four
    bytes a pixel). bits_per_pixel is the page's depth in the file."""
    width: int
    height: int
    mode: str
    data: bytes
    palette: list = None
    bits_per_pixel: int = 0

    @classmethod
    def from_image(cls, image, bits_per_pixel=0):
        palette = None
        if image.mode == "P":
            flat = image.getpalette() or []
            palette = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
        return cls(image.width, image.height, image.mode, image.tobytes(), palette, bits_per_pixel)

    def to_image(self):
        image = Image.frombytes(self.mode, (self.width, self.height), self.data)
        if self.palette is not None:
            image.putpalette(bytes(c for entry in self.palette for c in entry))
        return image


def _fail(name, code):
    detail = module().last_error_text() if code in _FILE_FAILURES else ""
    return IlbmError(f"{name}: {result_text(code)}" + (f": {detail}" if detail else ""), code)


def _info(path, number):
    """fltInfo of page number through a handle of the host's own: (code, PageInfo or None)."""
    m = module()
    handle = m.KernelOpen(os.fsencode(path), r.OPEN_BINARY_READ, r.PERMISSION_READ)
    if handle < 0:
        return -10, None
    try:
        fields = r.HostFileInfo()
        request = r.InfoRequest(handle=handle, fileInfo=ctypes.pointer(fields), pageNumber=number)
        code = m.fltInfo(ctypes.byref(request))
    finally:
        m.KernelClose(handle)
    if code != 1:
        return code, None
    return code, PageInfo(fields.pageNumber, fields.pageCount, fields.width, fields.height,
                          fields.bitsPerPixel, fields.compressionName.decode("latin-1"),
                          fields.colorKind, fields.format == r.FORMAT_ILBM_CAT)


def _palette_entries(palette):
    m = module()
    count = m.KernelPaletteSize(palette)
    entries = (ctypes.c_uint8 * (4 * count))()
    copied = max(m.KernelGetPaletteEntries(palette, 0, count, entries), 0)
    return [(entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]) for i in range(copied)]


class _Rows:
    """Receives the strips of a load into one buffer of the whole page."""

    def __init__(self, info):
        self.height = info.height
        self.stride = r.host_stride(info.bits_per_pixel, info.width)
        self.buffer = bytearray(self.stride * self.height)
        self._base = ctypes.addressof((ctypes.c_char * len(self.buffer)).from_buffer(self.buffer))
        self.delivered = 0
        self.callback = r.RowCallback(self._receive)

    def _receive(self, context, bitmap, strip, flags, first, count, extra):
        if first != self.delivered or count < 1 or first + count > self.height:
            return _REFUSED
        ctypes.memmove(self._base + first * self.stride, strip, count * self.stride)
        self.delivered += count
        return 1


def _load(path, name, info):
    """The Pillow image of a described page."""
    rows = _Rows(info)
    bitmap = r.HostBitmap(structSize=ctypes.sizeof(r.HostBitmap), width=info.width,
                          height=info.height, bitsPerPixel=info.bits_per_pixel,
                          bytesPerLine=rows.stride)
    request = r.LoadRequest(fileName=os.fsencode(path), bitmap=ctypes.pointer(bitmap),
                            rowCallback=rows.callback, pageNumber=info.number)
    palette = None
    try:
        code = module().fltLoad(ctypes.byref(request))
        if bitmap.palette:
            palette = _palette_entries(bitmap.palette)
    finally:
        if bitmap.palette:
            module().KernelFreePalette(bitmap.palette)
    if code == _REFUSED or (code == 1 and rows.delivered != info.height):
        raise IlbmError(f"{name}: the module delivered the rows of page {info.number} out of order")
    if code != 1:
        raise _fail(name, code)
    return _pixels.delivered_image(info.width, info.height, info.bits_per_pixel,
                                   bitmap.colorOrder, palette, rows.buffer)


def _refuse_bombs(name, info):
    """Pillow's own limit on pixels, also for pages read without it: a hostile size field
    would otherwise have the whole page's buffer made before the first row fails."""
    limit = Image.MAX_IMAGE_PIXELS
    if limit and info.width * info.height > 2 * limit:
        raise Image.DecompressionBombError(
            f"{name}: page {info.number} is {info.width} x {info.height} pixels, "
            f"more than twice Image.MAX_IMAGE_PIXELS ({limit})")


class Reader:
    """A file (by path, or a stream spooled to a temporary copy) whose pages are read."""

    def __init__(self, path=None, stream=None, name=None, strict=False):
        self.name = name or (os.fspath(path) if path is not None else "stream")
        self._lock_path = path
        self._strict = strict
        self._repaired = False
        self._source = Source(path, stream)

    def _locked(self):
        return FileLock(self._lock_path, exclusive=False) if self._lock_path else _NoLock()

    def describe(self, number=1):
        with self._locked():
            code, info = _info(self._source.path, number)
            if code == _NOT_THIS_FORMAT and not self._strict and not self._repaired:
                self._repaired = self._source.repair(self.name)
                if self._repaired:
                    code, info = _info(self._source.path, number)
        if code != 1:
            raise _fail(self.name, code)
        if info.number != max(number, 1):
            pages = "1 page" if info.count == 1 else f"{info.count} pages"
            raise IlbmError(f"{self.name}: there is no page {number}: the file has {pages}")
        return info

    def image(self, info):
        _refuse_bombs(self.name, info)
        with self._locked():
            return _load(self._source.path, self.name, info)

    def close(self):
        self._source.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _NoLock:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass


def describe(path, number=1, strict=False):
    """PageInfo of page number (from 1). Raises IlbmError."""
    with Reader(path, strict=strict) as reader:
        return reader.describe(number)


def pages(path, strict=False):
    """PageInfo of every page."""
    with Reader(path, strict=strict) as reader:
        first = reader.describe(1)
        return [first] + [reader.describe(n) for n in range(2, first.count + 1)]


def read_page(path, number=1, strict=False):
    """Page number (from 1) of the file. Raises IlbmError."""
    with Reader(path, strict=strict) as reader:
        info = reader.describe(number)
        return Page.from_image(reader.image(info), info.bits_per_pixel)
