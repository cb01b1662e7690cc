// The host's kernel library: the only door to files, palettes and bitmaps. Its calls and
// values are the C interface's (ilbm-filter/host/kernel.h); the records come checked.
#pragma once

#include "host/host_records.h"

#include <ilbm-filter/host/kernel.h>
