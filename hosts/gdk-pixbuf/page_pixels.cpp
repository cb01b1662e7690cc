/*
 * Loads one page of a picture file into a GdkPixbuf through the filter module's C entry points.
 * DescribePage fills in the page's fields, and LoadPage takes such fields, checks them and hands
 * the module a row callback, ReceiveRows. Control then runs through the module: the first strip
 * makes the picture in BeginPicture, and the rows of each strip go through ConvertRow, which picks
 * a converter by RowKind. A Delivery on LoadPage's stack carries the state between callbacks,
 * including a failure the callback can signal to the module only as a number. LoadPage looks at
 * that failure first, then at the module's result, then at the row count.
 */
#include "hosts/gdk-pixbuf/page_pixels.h"

#include <ilbm-filter/frame/result_codes.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <utility>


namespace pixbuf_host {

namespace {

constexpr int32_t ROWS_REFUSED = -1000;  // the row callback's answer when the loader fails
constexpr int32_t ROWS_ENOUGH = -1001;   // its answer when the picture holds every row it keeps
constexpr int32_t LARGEST_SIDE = 65535;
constexpr int32_t LARGEST_PLANE_COUNT = 255;
constexpr int32_t DEEP_RGB_BITS = 48;
constexpr int MAX_SCALED_BITS = 32;  // wider grey values are scaled from their top 32 bits

using Rgb = std::array<uint8_t, 3>;

// How a delivered row becomes a pixbuf row, as `ilbm convert` reads the page.
enum class RowKind { Indexed, TrueColor, Rgba, DeepRgb, Grey };

// The state of one load, shared by LoadPage and the callbacks. It holds references to the caller's
// kernel entries and description, so it must not outlive the LoadPage call. An empty picture means
// that no strip has begun it yet.
struct Delivery {
    const KernelEntries& kernel;
    const HostFileInfo& description;
    PixbufRef picture;
    RowKind kind = RowKind::Grey;
    int32_t colorOrder = 0;
    std::vector<Rgb> palette;
    int32_t columns = 0;  // the pixels kept of each row, and the rows kept: the picture's size
    int32_t rows = 0;
    int32_t nextRow = 0;
    LoadFailure failure;
    bool failed = false;
};

// The order of the tests matters: 24 and 32 bits are colour even when a palette came along, while
// 48 bits are colour only without one. So 8 bits are Indexed with a palette and Grey without, and
// 12 bits are Grey either way.
RowKind KindOf(int32_t bits, bool hasPalette) {
    if (bits == 24) return RowKind::TrueColor;
    if (bits == DEEP_RGB_BITS && !hasPalette) return RowKind::DeepRgb;
    if (bits == 32) return RowKind::Rgba;
    if (hasPalette && bits <= 8) return RowKind::Indexed;
    return RowKind::Grey;
}

// Reads bits most significant first, across byte borders. From the bytes 00000000 00101100,
// position 10 and count 3 give 101, which is 5. The callers here ask for 32 bits at most; past 64
// the first bits would be shifted out.
uint64_t ReadBits(const uint8_t* row, uint64_t bitPosition, int bitCount) {
    uint64_t value = 0;
    for (int i = 0; i < bitCount; ++i, ++bitPosition) {
        value = (value << 1) | ((row[bitPosition / 8] >> (7 - bitPosition % 8)) & 1u);
    }
    return value;
}

// Adding half the divisor rounds to nearest: 5 of 7 scaled to 255 is (1275 + 3) / 7 = 182. A
// fromMax of 0 comes from pixels of no bits and must not reach the division.
uint64_t Scaled(uint64_t value, uint64_t fromMax, uint64_t toMax) {
    return fromMax == 0 ? 0 : (value * toMax + fromMax / 2) / fromMax;
}

// A 16-bit sample rounded to 8 bits.
uint8_t Byte(uint64_t sample) { return static_cast<uint8_t>(Scaled(sample, 65535, 255)); }
uint8_t Byte(uint8_t high, uint8_t low) { return Byte(uint64_t{high} << 8 | low); }

// Copies the colours, so that they do not depend on the module's palette afterwards. The kernel's
// answer is clamped, so a negative one gives an empty list and a short one a shorter list, which
// IndexedRow fills up with black.
std::vector<Rgb> PaletteEntries(const KernelEntries& kernel, HostPalette palette) {
    const uint32_t count = kernel.paletteSize(palette);
    std::vector<uint8_t> entries(size_t{count} * HOST_COLOR_ENTRY_BYTES);
    const int32_t copied = kernel.paletteEntries(palette, 0, count, entries.data());
    std::vector<Rgb> colors(static_cast<size_t>(std::clamp<int64_t>(copied, 0, count)));
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint8_t* entry = &entries[i * HOST_COLOR_ENTRY_BYTES];
        colors[i] = {entry[2], entry[1], entry[0]};  // entries are blue, green, red, 0
    }
    return colors;
}

void IndexedRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    const int bits = delivery.description.bitsPerPixel;
    if (bits == 0) {  // no planes: every pixel is colour 0
        const Rgb color = delivery.palette.empty() ? Rgb{} : delivery.palette[0];
        for (int32_t x = 0; x < delivery.columns; ++x) out = std::copy(color.begin(), color.end(), out);
        return;
    }
    // Pixels are packed without regard to bytes: at 5 bits, pixel 3 starts at bit 15 and ends in
    // the next byte. An index past the palette becomes black instead of reading beyond it.
    for (int32_t x = 0; x < delivery.columns; ++x) {
        const uint64_t index = ReadBits(row, uint64_t(x) * uint64_t(bits), bits);
        const Rgb color = index < delivery.palette.size() ? delivery.palette[index] : Rgb{};
        out = std::copy(color.begin(), color.end(), out);
    }
}

void TrueColorRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    const bool bgr = delivery.colorOrder == KERNEL_COLOR_ORDER_BGR;
    for (int32_t x = 0; x < delivery.columns; ++x, row += 3, out += 3) {
        out[0] = row[bgr ? 2 : 0];
        out[1] = row[1];
        out[2] = row[bgr ? 0 : 2];
    }
}

// A pixel's bytes hold planes 31-24 (alpha), 23-16 (blue), 15-8 (green), 7-0 (red).
void RgbaRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    // The output moves by 4 bytes here and by 3 in the other converters, which has to match
    // BeginPicture giving alpha to this kind alone.
    for (int32_t x = 0; x < delivery.columns; ++x, row += 4, out += 4) {
        out[0] = row[3];
        out[1] = row[2];
        out[2] = row[1];
        out[3] = row[0];
    }
}

// 16 bits each of red (planes 0-15), green and blue: a pixel's six bytes hold blue,
// green and red, each most significant byte first.
void DeepRgbRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    for (int32_t x = 0; x < delivery.columns; ++x, row += 6, out += 3) {
        out[0] = Byte(row[4], row[5]);
        out[1] = Byte(row[2], row[3]);
        out[2] = Byte(row[0], row[1]);
    }
}

// Grey values without a colour map. Deeper than 8 bits `ilbm convert` writes 16-bit
// grey, which is rounded to 8 bits from there.
void GreyRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    const int bits = delivery.description.bitsPerPixel;
    // Since the top bits come first, reading fewer bits keeps the most significant ones; the step
    // from pixel to pixel below still uses the full depth. A 12-bit 2048 becomes 32776 of 65535,
    // then 128 of 255.
    const int taken = std::min(bits, MAX_SCALED_BITS);
    const uint64_t fromMax = (uint64_t{1} << taken) - 1;
    for (int32_t x = 0; x < delivery.columns; ++x, out += 3) {
        const uint64_t value = ReadBits(row, uint64_t(x) * uint64_t(bits), taken);
        const uint8_t grey = bits <= 8 ? static_cast<uint8_t>(Scaled(value, fromMax, 255))
                                       : Byte(Scaled(value, fromMax, 65535));
        out[0] = out[1] = out[2] = grey;
    }
}

void ConvertRow(const Delivery& delivery, const uint8_t* row, uint8_t* out) {
    switch (delivery.kind) {
        case RowKind::Indexed: IndexedRow(delivery, row, out); break;
        case RowKind::TrueColor: TrueColorRow(delivery, row, out); break;
        case RowKind::Rgba: RgbaRow(delivery, row, out); break;
        case RowKind::DeepRgb: DeepRgbRow(delivery, row, out); break;
        case RowKind::Grey: GreyRow(delivery, row, out); break;
    }
}

