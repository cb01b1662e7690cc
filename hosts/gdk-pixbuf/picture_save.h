// A pixbuf saved as an ILBM file through fltSave: 24 planes (true colour), the
// module's ByteRun1 rows; alpha is dropped, as `ilbm convert` drops it. The module
// writes a file by name, so the page goes to a private temporary file first and then,
// byte for byte, to the caller.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "hosts/gdk-pixbuf/filter_module.h"
#include "hosts/gdk-pixbuf/page_pixels.h"

namespace pixbuf_host {

// Saves picture and hands the file's bytes to write; answers whether it succeeded,
// else fills failure.
bool SavePicture(const FilterEntries& module, GdkPixbuf* picture, GdkPixbufSaveFunc write,
                 gpointer writeData, LoadFailure& failure);

}  // namespace pixbuf_host
