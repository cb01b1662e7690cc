#include "tests/tools/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace test {

namespace {

std::string Slurp(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

[[noreturn]] void BecomeProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const RunOptions& options, const std::string& outPath,
                                const std::string& errPath) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!options.stdinFile.empty()) {
        const int in = open(options.stdinFile.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(127);
    }
    for (const std::string& name : options.unsetVariables) unsetenv(name.c_str());
    for (const std::string& assignment : options.setVariables) {
        const size_t equals = assignment.find('=');
        setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    TempDir capture;
    const std::string outPath =
        options.stdoutFile.empty() ? capture.File("out") : options.stdoutFile;
    const std::string errPath = capture.File("err");
    const pid_t child = fork();
    if (child == 0) BecomeProgram(program, arguments, options, outPath, errPath);
    ProgramRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (options.stdoutFile.empty()) run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

ProgramRun RunIlbm(const std::vector<std::string>& arguments, const RunOptions& options) {
    ProgramRun run = RunProgram(ILBM_TOOL_PATH, arguments, options);
    // A sanitizer's report can come with an exit status the test expects anyway.
    const bool sanitizerReport = run.err.find("Sanitizer") != std::string::npos ||
                                 run.err.find("runtime error:") != std::string::npos;
    EXPECT_FALSE(sanitizerReport) << run.err;
    return run;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

bool HaveNetpbm() { return !FindProgram("ilbmtoppm").empty() && !FindProgram("ppmtoilbm").empty(); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace test
