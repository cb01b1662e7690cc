// The two ways a command fails: a usage error (exit 2) and a failed operation (exit 1).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Wrong command line: unknown command or option, missing or extra arguments, bad number.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operation itself failed; the message says why, in words.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one step per file; a failure of one file is reported on stderr and the rest still
// run. Answers EXIT_FAILED when any step failed or answered false.
int ForEachFile(const std::vector<std::string>& paths,
                const std::function<bool(const std::string& path, bool first)>& step);

}  // namespace tool
