// A progress line on stderr for large images, only when stderr is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// No progress lines from here on (for conversions on several threads at once).
void TurnProgressOff();

class Progress {
public:
    Progress(const std::string& label, uint32_t width, uint32_t height);
    ~Progress();  // ends the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void RowsDone(uint32_t rows);

private:
    std::string label_;
    uint32_t height_;
    bool shown_;
    int lastPercent_ = -1;
};

}  // namespace tool
