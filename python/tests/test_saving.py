"""Saving: pictures round-trip through the module, multi-page files are edited page by page,
and every refusal raises with the module's words and code while the file keeps its pages."""
import faulthandler
import io
import os
import random
import socket
import stat
import subprocess

import pytest
from PIL import Image

import ilbm_filter
from conftest import ILBM


def _palette_picture(width, height, bits, seed):
    chance = random.Random(seed)
    image = Image.frombytes("P", (width, height),
                            bytes(chance.randrange(1 << bits) for _ in range(width * height)))
    image.putpalette(bytes(chance.randrange(256) for _ in range(3 << bits)))
    return image


def _rgb_picture(width, height, seed):
    chance = random.Random(seed)
    return Image.frombytes("RGB", (width, height), chance.randbytes(3 * width * height))


def _same(a, b):
    assert (a.mode, a.size, a.tobytes()) == (b.mode, b.size, b.tobytes())
    if a.mode == "P":
        assert a.getpalette() == b.getpalette()


@pytest.mark.parametrize("bits", range(1, 9))
@pytest.mark.parametrize("width", [1, 7, 37, 64])
def test_palette_pictures_round_trip_at_every_depth(tmp_path, bits, width):
    picture = _palette_picture(width, 5, bits, seed=bits * 100 + width)
    picture.save(tmp_path / "x.iff")
    back = Image.open(tmp_path / "x.iff")
    assert ilbm_filter.describe(tmp_path / "x.iff").bits_per_pixel == bits
    _same(back, picture)


@pytest.mark.parametrize("width", [1, 5, 33])
def test_true_colour_round_trips(tmp_path, width):
    picture = _rgb_picture(width, 4, seed=width)
    picture.save(tmp_path / "x.iff")
    _same(Image.open(tmp_path / "x.iff"), picture)


def test_grey_and_bilevel_pictures_come_back_as_the_same_pixels(tmp_path):
    grey = Image.frombytes("L", (17, 3), bytes(range(51)))
    bilevel = grey.point(lambda value: 255 if value % 3 else 0).convert("1")
    for picture, planes in ((grey, 8), (bilevel, 1)):
        picture.save(tmp_path / "x.iff")
        assert ilbm_filter.describe(tmp_path / "x.iff").bits_per_pixel == planes
        assert Image.open(tmp_path / "x.iff").convert("L").tobytes() == picture.convert("L").tobytes()


def test_saves_to_and_opens_from_streams_leaving_no_temporary_file(tmp_path, monkeypatch):
    monkeypatch.setattr("tempfile.tempdir", str(tmp_path))
    picture = _palette_picture(9, 9, 4, seed=1)
    stream = io.BytesIO()
    picture.save(stream, format="ILBM")
    back = Image.open(io.BytesIO(stream.getvalue()))
    _same(back, picture)
    back.close()
    assert list(tmp_path.iterdir()) == []


def test_save_all_writes_a_multi_page_file_that_seek_walks(tmp_path):
    frames = [_palette_picture(8, 3, 3, seed=1), _rgb_picture(5, 2, seed=2), _palette_picture(4, 4, 8, seed=3)]
    frames[0].save(tmp_path / "album.iff", save_all=True, append_images=frames[1:])
    album = Image.open(tmp_path / "album.iff")
    assert (album.n_frames, album.is_animated) == (3, True)
    for number, frame in enumerate(frames):
        album.seek(number)
        _same(album, frame)
    with pytest.raises(EOFError):
        album.seek(3)


def _album(path, count):
    pictures = [_palette_picture(6 + n, 3, 4, seed=n) for n in range(count)]
    for picture in pictures:
        ilbm_filter.save_page(path, picture, multi_page=True)
    return pictures


def _pages(path):
    return [ilbm_filter.read_page(path, n).to_image() for n in range(1, len(ilbm_filter.pages(path)) + 1)]


@pytest.mark.parametrize("edit, order", [
    ({}, "abcN"),
    ({"insert": 1}, "Nabc"),
    ({"insert": 2}, "aNbc"),
    ({"insert": 4}, "abcN"),
    ({"replace": 1}, "Nbc"),
    ({"replace": 2}, "aNc"),
    ({"replace": 3}, "abN"),
])
def test_page_edits_put_the_page_where_asked(tmp_path, edit, order):
    path = tmp_path / "album.iff"
    old = dict(zip("abc", _album(path, 3)))
    old["N"] = _rgb_picture(3, 3, seed=9)
    ilbm_filter.save_page(path, old["N"], multi_page=True, **edit)
    for page, letter in zip(_pages(path), order, strict=True):
        _same(page, old[letter])


@pytest.mark.parametrize("number, order", [(1, "bc"), (2, "ac"), (3, "ab")])
def test_delete_removes_the_page(tmp_path, number, order):
    path = tmp_path / "album.iff"
    old = dict(zip("abc", _album(path, 3)))
    ilbm_filter.delete_page(path, number)
    for page, letter in zip(_pages(path), order, strict=True):
        _same(page, old[letter])


