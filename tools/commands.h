// The commands of `ilbm`; each takes the words after its name and answers the exit status.
#pragma once

#include <string>
#include <vector>

namespace tool {

using Words = std::vector<std::string>;

int RunInfo(const Words& words);
int RunPages(const Words& words);
int RunConvert(const Words& words);
int RunDelete(const Words& words);
int RunSalvage(const Words& words);
int RunJoin(const Words& words);
int RunSplit(const Words& words);
int RunMove(const Words& words);

}  // namespace tool
