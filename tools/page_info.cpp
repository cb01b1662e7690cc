/*
 * Asks the filter module to describe one page of a file and puts the answer into text or JSON.
 * ReadPageInfo opens the file, passes its handle to the module and returns the result code
 * together with the fields, without judging them. RequireDescribed must then accept that result
 * before the fields are used, since they mean nothing after a failure. The remaining functions
 * only format: the small naming functions turn codes into words, and the text, JSON and summary
 * builders share them, so that one code reads the same in each kind of output.
 */
#include "tools/page_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "tools/result_text.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

// Closes a kernel handle on every path.
class KernelHandle {
public:
    // Takes over the handle. A negative value stands for a failed open and is not closed.
    explicit KernelHandle(int32_t handle) : handle_(handle) {}
    ~KernelHandle() {
        if (handle_ >= 0) KernelClose(handle_);
    }
    // A copy would close the same handle a second time.
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    int32_t Get() const { return handle_; }

private:
    int32_t handle_;
};

}  // namespace

PageInfo ReadPageInfo(const FilterModule& module, const std::string& path, uint32_t pageNumber) {
    // Cleared first, so that an open that fails without setting errno is reported as "unknown
    // reason" and not with the text of some earlier error.
    errno = 0;
    KernelHandle handle(KernelOpen(path.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_ONLY,
                                   KERNEL_PERMISSION_READ));
    if (handle.Get() < 0) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unknown reason";
        throw Failure(path + ": cannot open the file: " + reason);
    }
    PageInfo info;
    // Zeroed, so that request fields not set below reach the module as 0 and not as stack
    // leftovers.
    InfoRequest request{};
    request.handle = handle.Get();
    // The module's answer goes straight into info, which therefore has to exist before the call
    // and stay in place during it.
    request.fileInfo = &info.fields;
    request.pageNumber = pageNumber;
    // A refusal is kept as a code and not thrown, so that a caller can report it in its own way.
    // The handle closes when the function returns.
    info.result = module.Info()(&request);
    return info;
}

void RequireDescribed(const PageInfo& info, const std::string& path, uint32_t pageNumber) {
    if (info.result != RESULT_OK) throw Failure(path + ": " + ResultText(info.result));
    // Pages 0 and 1 both ask for the first page, whose description carries number 1, so 0 is
    // compared as 1.
    const uint32_t asked = pageNumber == 0 ? 1 : pageNumber;
    // A description that succeeds but carries another number means that the page asked for does
    // not exist. Asking for page 9 of a 3-page file then gives "there is no page 9: the file has 3
    // pages".
    if (info.fields.pageNumber != asked) {
        const int32_t count = info.fields.pageCount;
        throw Failure(path + ": there is no page " + std::to_string(asked) + ": the file has " +
                      std::to_string(count) + (count == 1 ? " page" : " pages"));
    }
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

// The name may fill its array without a zero byte, so the length is bounded by the array's size. A
// name made of blanks alone becomes empty.
std::string CompressionText(const HostFileInfo& fields) {
    std::string name(fields.compressionName,
                     strnlen(fields.compressionName, sizeof fields.compressionName));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The raw codes are printed beside their names, so that a code without a name can still be told
// from another.
std::string PageInfoText(const std::string& path, const HostFileInfo& fields) {
    std::ostringstream text;
    text << "file:            " << path << "\n"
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
    return text.str();
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape is 6 characters and a zero byte, which fits in 8.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

std::string PageInfoJson(const std::string& path, const HostFileInfo& fields) {
    std::ostringstream json;
    json << "{\"file\": " << JsonString(path) << ", \"format\": " << fields.format
         << ", \"formatName\": " << JsonString(FormatName(fields.format))
         << ", \"width\": " << fields.width << ", \"height\": " << fields.height
         << ", \"bitsPerPixel\": " << fields.bitsPerPixel << ", \"imageSize\": " << fields.imageSize
         << ", \"compressionName\": " << JsonString(CompressionText(fields))
         << ", \"colorOrder\": " << fields.colorOrder
         << ", \"colorOrderName\": " << JsonString(ColorOrderName(fields.colorOrder))
         << ", \"colorKind\": " << fields.colorKind
         << ", \"colorKindName\": " << JsonString(ColorKindName(fields.colorKind))
         << ", \"pageNumber\": " << fields.pageNumber << ", \"pageCount\": " << fields.pageCount
         << "}\n";
    return json.str();
}

// Carries "result" and "error" in place of the page fields, so a reader can tell a failure by the
// "error" key.
std::string FailureJson(const std::string& path, int32_t result, const std::string& message) {
    return "{\"file\": " + JsonString(path) + ", \"result\": " + std::to_string(result) +
           ", \"error\": " + JsonString(message) + "}\n";
}

std::string PageSummary(const HostFileInfo& fields) {
    std::ostringstream line;
    line << fields.width << " x " << fields.height << ", " << fields.bitsPerPixel
         << (fields.bitsPerPixel == 1 ? " bit" : " bits") << " per pixel, "
         << CompressionText(fields) << ", " << ColorKindName(fields.colorKind);
    return line.str();
}

}  // namespace tool
