#include <gtest/gtest.h>

#include "tests/tools/tool_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/temp_dir.h"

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

std::vector<std::vector<uint8_t>> CatMembers(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> members;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[at + 4]) << 24 | uint32_t(file[at + 5]) << 16 |
                              uint32_t(file[at + 6]) << 8 | file[at + 7];
        const size_t end = std::min(file.size(), at + 8 + size + (size & 1));
        members.emplace_back(file.begin() + long(at), file.begin() + long(end));
        at = end;
    }
    return members;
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

RunOptions StoppedAt(long call, int signal, const std::string& countFile) {
    RunOptions options;
    options.setVariables = {"LD_PRELOAD=" ILBM_WRITE_STOPPER,
                            "ILBM_STOP_AT_CALL=" + std::to_string(call),
                            "ILBM_STOP_SIGNAL=" + std::to_string(signal),
                            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    if (!countFile.empty()) options.setVariables.push_back("ILBM_STOP_COUNT_FILE=" + countFile);
    return options;
}

long CountFileChanges(const std::vector<std::string>& args, const std::string& countFile) {
    const ProgramRun run = RunIlbm(args, StoppedAt(0, 0, countFile));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> text = ReadWholeFile(countFile);
    std::remove(countFile.c_str());
    return std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
}

std::vector<long> SpreadPoints(long changes, int points) {
    std::vector<long> spread;
    for (int k = 0; k < points; ++k) spread.push_back(1 + k * (changes - 1) / std::max(points - 1, 1));
    for (long last = std::max(1L, changes - 2); last <= changes; ++last) spread.push_back(last);
    std::sort(spread.begin(), spread.end());
    spread.erase(std::unique(spread.begin(), spread.end()), spread.end());
    return spread;
}

}  // namespace test
