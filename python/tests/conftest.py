"""What the tests share: the sample files, the `ilbm` command as the peer, Netpbm reading."""
import os
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = Path(os.environ.get("ILBM_SAMPLES_DIR", ROOT.parent / "shared" / "samples"))
ILBM = Path(os.environ.get("ILBM_COMMAND", ROOT / "build" / "default" / "tools" / "ilbm"))
REQUIRED = os.environ.get("ILBM_REQUIRE_SAMPLES") == "1"


def _need(present, what):
    if not present:
        if REQUIRED:
            pytest.fail(f"{what} is missing, and ILBM_REQUIRE_SAMPLES is set")
        pytest.skip(f"{what} is missing")


def sample_files():
    if not SAMPLES.is_dir():
        return []
    return sorted(p for p in SAMPLES.iterdir() if p.is_file() and p.name != "MANIFEST.md")


@pytest.fixture
def samples():
    _need((SAMPLES / "MANIFEST.md").is_file(), f"the samples folder {SAMPLES}")
    return SAMPLES


@pytest.fixture
def ilbm():
    """Runs the `ilbm` command: (exit status, stdout, stderr)."""
    _need(ILBM.is_file(), f"the ilbm command {ILBM} (build the default preset)")

    def run(*arguments):
        done = subprocess.run([str(ILBM), *map(str, arguments)], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr
    return run


def read_pam(path):
    """(width, height, depth, maxval, raster bytes) of a PAM file as `ilbm convert` writes it."""
    data = Path(path).read_bytes()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(re.findall(rb"^(WIDTH|HEIGHT|DEPTH|MAXVAL) (\d+)$", data[:end], re.M))
    return (int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"]),
            int(fields[b"MAXVAL"]), data[end:])


def pam_as_rgb(path):
    """The PAM's pixels as 8-bit RGB or RGBA bytes (16-bit samples by their top byte)."""
    width, height, depth, maxval, raster = read_pam(path)
    if maxval > 255:
        raster = raster[0::2]
    if depth == 1:
        raster = bytes(value for value in raster for _ in range(3))
    return raster


# Build small IFF files: chunks (padded to even), containers (FORM, CAT, LIST, PROP).
def iff_chunk(ident, data):
    return ident + len(data).to_bytes(4, "big") + data + b"\0" * (len(data) & 1)


def iff_container(ident, kind, *members):
    body = kind + b"".join(members)
    return ident + len(body).to_bytes(4, "big") + body


def bmhd(width, height, planes, compression=0):
    """A BMHD chunk: no masking, transparent colour 0, square pixels, a page of the picture's size."""
    size = width.to_bytes(2, "big") + height.to_bytes(2, "big")
    return iff_chunk(b"BMHD", size + bytes(4) + bytes([planes, 0, compression, 0]) + bytes(2)
                     + bytes([1, 1]) + size)


STOPPER = Path(os.environ.get("ILBM_WRITE_STOPPER",
                              ROOT / "build" / "default" / "tests" / "tools" / "libwrite_stopper.so"))


@pytest.fixture
def write_stopper():
    """The library that, preloaded into `ilbm`, kills it at its N-th file change."""
    _need(STOPPER.is_file(), f"the write stopper {STOPPER} (build the default preset)")
    return STOPPER


def assert_opens_as_ilbm_converts(ilbm, path, folder):
    """Every page of the file through Image.open has the pixels (and a palette page the
    palette) that `ilbm convert --page N` writes of it."""
    from PIL import Image
    image = Image.open(path)
    for number in range(1, image.n_frames + 1):
        image.seek(number - 1)
        pam = folder / f"page{number}.pam"
        assert ilbm("convert", path, pam, "--page", number)[0] == 0
        expected = pam_as_rgb(pam)
        mode = "RGBA" if len(expected) == 4 * image.width * image.height else "RGB"
        assert image.convert(mode).tobytes() == expected, f"page {number}"
        if image.mode == "P":
            png = folder / f"page{number}.png"
            assert ilbm("convert", path, png, "--page", number)[0] == 0
            assert image.getpalette() == Image.open(png).getpalette(), f"page {number}"
    return image.n_frames
