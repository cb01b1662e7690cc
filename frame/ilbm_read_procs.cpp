// The first module's reading: ILBM pages exactly as the ILBM read side gives them.
#include "frame/protocol/format_procs.h"
#include "ilbm/structure/ilbm_records.h"

const ReadFormatProcs READ_FORMAT_PROCS{IlbmReadProc, ReadRow, IsIlbmForm};