def _refusal(call):
    with pytest.raises(ilbm_filter.IlbmError) as refused:
        call()
    assert ilbm_filter.RESULT_TEXTS[refused.value.code] in str(refused.value)
    return refused.value.code


def test_refused_edits_answer_the_module_code_and_lose_nothing(tmp_path):
    album, single, one = tmp_path / "album.iff", tmp_path / "single.iff", tmp_path / "one.iff"
    pages = _album(album, 2)
    _album(one, 1)
    pages[0].save(single)
    before = {path: path.read_bytes() for path in (album, single, one)}
    assert _refusal(lambda: ilbm_filter.delete_page(album, 3)) == -310
    assert _refusal(lambda: ilbm_filter.delete_page(one, 1)) == -311
    assert _refusal(lambda: ilbm_filter.delete_page(single, 1)) == -9
    assert _refusal(lambda: ilbm_filter.save_page(single, pages[1], multi_page=True)) == -9
    assert _refusal(lambda: ilbm_filter.delete_page(tmp_path / "missing.iff", 1)) == -14
    assert _refusal(lambda: ilbm_filter.read_page(tmp_path / "missing.iff")) == -10
    for path, content in before.items():
        assert path.read_bytes() == content
    for page, picture in zip(_pages(album), pages, strict=True):
        _same(page, picture)


def test_out_of_range_edits_are_refused_in_words_before_the_file_is_touched(tmp_path):
    path = tmp_path / "album.iff"
    _album(path, 2)
    before = path.read_bytes()
    for edit, words in (({"replace": 3}, "replace takes a page from 1 to 2, not 3"),
                        ({"insert": 0}, "insert takes a page from 1 to 3, not 0")):
        with pytest.raises(ValueError, match=words):
            ilbm_filter.save_page(path, _rgb_picture(2, 2, 0), **edit)
    with pytest.raises(ValueError, match="from 1"):
        ilbm_filter.delete_page(path, 0)
    with pytest.raises(ilbm_filter.IlbmError, match="there is no page 3: the file has 2 pages"):
        ilbm_filter.read_page(path, 3)
    assert path.read_bytes() == before


@pytest.mark.parametrize("mode", ["RGBA", "LA", "I", "F", "CMYK"])
def test_modes_the_module_cannot_write_are_refused(tmp_path, mode):
    with pytest.raises(ilbm_filter.IlbmError, match=f"cannot write mode {mode}"):
        Image.new(mode, (2, 2)).save(tmp_path / "x.iff")


def test_too_few_planes_for_the_indices_are_refused(tmp_path):
    with pytest.raises(ilbm_filter.IlbmError, match="cannot be written with 2 planes"):
        ilbm_filter.save_page(tmp_path / "x.iff", _palette_picture(4, 4, 4, seed=5), bits=2)


def _special_node(folder, kind):
    """A FIFO, a character device like /dev/null (made as root, else the test is skipped), a
    socket, or a symbolic link to a FIFO, named kind in folder (the working folder, which
    keeps the socket's address short)."""
    path = folder / kind
    if kind == "device":
        try:
            os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except PermissionError:
            pytest.skip("making a device needs root")
    elif kind == "socket":
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(kind)
    elif kind == "link":
        os.mkfifo(folder / "fifo")
        os.symlink("fifo", path)
    else:
        os.mkfifo(path)
    return path


def _kinds(folder):
    return {path.name: stat.S_IFMT(os.lstat(path).st_mode) for path in folder.iterdir()}


_SPECIAL_WORDS = {"fifo": "a FIFO", "device": "a device", "socket": "a socket", "link": "a FIFO"}


# Saving renames a new file into place, which would put a plain file where a FIFO, device or
# socket was (as root, even /dev/null); edits open the file. Each is refused in words, at
# once (a FIFO is never waited on), and the node is left as it was, with nothing beside it.
@pytest.mark.parametrize("kind", list(_SPECIAL_WORDS))
@pytest.mark.parametrize("action", ["save", "append", "insert", "replace", "delete"])
def test_a_device_fifo_or_socket_is_refused_and_kept(tmp_path, monkeypatch, kind, action):
    monkeypatch.chdir(tmp_path)
    path = _special_node(tmp_path, kind)
    before = _kinds(tmp_path)
    picture = _palette_picture(5, 3, 2, seed=6)
    calls = {"save": lambda: ilbm_filter.save_page(path, picture),
             "append": lambda: ilbm_filter.save_page(path, picture, multi_page=True),
             "insert": lambda: ilbm_filter.save_page(path, picture, insert=1),
             "replace": lambda: ilbm_filter.save_page(path, picture, replace=1),
             "delete": lambda: ilbm_filter.delete_page(path, 1)}
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        with pytest.raises(ilbm_filter.IlbmError, match=f"{kind} is {_SPECIAL_WORDS[kind]}, not a"):
            calls[action]()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert _kinds(tmp_path) == before


