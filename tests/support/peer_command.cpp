/*
 * Looks up programs and runs commands through the platform's shell, collecting what they print.
 * Each platform branch supplies its own lookup, quoting, pipe functions and error redirection;
 * CommandOutput is written once on top of them.
 */
#include "tests/support/peer_command.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace test {

#if defined(_WIN32)

bool HavePeerProgram(const std::string& name) {
    char found[MAX_PATH];
    // The answer is a length, 0 when nothing is found.
    return SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr) != 0;
}

// cmd.exe takes a double-quoted argument as it is; paths hold no double quotes.
std::string ShellArgument(const std::string& path) { return "\"" + path + "\""; }

namespace {
const char* const DISCARD_ERRORS = " 2>NUL";
// A binary pipe: a text-mode one would turn the output's line ends.
FILE* OpenPipe(const std::string& command) { return _popen(command.c_str(), "rb"); }
int ClosePipe(FILE* pipe) { return _pclose(pipe); }
}  // namespace

#else

bool HavePeerProgram(const std::string& name) {
    return std::system(("command -v " + ShellArgument(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellArgument(const std::string& path) {
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {
const char* const DISCARD_ERRORS = " 2>/dev/null";
FILE* OpenPipe(const std::string& command) { return popen(command.c_str(), "r"); }
int ClosePipe(FILE* pipe) { return pclose(pipe); }
}  // namespace

#endif

std::optional<std::vector<uint8_t>> CommandOutput(const std::string& command) {
    FILE* pipe = OpenPipe(command + DISCARD_ERRORS);
    if (pipe == nullptr) return std::nullopt;
    std::vector<uint8_t> output;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.insert(output.end(), buffer, buffer + got);
    // The exit status is known only on closing, so output already read is dropped when the command
    // fails.
    if (ClosePipe(pipe) != 0) return std::nullopt;
    return output;
}

}  // namespace test
