"""The filter module and the kernel this package carries, loaded as any host loads them."""
import ctypes
import functools
import os
from pathlib import Path

from . import _records as r

LIBRARY_FOLDER = Path(__file__).resolve().parent / "lib"
# The module that reads the most kinds of picture comes first.
MODULE_NAMES = ("libiffpictures.so", "libilbmfilter.so")
KERNEL_NAME = "libpxkernel.so"

# The module's result codes in words, as include/ilbm-filter/frame/result_codes.h gives them.
RESULT_TEXTS = {
    1: "success",
    0: "the multi-page file holds no page at all",
    -1: "out of memory, or the page could not be written",
    -3: "out of memory for a working buffer",
    -4: "the file cannot be positioned",
    -7: "a read failed, or the file ends too early",
    -8: "no file name was given",
    -9: "not a valid ILBM file, or its content is not supported",
    -10: "the file cannot be opened",
    -11: "the image is too large",
    -14: "the file cannot be opened or created for writing",
    -15: "the compressed data ends early",
    -16: "a variant of ILBM that is not supported",
    -27: "this bit depth cannot be saved",
    -37: "the compressed data ends inside a row",
    -144: "the multi-page file holds no ILBM page",
    -310: "the page does not exist",
    -311: "the only page of a file cannot be deleted",
}


class IlbmError(OSError):
    """The module refused an operation; code is its result code, or None."""

    def __init__(self, message, code=None):
        super().__init__(message)
        self.code = code


def result_text(code):
    """A result code in words, with the code after them."""
    return f"{RESULT_TEXTS.get(code, 'an unknown failure')} ({code})"


def find_library(folder, name):
    """The file in folder that the dynamic linker knows as name or name.N...; None if none."""
    exact = folder / name
    if exact.is_file():
        return exact
    versioned = sorted(folder.glob(name + ".*"), key=lambda p: len(p.name))
    return versioned[0] if versioned else None


def choose_module(folder):
    for name in MODULE_NAMES:
        path = find_library(folder, name)
        if path is not None:
            return path
    raise IlbmError(f"no filter module ({' or '.join(MODULE_NAMES)}) in {folder}")


class Module:
    """The five entry points and the kernel calls a host makes."""

    def __init__(self, folder=LIBRARY_FOLDER):
        kernel_path = find_library(folder, KERNEL_NAME)
        if kernel_path is None:
            raise IlbmError(f"no kernel ({KERNEL_NAME}) in {folder}")
        # Loaded first, so the module's own reference to the kernel finds this one.
        self.kernel = ctypes.CDLL(str(kernel_path))
        self.path = choose_module(folder)
        self.library = ctypes.CDLL(str(self.path))
        self._declare_entries()
        self._declare_kernel()

    def _declare_entries(self):
        for name, record in (("fltInfo", r.InfoRequest), ("fltLoad", r.LoadRequest),
                             ("fltSave", r.SaveRequest), ("fltDeletePage", r.DeleteRequest)):
            entry = getattr(self.library, name)
            entry.argtypes = [ctypes.POINTER(record)]
            entry.restype = ctypes.c_int32
            setattr(self, name, entry)

    def _declare_kernel(self):
        k = self.kernel
        signatures = {
            "KernelOpen": ([ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32], ctypes.c_int32),
            "KernelClose": ([ctypes.c_int32], ctypes.c_int32),
            "KernelPaletteSize": ([ctypes.c_void_p], ctypes.c_uint32),
            "KernelGetPaletteEntries": ([ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                         ctypes.c_void_p], ctypes.c_int32),
            "KernelFreePalette": ([ctypes.c_void_p], None),
            "KernelLastError": ([], ctypes.c_int32),
        }
        for name, (argtypes, restype) in signatures.items():
            function = getattr(k, name)
            function.argtypes = argtypes
            function.restype = restype
            setattr(self, name, function)

    def last_error_text(self):
        """The system's words for the kernel's last failed file call, or ''."""
        number = self.KernelLastError()
        return os.strerror(number) if number else ""


@functools.lru_cache(maxsize=None)
def module():
    """The one Module of this process."""
    return Module()
