"""Each kind of file the picture module reads opens through Image.open (named so that only
its first bytes tell what it is), with the pixels of `ilbm convert` of the same file."""
import pytest
from PIL import Image

from conftest import assert_opens_as_ilbm_converts, bmhd, iff_chunk, iff_container

import ilbm_filter


def _form(kind, *chunks):
    return iff_container(b"FORM", kind, *chunks)


def _dgbl(width, height, compression):
    return iff_chunk(b"DGBL", width.to_bytes(2, "big") + height.to_bytes(2, "big")
                     + compression.to_bytes(2, "big") + bytes([1, 1]))


def _dpel(*types):
    """Elements of 8 bits each: 1 red, 2 green, 3 blue, 4 alpha."""
    return iff_chunk(b"DPEL", len(types).to_bytes(4, "big") + b"".join(bytes([0, t, 0, 8]) for t in types))


_GREYS = bytes([0, 0, 0, 255, 255, 255])
_FOUR = bytes([0, 0, 0, 200, 10, 10, 10, 200, 10, 250, 250, 250])

# Built from the formats' definitions: run-counted RGBN (count 0: a count byte follows) and
# RGB8 (count byte 0: a count word follows, the genlock bit set on one record), DEEP stored
# and run-length with alpha, and a LIST whose PROP gives its FORMs the BMHD and CMAP they lack.
_BUILT = {
    "rgbn": _form(b"RGBN", bmhd(5, 2, 13, 4),
                  iff_chunk(b"BODY", bytes([0xF0, 0x03, 0x0F, 0x12, 0x12, 0xB0, 0x05]))),
    "rgb8": _form(b"RGB8", bmhd(5, 2, 25, 4),
                  iff_chunk(b"BODY", bytes([0x10, 0x20, 0x30, 4, 0xFF, 0x80, 0x01, 0x81,
                                            1, 2, 3, 0, 0, 0, 5]))),
    "deep": _form(b"DEEP", _dgbl(3, 2, 0), _dpel(1, 2, 3), iff_chunk(b"DBOD", bytes(range(7, 25)))),
    "deep-rgba-run-length": _form(b"DEEP", _dgbl(2, 1, 1), _dpel(4, 3, 2, 1),
                                  iff_chunk(b"DBOD", bytes([7, 0x80, 1, 2, 3, 0x40, 4, 5, 6])),),
    "list": iff_container(
        b"LIST", b"ILBM",
        iff_container(b"PROP", b"ILBM", bmhd(16, 2, 2), iff_chunk(b"CMAP", _FOUR)),
        _form(b"ILBM", iff_chunk(b"BODY", bytes([0xF0, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78]))),
        _form(b"ILBM", iff_chunk(b"CMAP", _GREYS[::-1] + _GREYS),
              iff_chunk(b"BODY", bytes([0xAA, 0x55, 0x0F, 0xF0] * 2))),
        _form(b"PBM ", bmhd(3, 1, 8), iff_chunk(b"CMAP", _GREYS), iff_chunk(b"BODY", bytes([1, 0, 1, 0])))),
}
_SAMPLES = {"acbm": "acbm-320x200-3planes.acbm", "pbm": "pbm-380x133-byterun1.iff"}


@pytest.mark.parametrize("kind, pages", [("acbm", 1), ("pbm", 1), ("rgbn", 1), ("rgb8", 1), ("deep", 1),
                                         ("deep-rgba-run-length", 1), ("list", 3)])
def test_every_kind_opens_as_ilbm_converts_it(request, ilbm, tmp_path, kind, pages):
    path = tmp_path / "picture.bin"
    if kind in _SAMPLES:
        path.write_bytes((request.getfixturevalue("samples") / _SAMPLES[kind]).read_bytes())
    else:
        path.write_bytes(_BUILT[kind])
    assert assert_opens_as_ilbm_converts(ilbm, path, tmp_path) == pages
    assert Image.open(path).format == "ILBM"


def test_other_iff_files_are_not_taken_for_pictures(tmp_path):
    path = tmp_path / "sound.bin"
    path.write_bytes(_form(b"8SVX", iff_chunk(b"BODY", bytes(4))))
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(path)
    assert not ilbm_filter.pillow_plugin._accept(b"FORM\0\0\0\x0cANIM")
