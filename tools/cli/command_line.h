// The arguments of one command: positional words and the options it admits.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/images/file_kind.h"

namespace tool {

struct OptionRule {
    const char* name;  // with its dashes, e.g. "--page"
    bool takesValue;
};

class CommandLine {
public:
    // Throws UsageError for an option outside rules or one lacking its value.
    CommandLine(const std::vector<std::string>& words, const std::vector<OptionRule>& rules);

    const std::vector<std::string>& Positional() const { return positional_; }
    bool Has(const std::string& option) const { return options_.count(option) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
    // Throws UsageError unless exactly count positional words were given.
    void ExpectPositional(size_t count, const char* what) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

// A whole number from minimum to maximum; throws UsageError otherwise.
long ParseNumber(const std::string& text, const char* what, long minimum, long maximum);

// The kind an option (--from, --to) names; Unknown when it is not given. Throws
// UsageError for a word that names no kind.
FileKind KindOption(const CommandLine& line, const char* option);

bool AsksForHelp(const std::vector<std::string>& words);

}  // namespace tool
