// Every intact page found anywhere in a damaged file, checked by loading it through the
// module, into a new multi-page file. The damaged file is only read.
#pragma once

#include <string>

namespace tool {

// Writes the pages of damaged that still load into out, saying on stderr what it kept
// and dropped and printing the page count. Throws Failure when none is found or out
// does not read back; out is then not written.
void Salvage(const std::string& damaged, const std::string& out);

}  // namespace tool
