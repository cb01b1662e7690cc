// The second module's reading: every IFF picture as the Amiga displays it.
#include "frame/protocol/format_procs.h"

const ReadFormatProcs READ_FORMAT_PROCS{PicturesReadProc, PicturesReadRow};
