"""Every sample file through Pillow against `ilbm convert` of the same file: pixels,
palettes, page counts, and the same refusals with the same result codes."""
import re
import warnings

import pytest
from PIL import Image

import ilbm_filter
from conftest import assert_opens_as_ilbm_converts, pam_as_rgb, read_pam, sample_files


@pytest.mark.parametrize("name", [p.name for p in sample_files()] or ["(no samples)"])
def test_opens_every_sample_as_ilbm_converts_it(samples, ilbm, tmp_path, name):
    path = samples / name
    status, _, refusal = ilbm("convert", path, tmp_path / "page1.pam")
    if status != 0:
        code = int(re.search(r"\((-?\d+)\)$", refusal.strip()).group(1))
        with pytest.raises(ilbm_filter.IlbmError) as refused:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", ilbm_filter.IlbmWarning)
                Image.open(path).load()
        assert refused.value.code == code
        assert ilbm_filter.RESULT_TEXTS[code] in str(refused.value)
        return
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ilbm_filter.IlbmWarning)
        assert_opens_as_ilbm_converts(ilbm, path, tmp_path)


def test_page_counts_agree_with_ilbm(samples, ilbm):
    import json
    for path in sample_files():
        status, listing, _ = ilbm("pages", path, "--json")
        if status != 0:
            continue
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ilbm_filter.IlbmWarning)
            assert Image.open(path).n_frames == json.loads(listing)["pageCount"], path.name
            assert len(ilbm_filter.pages(path)) == json.loads(listing)["pageCount"], path.name


@pytest.mark.parametrize("name, warning", [
    ("ham6-384x480-stored-trailing-garbage.iff", "ignored 92 bytes after the picture"),
    ("cat-2pages-rgb24-catsize-short.iff", "the CAT's size field is 4 bytes short of its pages"),
])
def test_mended_files_warn_and_strict_refuses_them(samples, name, warning):
    with pytest.warns(ilbm_filter.IlbmWarning, match=warning):
        page = ilbm_filter.read_page(samples / name)
    assert page.width > 0
    with pytest.raises(ilbm_filter.IlbmError) as refused:
        ilbm_filter.read_page(samples / name, strict=True)
    assert refused.value.code == -9


def test_read_page_gives_size_mode_bytes_and_palette(samples):
    page = ilbm_filter.read_page(samples / "planes5-320x256-crng-byterun1.iff")
    assert (page.width, page.height, page.mode, page.bits_per_pixel) == (320, 256, "P", 5)
    assert len(page.data) == 320 * 256 and len(page.palette) == 32
    assert page.to_image().tobytes() == page.data
    info = ilbm_filter.describe(samples / "ham6-256x256-byterun1.iff")
    assert (info.bits_per_pixel, info.compression, info.count) == (24, "Run Length + HAM6 ", 1)
    assert ilbm_filter.read_page(samples / "ham6-256x256-byterun1.iff").mode == "RGB"


def _stored_page(width, height, planes, values, colour_map=b""):
    """A FORM ILBM of stored rows: pixel x of row y takes values[y * width + x]."""
    plane_row_bytes = 2 * ((width + 15) // 16)
    body = bytearray()
    for y in range(height):
        for plane in range(planes):
            row = bytearray(plane_row_bytes)
            for x in range(width):
                if values[y * width + x] >> plane & 1:
                    row[x // 8] |= 0x80 >> (x % 8)
            body += row
    bmhd = (width.to_bytes(2, "big") + height.to_bytes(2, "big") + bytes(4) + bytes([planes, 0, 0, 0])
            + bytes(2) + bytes([1, 1]) + width.to_bytes(2, "big") + height.to_bytes(2, "big"))
    chunks = b"BMHD" + len(bmhd).to_bytes(4, "big") + bmhd
    if colour_map:
        chunks += b"CMAP" + len(colour_map).to_bytes(4, "big") + colour_map
    chunks += b"BODY" + len(body).to_bytes(4, "big") + bytes(body)
    return b"FORM" + (len(chunks) + 4).to_bytes(4, "big") + b"ILBM" + chunks


@pytest.mark.parametrize("planes, colour_map", [(3, True), (6, False), (7, True), (7, False), (12, False), (20, False)])
def test_depths_without_a_pillow_unpacker_agree_with_ilbm(ilbm, tmp_path, planes, colour_map):
    import random
    chance = random.Random(planes)
    width, height = 21, 3
    values = [chance.randrange(1 << planes) for _ in range(width * height)]
    cmap = bytes(chance.randrange(256) for _ in range(3 << planes)) if colour_map else b""
    path = tmp_path / "page.iff"
    path.write_bytes(_stored_page(width, height, planes, values, cmap))
    assert ilbm("convert", path, tmp_path / "page.pam")[0] == 0
    image = Image.open(path)
    if planes > 8:
        assert image.mode == "I"
        assert image.tobytes("raw", "I;16B") == read_pam(tmp_path / "page.pam")[4]
    else:
        assert image.mode == "P" and list(image.getdata()) == values
        assert image.convert("RGB").tobytes() == pam_as_rgb(tmp_path / "page.pam")
