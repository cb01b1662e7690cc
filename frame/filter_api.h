// The module's entry points, as a host calls them: declared once, in the C interface.
#pragma once

#include "host/host_records.h"

#include <ilbm-filter/frame/filter_api.h>
