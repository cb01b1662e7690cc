#include "host/kernel.h"
