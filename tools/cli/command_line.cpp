#include "tools/cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/common/tool_errors.h"

namespace tool {

namespace {

const OptionRule* FindRule(const std::vector<OptionRule>& rules, const std::string& name) {
    for (const OptionRule& rule : rules) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& words,
                         const std::vector<OptionRule>& rules) {
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !LooksLikeOption(word)) {
            positional_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRule* rule = FindRule(rules, word);
        if (rule == nullptr) throw UsageError("unknown option " + word);
        if (options_.count(word) != 0) throw UsageError("option " + word + " given twice");
        std::string value;
        if (rule->takesValue) {
            if (i + 1 >= words.size()) throw UsageError("option " + word + " needs a value");
            value = words[++i];
        }
        options_[word] = value;
    }
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
    auto found = options_.find(option);
    if (found == options_.end()) return std::nullopt;
    return found->second;
}

void CommandLine::ExpectPositional(size_t count, const char* what) const {
    if (positional_.size() < count) throw UsageError(std::string("missing ") + what);
    if (positional_.size() > count) throw UsageError("unexpected argument " + positional_[count]);
}

long ParseNumber(const std::string& text, const char* what, long minimum, long maximum) {
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    errno = 0;
    const long value = digitsOnly ? std::strtol(text.c_str(), nullptr, 10) : 0;
    if (!digitsOnly || errno != 0 || value < minimum || value > maximum) {
        throw UsageError(std::string(what) + " must be a whole number from " +
                         std::to_string(minimum) + " to " + std::to_string(maximum) + ", not '" +
                         text + "'");
    }
    return value;
}

FileKind KindOption(const CommandLine& line, const char* option) {
    const auto word = line.Value(option);
    if (!word) return FileKind::Unknown;
    const FileKind kind = KindByWord(*word);
    if (kind == FileKind::Unknown) {
        throw UsageError(std::string(option) + " must be ilbm, png, ppm, pgm or pam, not '" + *word +
                         "'");
    }
    return kind;
}

bool AsksForHelp(const std::vector<std::string>& words) {
    return std::find_if(words.begin(), words.end(), [](const std::string& word) {
               return word == "--help" || word == "-h";
           }) != words.end();
}

}  // namespace tool
