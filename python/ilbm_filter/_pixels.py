"""Rows as the module exchanges them (packed pixels, host strides) to and from Pillow images."""
from PIL import Image

from . import _records as r

# Pillow's own unpackers for the depths it packs; the others go through _unpack_bits.
_INDEX_RAWMODES = {1: "P;1", 2: "P;2", 4: "P;4", 8: "P"}
_LARGEST_SCALED_BITS = 32  # deeper grey values are scaled from their top 32 bits


def _bit_bytes(rows, stride, width_bits, height):
    """Every bit of each row's first width_bits bits as a byte of 0 or 1, rows one after another."""
    bits = Image.frombytes("1", (stride * 8, height), bytes(rows), "raw", ("1", stride, 1))
    return bits.crop((0, 0, width_bits, height)).tobytes("raw", "L").translate(_ONE_OR_ZERO)


_ONE_OR_ZERO = bytes(1 if value else 0 for value in range(256))


def _unpack_bits(rows, stride, width, height, bits):
    """Pixels of 1 to 8 bits into one byte each.

    Each byte of a big integer holds one pixel; shifting the whole integer left by one
    and or-ing in the next bit of every pixel builds the values with no carry between
    bytes, as no value exceeds 8 bits.
    """
    bit_bytes = _bit_bytes(rows, stride, width * bits, height)
    values = 0
    for k in range(bits):
        values = (values << 1) | int.from_bytes(bit_bytes[k::bits], "big")
    return values.to_bytes(width * height, "big")


def _pack_bits(indices, width, height, bits):
    """One byte per pixel into rows of bits-bit pixels at the host stride (the inverse)."""
    count = width * height
    values = int.from_bytes(indices, "big")
    ones = int.from_bytes(b"\x01" * count, "big")
    bit_bytes = bytearray(count * bits)
    for k in range(bits):
        plane = (values >> (bits - 1 - k)) & ones
        bit_bytes[k::bits] = plane.to_bytes(count, "big")
    stride = r.host_stride(bits, width)
    picture = Image.frombytes("L", (width * bits, height), bytes(bit_bytes.translate(_ALL_OR_NONE)))
    padded = Image.new("1", (stride * 8, height))
    padded.paste(picture.convert("1", dither=Image.Dither.NONE), (0, 0))
    return padded.tobytes()


_ALL_OR_NONE = bytes(255 if value else 0 for value in range(256))


def _grey_values(rows, stride, width, height, bits):
    """Values of more than 8 bits, scaled to 16 bits and rounded, big-endian."""
    taken = min(bits, _LARGEST_SCALED_BITS)
    from_max = (1 << taken) - 1
    out = bytearray()
    for y in range(height):
        row = int.from_bytes(rows[y * stride:(y + 1) * stride], "big")
        row_bits = stride * 8
        for x in range(width):
            value = (row >> (row_bits - x * bits - taken)) & from_max
            out += ((value * 65535 + from_max // 2) // from_max).to_bytes(2, "big")
    return bytes(out)


def _raw_image(mode, size, rows, rawmode, stride):
    """An image of rows in rawmode; 8-bit indices are used in place, without a copy."""
    if rawmode == mode == "P":
        return Image.frombuffer(mode, size, memoryview(rows).toreadonly(), "raw", (rawmode, stride, 1))
    return Image.frombytes(mode, size, bytes(rows), "raw", (rawmode, stride, 1))


def delivered_image(width, height, bits, color_order, palette, rows):
    """The Pillow image of a page whose rows the module delivered (palette: [(r, g, b)] or None)."""
    stride = r.host_stride(bits, width)
    size = (width, height)
    if bits <= 8 and palette is not None:
        if bits in _INDEX_RAWMODES:
            image = _raw_image("P", size, rows, _INDEX_RAWMODES[bits], stride)
        else:
            image = Image.frombytes("P", size, _unpack_bits(rows, stride, width, height, bits))
        entries = (list(palette) + [(0, 0, 0)] * (1 << bits))[:1 << bits]
        image.putpalette(bytes(c for entry in entries for c in entry))
        return image
    if bits == 24:
        rawmode = "BGR" if color_order == r.COLOR_ORDER_BGR else "RGB"
        return _raw_image("RGB", size, rows, rawmode, stride)
    if bits == 32:
        # A pixel's bytes hold planes 31-24 (alpha), 23-16 (blue), 15-8 (green), 7-0 (red).
        return _raw_image("RGBA", size, rows, "ABGR", stride)
    if bits == 48:
        # 16 bits each of blue, green and red, most significant byte first. Pillow has
        # no 16-bit RGB mode: each sample's top byte is kept.
        swapped = bytearray(rows)
        for row in range(height):
            start, end = row * stride, row * stride + width * 6
            swapped[start:end:6], swapped[start + 4:end:6] = rows[start + 4:end:6], rows[start:end:6]
        return _raw_image("RGB", size, swapped, "RGB;16B", stride)
    return Image.frombytes("I", size, _grey_values(rows, stride, width, height, bits), "raw", "I;16B")


def planes_for_palette(image):
    """The fewest planes that hold the palette of a P image and every index it uses."""
    entries = len(image.getpalette() or []) // 3
    used = (image.getextrema()[1] + 1) if image.width and image.height else 1
    bits = 1
    while (1 << bits) < max(entries, used) and bits < 8:
        bits += 1
    return bits


def host_rows(image, bits):
    """The rows of a P (1 to 8 bits) or RGB (24 bits) image as the module takes them."""
    width, height = image.size
    stride = r.host_stride(bits, width)
    if bits == 24:
        return image.tobytes("raw", ("BGR", stride))
    if bits in _INDEX_RAWMODES:
        return image.tobytes("raw", (_INDEX_RAWMODES[bits], stride))
    return _pack_bits(image.tobytes(), width, height, bits)


def color_table(image, bits):
    """The HostColorTable (header, then blue, green, red, 0 per entry) of a P image."""
    entries = 1 << bits
    palette = (image.getpalette() or [])[:entries * 3]
    palette += [0] * (entries * 3 - len(palette))
    table = bytearray(r.COLOR_TABLE_HEADER_BYTES + 4 * entries)
    table[0:4] = len(table).to_bytes(4, "little")
    table[4:8] = entries.to_bytes(4, "little")
    body = r.COLOR_TABLE_HEADER_BYTES
    table[body + 0::4] = bytes(palette[2::3])
    table[body + 1::4] = bytes(palette[1::3])
    table[body + 2::4] = bytes(palette[0::3])
    return bytes(table)
