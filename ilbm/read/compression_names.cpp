// STUB: to be replaced by the real implementation.
#include "ilbm/read/header_reader.h"

const char CompressionNames[COMPRESSION_NAME_COUNT][COMPRESSION_NAME_BYTES] = {};