// Once set, failed stays set for the rest of the load: ReceiveRows refuses further strips, and
// LoadPage reports this reason rather than the module's result.
void Fail(Delivery& delivery, GdkPixbufError code, std::string message) {
    delivery.failed = true;
    delivery.failure = {code, std::move(message)};
}

// The palette arrives with the first strip, so the picture begins there. GdkPixbuf's
// own code and many of its users index a picture with an int, so it stays below 2 GiB.
bool BeginPicture(Delivery& delivery, const HostBitmap& bitmap) {
    const HostPalette palette = bitmap.palette;
    if (palette != nullptr) delivery.palette = PaletteEntries(delivery.kernel, palette);
    delivery.colorOrder = bitmap.colorOrder;
    delivery.kind = KindOf(delivery.description.bitsPerPixel, palette != nullptr);
    const bool alpha = delivery.kind == RowKind::Rgba;
    // Counted in 64 bits, as 65535 x 65535 pixels would overflow an int. The size kept is what
    // counts, not the page's: 30000 x 30000 at 3 bytes is 2.7 billion and refused, yet a smaller
    // part of the same page can pass.
    const int64_t bytes = int64_t{delivery.columns} * delivery.rows * (alpha ? 4 : 3);
    if (bytes > std::numeric_limits<int>::max()) {
        Fail(delivery, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "the picture is too large (" + std::to_string(delivery.description.width) + " x " +
                 std::to_string(delivery.description.height) + " pixels)");
        return false;
    }
    delivery.picture = PixbufRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, delivery.columns, delivery.rows));
    if (delivery.picture.pixbuf == nullptr) {
        Fail(delivery, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
        return false;
    }
    return true;
}

// Called by the module for each strip of rows; anything but RESULT_OK asks it to stop. The context
// is the Delivery that LoadPage put in the request.
int32_t ReceiveRows(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t, int32_t firstRow,
                    int32_t rowCount, void*) {
    auto& delivery = *static_cast<Delivery*>(context);
    if (delivery.failed) return ROWS_REFUSED;
    try {  // nothing may be thrown through the module
        if (delivery.picture.pixbuf == nullptr && !BeginPicture(delivery, *bitmap)) return ROWS_REFUSED;
    } catch (const std::bad_alloc&) {
        Fail(delivery, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the colour map");
        return ROWS_REFUSED;
    }
    // Strips must follow each other without gaps or repeats. This is what lets LoadPage take
    // nextRow alone as proof that every row before it was written.
    if (firstRow != delivery.nextRow || rowCount < 1) {
        Fail(delivery, GDK_PIXBUF_ERROR_FAILED, "the filter module delivered rows out of order");
        return ROWS_REFUSED;
    }
    const HostFileInfo& page = delivery.description;
    // The strip's rows are as wide as the page, even when fewer columns are kept, and padded to 32
    // bits: 10 pixels of 24 bits take 30 bytes but lie 32 apart. The pixbuf has a rowstride of its
    // own.
    const size_t stride = static_cast<size_t>(HostStride(page.bitsPerPixel, page.width));
    GdkPixbuf* picture = delivery.picture.pixbuf;
    const int rowstride = gdk_pixbuf_get_rowstride(picture);
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    // A strip may reach past the rows kept: with 100 kept, a strip of 8 from row 96 writes 4 and
    // leaves nextRow at 100.
    for (int32_t i = 0; i < rowCount && delivery.nextRow < delivery.rows; ++i, ++delivery.nextRow) {
        ConvertRow(delivery, strip + size_t(i) * stride, pixels + size_t(delivery.nextRow) * size_t(rowstride));
    }
    // Rows beyond the picture's are not decoded: the load stops there.
    return delivery.nextRow < page.height && delivery.nextRow == delivery.rows ? ROWS_ENOUGH : RESULT_OK;
}

// Frees the palette a load hands over, on every path.
struct PaletteOwner {
    const KernelEntries& kernel;
    HostBitmap& bitmap;
    // The palette is looked up at destruction, not when the owner is made, because the module sets
    // it only during the load.
    ~PaletteOwner() {
        if (bitmap.palette != nullptr) kernel.freePalette(bitmap.palette);
    }
};

// Sets only the message and leaves the failure's code as it was. The limits also keep later sums
// in range: 65535 pixels of 255 bits make a row of 2088932 bytes, which fits bytesPerLine.
bool Loadable(const HostFileInfo& page, LoadFailure& failure) {
    if (page.width < 1 || page.height < 1 || page.width > LARGEST_SIDE || page.height > LARGEST_SIDE) {
        failure.message = "page " + std::to_string(page.pageNumber) + " is " + std::to_string(page.width) +
                          " x " + std::to_string(page.height) +
                          " pixels: only pages of 1 to 65535 pixels each way are shown";
        return false;
    }
    if (page.bitsPerPixel < 0 || page.bitsPerPixel > LARGEST_PLANE_COUNT) {
        failure.message = "page " + std::to_string(page.pageNumber) + " has " +
                          std::to_string(page.bitsPerPixel) + " bits per pixel, which no picture holds";
        return false;
    }
    return true;
}

}  // namespace

