/*
 * Asks the filter module about one page and turns the answer into text or JSON. ReadPageInfo
 * throws when the file cannot be opened, but returns a refusal by the module as a result code, so
 * callers must check that code before they format the fields. The formatters read only the fields
 * and the optional facts passed to them. JSON is put together by hand, with strings going through
 * JsonString for quoting and escaping.
 */
#include "tools/module_host/page_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "tools/common/result_text.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/page_facts.h"

namespace tool {

namespace {

// Closes a kernel handle on every path.
class KernelHandle {
public:
    explicit KernelHandle(int32_t handle) : handle_(handle) {}
    ~KernelHandle() {
        // A negative handle comes from a failed open, so there is nothing to close.
        if (handle_ >= 0) KernelClose(handle_);
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    int32_t Get() const { return handle_; }

private:
    int32_t handle_;
};

}  // namespace

PageInfo ReadPageInfo(const FilterModule& module, const std::string& path, uint32_t pageNumber,
                      const std::string& name) {
    // Cleared first, so that a value left by some earlier call is not reported as the reason when
    // the open fails without setting errno.
    errno = 0;
    KernelHandle handle(KernelOpen(path.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_ONLY,
                                   KERNEL_PERMISSION_READ));
    if (handle.Get() < 0) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unknown reason";
        throw Failure((name.empty() ? path : name) + ": cannot open the file: " + reason);
    }
    PageInfo info;
    InfoRequest request{};
    request.handle = handle.Get();
    // The module fills info through this pointer. Both structures are locals, so the request is
    // good only for the call below.
    request.fileInfo = &info.fields;
    request.pageNumber = pageNumber;
    // Looking up the entry point can throw; the handle is still closed then, by its destructor.
    info.result = module.Info()(&request);
    return info;
}

std::string FormatName(int32_t format) {
    if (format == FORMAT_ILBM) return "ILBM, single image (FORM)";
    if (format == FORMAT_ILBM_CAT) return "ILBM, multi-page (CAT)";
    return "unknown format";
}

std::string ColorOrderName(int32_t colorOrder) {
    if (colorOrder == KERNEL_COLOR_ORDER_BGR) return "blue, green, red";
    if (colorOrder == KERNEL_COLOR_ORDER_RGB) return "red, green, blue";
    return "unknown colour order";
}

std::string ColorKindName(int32_t colorKind) {
    switch (colorKind) {
        case 0: return "bit-planes (through the page's colour map at 8 bits or fewer)";
        case 1: return "24-bit true colour";
        case 2: return "bit-planes without a colour map (the host's default palette)";
        default: return "unknown colour kind";
    }
}

std::string CompressionText(const HostFileInfo& fields) {
    // The name sits in a fixed array that may be full to its last byte, with no terminating zero.
    // strnlen stops at the array's end in that case, where strlen would read on.
    std::string name(fields.compressionName,
                     strnlen(fields.compressionName, sizeof fields.compressionName));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes), or 0.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t lowest = 0;
    // The lead byte sets the length. C0 and C1 could only start overlong forms and F5 and above
    // only codes past 10FFFF, so they keep length 0, as do ASCII and continuation bytes. lowest is
    // the smallest code that needs this many bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000;
    }
    // A sequence cut short by the end of the text is rejected before any byte past the end is
    // read.
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the code bits of the lead byte: the mask is 1F for two bytes, 0F for three and 07 for
    // four.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 82 and ends as 20AC,
        // the euro sign.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The last checks catch what the byte patterns let through: E0 80 80 is an overlong zero, ED
    // A0 80 is the surrogate D800, and F4 90 80 80 is 110000, beyond the last code point.
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

void AppendEscaped(std::string& quoted, unsigned char c) {
    char escaped[8];
    // A byte needs at most two hex digits, so the escape is six characters long and fits with its
    // terminator.
    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
    quoted += escaped;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscaped(quoted, c);
        } else if (c < 0x80) {
            quoted += static_cast<char>(c);
        } else if (const size_t length = Utf8SequenceLength(text, i); length != 0) {
            quoted.append(text, i, length);
            // The loop's own increment adds the last step: a sequence of 3 bytes at index 5 moves
            // i to 7, then to 8.
            i += length - 1;
        } else {
            AppendEscaped(quoted, c);  // a byte of no UTF-8 sequence, read as Latin-1
        }
    }
    return quoted + "\"";
}

