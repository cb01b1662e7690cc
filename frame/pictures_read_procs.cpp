// The second module's reading: every IFF picture as the Amiga displays it.
#include "frame/protocol/format_procs.h"
#include "ilbm/structure/ilbm_records.h"

const ReadFormatProcs READ_FORMAT_PROCS{PicturesReadProc, PicturesReadRow, IsPictureForm};
