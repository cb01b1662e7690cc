// libpng's error and warning hooks for the PNG reader and writer: an error keeps
// its text for the message the user sees and unwinds to the caller's setjmp.
#pragma once

#include <png.h>

#include <string>

namespace tool {

struct PngErrorText {
    std::string message;
};

inline void OnPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<PngErrorText*>(png_get_error_ptr(png));
    if (text != nullptr) text->message = message;
    png_longjmp(png, 1);
}

inline void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace tool
