// Runs the built ilbm command, or another program, and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string stdoutFile;                   // when set, stdout goes there instead of out
    std::string stdinFile;                    // when set, stdin comes from there
    std::vector<std::string> unsetVariables;  // removed from the environment
    std::vector<std::string> setVariables;    // "NAME=value"
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});
// The ilbm executable of this build.
ProgramRun RunIlbm(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The path of an installed program, or empty when it is missing.
std::string FindProgram(const std::string& name);
bool HaveNetpbm();
#define SKIP_WITHOUT_NETPBM() \
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (ilbmtoppm, ppmtoilbm) is not installed"

// The names in a folder, without . and ..
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace test
