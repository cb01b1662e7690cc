// What `ilbm --help` and `ilbm COMMAND --help` print.
#pragma once

#include <string>

namespace tool {

std::string MainHelp();
// The help of one command, or an empty text for an unknown command.
std::string CommandHelp(const std::string& command);

}  // namespace tool