namespace {

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void FactsText(std::ostringstream& text, const PageFacts& facts) {
    if (facts.bmhd) {
        const BitmapHeader& bmhd = *facts.bmhd;
        // The braces turn byte-sized fields into int, since a stream would print such a byte as a
        // character and not as a number.
        text << "planes:          " << int{bmhd.nPlanes} << "\n"
             << "masking:         " << MaskingName(bmhd.masking) << " (" << int{bmhd.masking}
             << ")\n"
             << "transparent:     colour " << bmhd.transparentColor << "\n"
             << "pixel aspect:    " << int{bmhd.xAspect} << ":" << int{bmhd.yAspect}
             << (HasNonSquareAspect(bmhd) ? "" : " (square)") << "\n"
             << "page size:       " << bmhd.pageWidth << " x " << bmhd.pageHeight << "\n";
    }
    if (facts.camg) {
        // A CAMG value without a known mode bit still gets its line, with "no mode bits"; a page
        // without CAMG gets none.
        const std::string modes = DisplayModeText(*facts.camg);
        text << "display mode:    " << (modes.empty() ? "no mode bits" : modes) << " (CAMG "
             << Hex32(*facts.camg) << ")\n";
    }
    for (const PageText& entry : facts.texts) {
        text << "text " << entry.chunkId << ":       " << entry.text << "\n";
    }
}

// Each piece starts with a comma, so this must follow at least one member already written in the
// same object. PageFieldsJson sees to that by writing the format first.
void FactsJson(std::ostringstream& json, const PageFacts& facts) {
    if (facts.bmhd) {
        const BitmapHeader& bmhd = *facts.bmhd;
        json << ", \"planes\": " << int{bmhd.nPlanes} << ", \"masking\": " << int{bmhd.masking}
             << ", \"maskingName\": " << JsonString(MaskingName(bmhd.masking))
             << ", \"transparentColor\": " << bmhd.transparentColor
             << ", \"xAspect\": " << int{bmhd.xAspect} << ", \"yAspect\": " << int{bmhd.yAspect}
             << ", \"pageWidth\": " << bmhd.pageWidth << ", \"pageHeight\": " << bmhd.pageHeight;
    }
    if (facts.camg) {
        json << ", \"camg\": " << *facts.camg
             << ", \"displayModes\": " << JsonString(DisplayModeText(*facts.camg));
    }
    // The array is written even when there are no texts, so readers find the key whenever facts
    // were given, while the bmhd and camg keys come and go.
    json << ", \"texts\": [";
    for (size_t i = 0; i < facts.texts.size(); ++i) {
        json << (i == 0 ? "" : ", ") << "{\"chunk\": " << JsonString(facts.texts[i].chunkId)
             << ", \"text\": " << JsonString(facts.texts[i].text) << "}";
    }
    json << "]";
}

}  // namespace

std::string PageInfoText(const std::string& path, const std::string& module,
                         const HostFileInfo& fields, const PageFacts* facts) {
    std::ostringstream text;
    text << "file:            " << path << "\n"
         << "read by:         " << module << "\n"
         << "format:          " << FormatName(fields.format) << " (" << fields.format << ")\n"
         << "width:           " << fields.width << "\n"
         << "height:          " << fields.height << "\n"
         << "bits per pixel:  " << fields.bitsPerPixel << "\n"
         << "image size:      " << fields.imageSize << " bytes\n"
         << "compression:     " << CompressionText(fields) << "\n"
         << "colour order:    " << ColorOrderName(fields.colorOrder) << " (" << fields.colorOrder
         << ")\n"
         << "colour kind:     " << ColorKindName(fields.colorKind) << " (" << fields.colorKind
         << ")\n"
         << "page:            " << fields.pageNumber << " of " << fields.pageCount << "\n";
    // Null facts simply end the listing after the page line.
    if (facts != nullptr) FactsText(text, *facts);
    return text.str();
}

// Returns bare members without the enclosing braces, so that a caller can set them among members
// of its own, as PageInfoJson does.
std::string PageFieldsJson(const HostFileInfo& fields, const PageFacts* facts) {
    std::ostringstream json;
    json << "\"format\": " << fields.format
         << ", \"formatName\": " << JsonString(FormatName(fields.format))
         << ", \"width\": " << fields.width << ", \"height\": " << fields.height
         << ", \"bitsPerPixel\": " << fields.bitsPerPixel << ", \"imageSize\": " << fields.imageSize
         << ", \"compressionName\": " << JsonString(CompressionText(fields))
         << ", \"colorOrder\": " << fields.colorOrder
         << ", \"colorOrderName\": " << JsonString(ColorOrderName(fields.colorOrder))
         << ", \"colorKind\": " << fields.colorKind
         << ", \"colorKindName\": " << JsonString(ColorKindName(fields.colorKind))
         << ", \"pageNumber\": " << fields.pageNumber << ", \"pageCount\": " << fields.pageCount;
    if (facts != nullptr) FactsJson(json, *facts);
    return json.str();
}

std::string PageInfoJson(const std::string& path, const std::string& module,
                         const HostFileInfo& fields, const PageFacts* facts) {
    return "{\"file\": " + JsonString(path) + ", \"module\": " + JsonString(module) + ", " +
           PageFieldsJson(fields, facts) + "}\n";
}

// Has the "file" key in common with PageInfoJson, but carries "result" and "error" in place of the
// page's fields, so a reader can tell the two apart by their keys.
std::string FailureJson(const std::string& path, int32_t result, const std::string& message) {
    return "{\"file\": " + JsonString(path) + ", \"result\": " + std::to_string(result) +
           ", \"error\": " + JsonString(message) + "}\n";
}

// One line without a line break, beginning for example "320 x 200, 5 bits per pixel"; a depth of 1
// takes the singular "bit".
std::string PageSummary(const HostFileInfo& fields) {
    std::ostringstream line;
    line << fields.width << " x " << fields.height << ", " << fields.bitsPerPixel
         << (fields.bitsPerPixel == 1 ? " bit" : " bits") << " per pixel, "
         << CompressionText(fields) << ", " << ColorKindName(fields.colorKind);
    return line.str();
}

}  // namespace tool
