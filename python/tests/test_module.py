"""The binding itself: record layouts, the module it chooses, the result codes' words,
and hostile files, which raise and never crash."""
import ctypes
import random
import re
import warnings

import pytest
from PIL import Image

import ilbm_filter
from ilbm_filter import _module, _records
from conftest import ROOT

POINTER_GROWTH = ctypes.sizeof(ctypes.c_void_p) - 4


@pytest.mark.parametrize("record, size32, pointers, fields", [
    (_records.HostFileInfo, 0x80, 0, {"width": 0x14, "compressionName": 0x28, "pageCount": 0x48}),
    (_records.InfoRequest, 0x40, 1, {"handle": (0x04, 0), "fileInfo": (0x08, 0), "pageNumber": (0x20, 1)}),
    (_records.HostBitmap, 0x40, 2, {"pixels": (0x18, 0), "palette": (0x28, 1), "colorKind": (0x30, 2)}),
    (_records.LoadRequest, 0x80, 5, {"pageNumber": (0x24, 4), "callbackContext": (0x5C, 4)}),
    (_records.SaveRequest, 0x600, 7, {"pageFlags": (0x38, 4), "beginFetch": (0x593, 4), "fetchRows": (0x59B, 6)}),
    (_records.DeleteRequest, 0x08, 1, {"pageNumber": (0x04, 1)}),
])
def test_records_have_the_host_layout(record, size32, pointers, fields):
    assert ctypes.sizeof(record) == size32 + POINTER_GROWTH * pointers
    for name, place in fields.items():
        offset, before = place if isinstance(place, tuple) else (place, 0)
        assert getattr(record, name).offset == offset + POINTER_GROWTH * before, name


def test_result_texts_are_the_module_table():
    source = (ROOT / "include" / "ilbm-filter" / "frame" / "result_codes.h").read_text()
    codes = {name: int(value) for name, value in re.findall(r"#define (RESULT_\w+) \(?(-?\d+)\)?", source)}
    words = {codes[name]: text for name, text in re.findall(r'case (RESULT_\w+): return "([^"]*)"', source)}
    assert words == ilbm_filter.RESULT_TEXTS


def test_the_second_module_is_chosen_where_it_exists(tmp_path):
    (tmp_path / "libilbmfilter.so.0").write_bytes(b"")
    assert _module.choose_module(tmp_path).name == "libilbmfilter.so.0"
    (tmp_path / "libiffpictures.so.0").write_bytes(b"")
    assert _module.choose_module(tmp_path).name == "libiffpictures.so.0"


def _variants(data, count, seed):
    """Truncations and byte changes of a file, as a fuzzer would make them."""
    chance = random.Random(seed)
    for cut in range(0, len(data), max(1, len(data) // 40)):
        yield data[:cut]
    for _ in range(count):
        changed = bytearray(data)
        for _ in range(chance.randrange(1, 6)):
            changed[chance.randrange(min(len(changed), 256))] = chance.randrange(256)
        yield bytes(changed)


@pytest.mark.parametrize("name", ["planes5-320x200-name-copyright-tiny.iff", "ham8-131x131-byterun1.iff",
                                  "rgb24-10x10-byterun1.iff", "cat-2pages-rgb24-catsize-short.iff"])
def test_damaged_files_raise_with_a_reason_or_load(samples, tmp_path, name):
    data = (samples / name).read_bytes()
    path = tmp_path / "damaged.iff"
    for variant in _variants(data, 150, seed=len(data)):
        path.write_bytes(variant)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ilbm_filter.IlbmWarning)
            try:
                image = Image.open(path)
                for frame in range(image.n_frames):
                    image.seek(frame)
                    image.load()
            except ilbm_filter.IlbmError as refused:
                assert refused.code is None or refused.code in ilbm_filter.RESULT_TEXTS
            except Image.DecompressionBombError:
                pass  # a changed size field asking for more pixels than Pillow takes
            except Image.UnidentifiedImageError:
                assert not ilbm_filter.pillow_plugin._accept(variant[:16])


def test_pages_larger_than_pillow_takes_are_refused_before_any_buffer_is_made(samples, monkeypatch):
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 1000)
    with pytest.raises(Image.DecompressionBombError, match="320 x 256 pixels"):
        ilbm_filter.read_page(samples / "planes5-320x256-crng-byterun1.iff")
