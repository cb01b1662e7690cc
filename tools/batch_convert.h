// `ilbm convert IN... -o FOLDER [--to KIND] [-j N]`: every input converted into the
// folder, under its own name with the extension of the kind it becomes, on a pool of
// threads; a failure is reported and the rest go on; the outputs are made durable
// together at the end (BatchCommit).
#pragma once

#include <functional>
#include <string>

#include "tools/cli/command_line.h"
#include "tools/images/file_kind.h"

namespace tool {

// One conversion, as `ilbm convert IN OUT` makes it; throws Failure or UsageError.
using ConvertOne = std::function<void(const std::string& in, const std::string& out, FileKind outKind)>;

// Answers the exit status: EXIT_FAILED when any input failed. Throws UsageError for a
// command line that does not make a batch.
int RunBatchConvert(const CommandLine& line, const ConvertOne& convert);

}  // namespace tool
