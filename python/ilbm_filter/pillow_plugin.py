"""The Pillow plugin: Image.open of picture files and multi-page CAT and LIST files (one
frame a page, through seek()), Image.save of ILBM files, and with save_all=True of
multi-page files."""
import os
import shutil
import tempfile

from PIL import Image, ImageFile, ImageSequence

from ._pages import Reader
from ._save import save_page

FORMAT = "ILBM"
EXTENSIONS = [".iff", ".ilbm", ".lbm"]


# The files the picture module reads: a FORM of these types, or a CAT or LIST of them
# (whose members the module itself sorts out). The first module refuses all but FORM
# ILBM and CAT in words, and that refusal is what Image.open raises.
PICTURE_FORM_TYPES = (b"ILBM", b"PBM ", b"ACBM", b"RGBN", b"RGB8", b"DEEP")
PAGE_CONTAINERS = (b"CAT ", b"LIST")


def _accept(prefix):
    if prefix[:4] == b"FORM":
        return prefix[8:12] in PICTURE_FORM_TYPES
    return prefix[:4] in PAGE_CONTAINERS


def mode_of_depth(bits_per_pixel):
    """The mode of the image a page of this depth gives (HAM pages describe themselves as 24)."""
    if bits_per_pixel <= 8:
        return "P"
    return {24: "RGB", 32: "RGBA", 48: "RGB"}.get(bits_per_pixel, "I")


def _set_mode(image, mode):
    # Newer Pillow keeps the mode behind a read-only property.
    if isinstance(getattr(Image.Image, "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class IlbmImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "IFF ILBM (Amiga interleaved bit-planes)"

    def _open(self):
        path = self.filename if isinstance(self.filename, str) and os.path.isfile(self.filename) else None
        if path is not None:
            self._reader = Reader(path)
        else:
            self._reader = Reader(stream=self.fp, name=getattr(self.fp, "name", None) or "stream")
        try:
            first = self._reader.describe(1)
        except BaseException:
            self._reader.close()
            raise
        self._page_count = first.count
        self._frame = 0
        self._show(first)

    def _show(self, info):
        self._page = info
        _set_mode(self, mode_of_depth(info.bits_per_pixel))
        self._size = (info.width, info.height)
        self.palette = None
        self.info["compression"] = info.compression.strip()
        self.tile = [("ilbm", (0, 0) + self._size, 0, None)]

    @property
    def n_frames(self):
        return self._page_count

    @property
    def is_animated(self):
        return self._page_count > 1

    def tell(self):
        return self._frame

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        info = self._reader.describe(frame + 1)
        self._frame = frame
        self.im = None
        self._show(info)

    def load(self):
        if self.tile:
            image = self._reader.image(self._page)
            _set_mode(self, image.mode)
            self.im = image.im
            self.palette = image.palette.copy() if image.mode == "P" else None
            self.readonly = image.readonly
            self.tile = []
        return Image.Image.load(self)

    def close(self):
        self._reader.close()
        super().close()


def _save(image, fp, filename):
    _write(fp, lambda path: save_page(path, image, bits=image.encoderinfo.get("bits")))


def _save_all(image, fp, filename):
    pictures = [image] + list(image.encoderinfo.get("append_images", []))

    def album(path):
        for picture in pictures:
            for frame in ImageSequence.Iterator(picture):
                save_page(path, frame, multi_page=True, bits=image.encoderinfo.get("bits"))

    _write(fp, album)


def _write(fp, make):
    """The module writes files by name: made in a private folder, then copied into fp."""
    folder = tempfile.mkdtemp(prefix="ilbm-filter-")
    try:
        path = os.path.join(folder, "picture.iff")
        make(path)
        with open(path, "rb") as made:
            shutil.copyfileobj(made, fp)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def register():
    Image.register_open(FORMAT, IlbmImageFile, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_save_all(FORMAT, _save_all)
    Image.register_extensions(FORMAT, EXTENSIONS)
    Image.register_mime(FORMAT, "image/x-ilbm")