# Pillow hands the plugin an open file object: one opened on a FIFO or a device is written
# through as it is, and the bytes that come out of the FIFO are the picture.
@pytest.mark.parametrize("kind", ["fifo", "device"])
def test_pillow_writes_into_a_file_object_opened_on_a_fifo_or_device(tmp_path, monkeypatch, kind):
    monkeypatch.chdir(tmp_path)
    path = _special_node(tmp_path, kind)
    before = _kinds(tmp_path)
    picture = _palette_picture(9, 7, 4, seed=7)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)  # so that opening the FIFO to write does not wait
    try:
        with open(path, "wb") as writer:
            picture.save(writer, format="ILBM")
        written = os.read(reader, 1 << 16)
    finally:
        os.close(reader)
    if kind == "fifo":
        _same(Image.open(io.BytesIO(written)), picture)
    assert _kinds(tmp_path) == before


_JOURNAL_COMPLETE = b"ILBMJRNc"


def _killed_ilbm_edit(ilbm_command, stopper, album, picture):
    """Kills `ilbm convert PICTURE ALBUM --insert 1` at the first of its file changes after its
    journal is complete and the album is changed, as a crash would: the album is left
    half-edited with the journal beside it."""
    original = album.read_bytes()
    for call in range(1, 1000):
        album.write_bytes(original)
        environment = dict(os.environ, LD_PRELOAD=str(stopper), ILBM_STOP_AT_CALL=str(call))
        done = subprocess.run([str(ilbm_command), "convert", str(picture), str(album), "--insert", "1"],
                              env=environment, capture_output=True)
        if done.returncode == 0:
            break
        for journal in album.parent.glob("*.ilbm-journal"):
            if journal.read_bytes()[:8] == _JOURNAL_COMPLETE and album.read_bytes() != original:
                return journal
            journal.unlink()
    pytest.fail("no killed ilbm edit left a complete journal behind")


def _edit_calls(path, picture):
    return {"append": lambda: ilbm_filter.save_page(path, picture, multi_page=True),
            "insert": lambda: ilbm_filter.save_page(path, picture, insert=1),
            "replace": lambda: ilbm_filter.save_page(path, picture, replace=2),
            "delete": lambda: ilbm_filter.delete_page(path, 1)}


_AFTER_EDIT = {"append": "abN", "insert": "Nab", "replace": "aN", "delete": "b"}


# `ilbm` plays a killed edit's journal back over whatever came since, so an edit made past
# it would be lost: every edit refuses, with the way out in words, and changes nothing; once
# an `ilbm` command has opened the file (undoing the killed edit), the edit goes through.
@pytest.mark.parametrize("name", ["album.iff", "a" * 244 + ".iff"])
@pytest.mark.parametrize("action", list(_AFTER_EDIT))
def test_an_edit_past_a_killed_ilbm_edit_is_refused_until_ilbm_undoes_it(
        ilbm, write_stopper, tmp_path, name, action):
    path = tmp_path / name
    old = dict(zip("ab", _album(path, 2)))
    original = path.read_bytes()
    _rgb_picture(4, 2, seed=3).save(tmp_path / "x.png")
    journal = _killed_ilbm_edit(ILBM, write_stopper, path, tmp_path / "x.png")
    half_edited, kept = path.read_bytes(), journal.read_bytes()
    old["N"] = _rgb_picture(3, 3, seed=9)
    with pytest.raises(ilbm_filter.IlbmError, match=r"did not finish .* 'ilbm pages ") as refused:
        _edit_calls(path, old["N"])[action]()
    assert journal.name in str(refused.value) and "ilbm salvage" in str(refused.value)
    assert path.read_bytes() == half_edited and journal.read_bytes() == kept
    assert ilbm("pages", path)[0] == 0
    assert not os.path.lexists(journal) and path.read_bytes() == original
    _edit_calls(path, old["N"])[action]()
    for page, letter in zip(_pages(path), _AFTER_EDIT[action], strict=True):
        _same(page, old[letter])


# Whatever lies at the journal's name (checked without following it or opening it) stops an
# edit at once, and is left as it is.
@pytest.mark.parametrize("kind", ["fifo", "dangling link", "folder"])
@pytest.mark.parametrize("action", ["append", "delete"])
def test_anything_at_the_journals_name_stops_an_edit(tmp_path, kind, action):
    path = tmp_path / "album.iff"
    _album(path, 2)
    before = path.read_bytes()
    journal = tmp_path / ".album.iff.ilbm-journal"
    {"fifo": lambda: os.mkfifo(journal), "dangling link": lambda: os.symlink("nowhere", journal),
     "folder": lambda: os.mkdir(journal)}[kind]()
    kinds = _kinds(tmp_path)
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        with pytest.raises(ilbm_filter.IlbmError, match="an edit of it by ilbm did not finish"):
            _edit_calls(path, _rgb_picture(2, 2, seed=1))[action]()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert path.read_bytes() == before and _kinds(tmp_path) == kinds
