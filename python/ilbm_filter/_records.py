"""The host records the module's entry points take, laid out as the host lays them out.

The records are packed. Offsets are the 32-bit host's; on a 64-bit process each pointer
field is 8 bytes wide and every field after it moves down by 4, which ctypes gives by
itself when the reserved gaps keep their byte counts.
"""
import ctypes

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_ptr = ctypes.c_void_p


def _gap(size):
    return ctypes.c_uint8 * size


class HostFileInfo(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("format", _i32), ("reserved04", _gap(16)), ("width", _i32), ("height", _i32),
        ("bitsPerPixel", _i32), ("reserved20", _gap(4)), ("imageSize", _u32),
        ("compressionName", ctypes.c_char * 20), ("colorOrder", _i32), ("colorKind", _i32),
        ("pageNumber", _u32), ("pageCount", _i32), ("reserved4c", _gap(52)),
    ]


class InfoRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("reserved00", _gap(4)), ("handle", _i32), ("fileInfo", ctypes.POINTER(HostFileInfo)),
        ("reserved0c", _gap(20)), ("pageNumber", _u32), ("reserved24", _gap(28)),
    ]


class HostBitmap(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("structSize", _i32), ("reserved04", _gap(4)), ("width", _i32), ("height", _i32),
        ("bitsPerPixel", _i32), ("bytesPerLine", _i32), ("pixels", _ptr),
        ("reserved1c", _gap(12)), ("palette", _ptr), ("colorOrder", _i32),
        ("colorKind", _i32), ("reserved34", _gap(12)),
    ]


# The bitmap and the strip come as plain addresses: a callback per row stays cheap.
RowCallback = ctypes.CFUNCTYPE(_i32, _ptr, _ptr, _ptr, _u32, _i32, _i32, _ptr)
BeginFetchCallback = ctypes.CFUNCTYPE(
    _i32, ctypes.POINTER(HostBitmap), ctypes.POINTER(_ptr), _i32, ctypes.POINTER(_u32),
    ctypes.POINTER(_ptr), _i32, _ptr, _ptr, ctypes.POINTER(_ptr))
FetchRowsCallback = ctypes.CFUNCTYPE(
    _i32, ctypes.POINTER(HostBitmap), _ptr, _ptr, _i32, _i32, _u32, _ptr, _ptr, _ptr)
EndFetchCallback = ctypes.CFUNCTYPE(
    _i32, ctypes.POINTER(HostBitmap), ctypes.POINTER(_ptr), ctypes.POINTER(_u32),
    ctypes.POINTER(_ptr), ctypes.POINTER(_ptr))


class LoadRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("fileName", ctypes.c_char_p), ("bitmap", ctypes.POINTER(HostBitmap)),
        ("rowCallback", RowCallback), ("callbackExtra", _ptr), ("reserved10", _gap(20)),
        ("pageNumber", _u32), ("reserved28", _gap(52)), ("callbackContext", _ptr),
        ("reserved60", _gap(32)),
    ]


class SaveRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("fileName", ctypes.c_char_p), ("bitmap", ctypes.POINTER(HostBitmap)),
        ("bitsPerPixel", _i32), ("format", _i32), ("flags", _u32), ("fetchParam1", _ptr),
        ("fetchParam2", _ptr), ("reserved1c", _gap(28)), ("pageFlags", _u32),
        ("reserved3c", _gap(4)), ("pageNumber", _i32), ("reserved44", _gap(0x593 - 0x44)),
        ("beginFetch", BeginFetchCallback), ("endFetch", EndFetchCallback),
        ("fetchRows", FetchRowsCallback), ("reserved59f", _gap(0x600 - 0x59F)),
    ]


class DeleteRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("fileName", ctypes.c_char_p), ("pageNumber", _i32)]


FORMAT_ILBM = 111
FORMAT_ILBM_CAT = 112
SAVE_PAGE_REPLACE = 0x400
SAVE_PAGE_INSERT = 0x800
OPEN_BINARY_READ = 0x8000
PERMISSION_READ = 0x100
COLOR_ORDER_BGR = 0
COLOR_TABLE_HEADER_BYTES = 8


def host_stride(bits_per_pixel, width):
    """Bytes of one row of packed pixels, rounded up to whole 32-bit words."""
    return (bits_per_pixel * width + 31) // 32 * 4
