// Commands that run an independent peer program (netpbm's ilbmtoppm, ...) through the
// platform's shell: sh on POSIX, cmd.exe on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Whether the program is on the search path (on Windows, NAME.exe).
bool HavePeerProgram(const std::string& name);
// A path as one argument of a shell command.
std::string ShellArgument(const std::string& path);
// A command's standard output, byte for byte; its errors are discarded. Nothing when it
// cannot be run or does not succeed.
std::optional<std::vector<uint8_t>> CommandOutput(const std::string& command);

}  // namespace test
