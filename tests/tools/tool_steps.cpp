#include <gtest/gtest.h>

#include "tests/tools/tool_steps.h"

#include <cstdlib>

namespace test {

testing::AssertionResult Convert(const std::string& in, const std::string& out,
                                 const std::vector<std::string>& options) {
    std::vector<std::string> args = {"convert", in, out};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun run = RunIlbm(args);
    if (run.exitCode == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ilbm convert " << in << " " << out << " exited with "
                                       << run.exitCode << ": " << run.err;
}

bool PeerToPpm(const std::string& ilbm, const std::string& ppm) {
    RunOptions options;
    options.stdoutFile = ppm;
    return RunProgram(FindProgram("ilbmtoppm"), {ilbm}, options).exitCode == 0;
}

long InfoField(const std::string& path, const std::string& field, int page,
               const std::vector<std::string>& options) {
    std::vector<std::string> words{"info", path, "--page", std::to_string(page), "--json"};
    words.insert(words.end(), options.begin(), options.end());
    const ProgramRun run = RunIlbm(words);
    const std::string key = "\"" + field + "\": ";
    const size_t at = run.out.find(key);
    if (run.exitCode != 0 || at == std::string::npos) return -1;
    return std::strtol(run.out.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace test
