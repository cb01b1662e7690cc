// ilbm: a command-line host of the ILBM filter module.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/cli/help_text.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/filter_module.h"
#include "tools/safe_files/interruption.h"

namespace {

using tool::Words;

struct Command {
    const char* name;
    int (*run)(const Words&);
};

constexpr Command COMMANDS[] = {
    {"info", tool::RunInfo},
    {"pages", tool::RunPages},
    {"convert", tool::RunConvert},
    {"delete", tool::RunDelete},
    {"join", tool::RunJoin},
    {"split", tool::RunSplit},
    {"move", tool::RunMove},
    {"salvage", tool::RunSalvage},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& command : COMMANDS) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// --exact may stand anywhere among a command's options: it chooses the module
// every command reads through.
Words TakeReadingChoice(const Words& words) {
    Words kept;
    bool optionsEnded = false;
    bool exact = false;
    for (const std::string& word : words) {
        if (!optionsEnded && word == "--exact") {
            if (exact) throw tool::UsageError("option --exact given twice");
            exact = true;
            continue;
        }
        optionsEnded = optionsEnded || word == "--";
        kept.push_back(word);
    }
    tool::ChooseReading(exact ? tool::Reading::Exact : tool::Reading::Pictures);
    return kept;
}

int Run(const Words& words) {
    if (words.empty()) {
        std::cerr << tool::MainHelp();
        return tool::EXIT_USAGE;
    }
    if (words[0] == "--version") {
        std::cout << "ilbm " << ILBM_VERSION << "\n";
        return tool::EXIT_OK;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << tool::MainHelp();
        return tool::EXIT_OK;
    }
    const Command* command = FindCommand(words[0]);
    if (command == nullptr) throw tool::UsageError("unknown command '" + words[0] + "'");
    const Words rest = TakeReadingChoice(Words(words.begin() + 1, words.end()));
    if (tool::AsksForHelp(rest)) {
        std::cout << tool::CommandHelp(command->name);
        return tool::EXIT_OK;
    }
    return command->run(rest);
}

std::string HelpHint(const Words& words) {
    if (!words.empty() && FindCommand(words[0]) != nullptr) {
        return "run 'ilbm " + words[0] + " --help' for its usage";
    }
    return "run 'ilbm --help' for the commands";
}

}  // namespace

int main(int argc, char** argv) {
    const Words words(argv + 1, argv + argc);
    tool::InstallSignalHandlers();
    // A failure that a signal caused ends as the signal asks, without a message.
    try {
        return Run(words);
    } catch (const tool::UsageError& error) {
        tool::ExitIfSignalled();
        std::cerr << "ilbm: " << error.what() << "\n"
                  << "ilbm: " << HelpHint(words) << "\n";
        return tool::EXIT_USAGE;
    } catch (const tool::Failure& error) {
        tool::ExitIfSignalled();
        std::cerr << "ilbm: " << error.what() << "\n";
        return tool::EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        tool::ExitIfSignalled();
        std::cerr << "ilbm: out of memory\n";
        return tool::EXIT_FAILED;
    } catch (const std::exception& error) {
        tool::ExitIfSignalled();
        std::cerr << "ilbm: " << error.what() << "\n";
        return tool::EXIT_FAILED;
    }
}