// Swapping hands the old pixbuf to other, whose destructor releases it, so no reference is lost or
// dropped twice.
PixbufRef& PixbufRef::operator=(PixbufRef&& other) noexcept {
    std::swap(pixbuf, other.pixbuf);
    return *this;
}

PixbufRef::~PixbufRef() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
}

LoadFailure ModuleRefusal(const char* what, uint32_t page, int32_t result) {
    return {GDK_PIXBUF_ERROR_CORRUPT_IMAGE, std::string("the ILBM filter module cannot ") + what +
                                                " page " + std::to_string(page) + ": " +
                                                ResultMeaning(result) + " (" + std::to_string(result) + ")"};
}

// The file is opened through the module's own kernel, because the handle means something only
// there, and closed whatever info answers. If it does not open, info is not called and result says
// so.
PageDescription DescribePage(const FilterEntries& module, const std::string& path, uint32_t page) {
    PageDescription description;
    const int32_t handle = module.kernel.open(path.c_str(), KERNEL_OPEN_READ_ONLY | KERNEL_OPEN_BINARY,
                                      KERNEL_PERMISSION_READ);
    if (handle < 0) {
        description.result = RESULT_CANNOT_OPEN;
        return description;
    }
    InfoRequest request{};
    request.handle = handle;
    request.fileInfo = &description.fields;
    request.pageNumber = page;
    description.result = module.info(&request);
    module.kernel.close(handle);
    return description;
}

PixbufRef LoadPage(const FilterEntries& module, const std::string& path,
                   const HostFileInfo& description, LoadFailure& failure, PageSize keep) {
    if (!Loadable(description, failure)) return {};
    // The values are given by position, so a change in the order of Delivery's fields must be made
    // here too. The smaller of the page's size and keep is taken, which keeps the top left part of
    // a larger page.
    Delivery delivery{module.kernel, description, {}, RowKind::Grey, 0, {},
                      std::min(description.width, keep.width), std::min(description.height, keep.height),
                      0, {}, false};
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = description.width;
    bitmap.height = description.height;
    bitmap.bitsPerPixel = description.bitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(HostStride(description.bitsPerPixel, description.width));
    // Declared after bitmap, so it is destroyed first and still finds the palette there. The
    // zeroed bitmap makes it do nothing if the load ends before a palette is set.
    const PaletteOwner paletteOwner{module.kernel, bitmap};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = ReceiveRows;
    request.callbackContext = &delivery;
    request.pageNumber = description.pageNumber;
    const int32_t result = module.load(&request);
    if (delivery.failed) {
        failure = delivery.failure;
        return {};
    }
    const bool enough = delivery.nextRow == delivery.rows;  // the load may have been stopped there
    // An error result is accepted only when rows were left out on purpose and all those wanted are
    // there, as after ROWS_ENOUGH with 100 of 400 rows kept. For a page wanted to its full height,
    // an error after the last row still fails the load.
    if (result != RESULT_OK && !(enough && delivery.rows < description.height)) {
        failure = ModuleRefusal("load", description.pageNumber, result);
        return {};
    }
    // A module can answer RESULT_OK after too few strips, or none, in which case there is no
    // picture at all.
    if (!enough) {
        failure.message = "the filter module did not deliver every row of page " +
                          std::to_string(description.pageNumber);
        return {};
    }
    // The move has to be spelled out, since a member of a local object is not moved from
    // implicitly on return.
    return std::move(delivery.picture);
}

}  // namespace pixbuf_host
