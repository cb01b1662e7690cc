#include "tools/batch_convert.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/convert/progress.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/output_file.h"

namespace tool {

namespace {

constexpr long MOST_JOBS = 1024;
// Temporaries a conversion holds at once: its output, a corrected copy, a spool.
constexpr size_t TEMPORARIES_PER_JOB = 3;
// Outputs waiting to be put in place at once, each holding a descriptor.
constexpr size_t LARGEST_ROUND = 256;
// Descriptors a conversion holds at most (input, its lock, the module's handle, the
// output, its hold, a spool, the libraries it opens), and those the process keeps.
constexpr size_t DESCRIPTORS_PER_JOB = 16;
constexpr size_t DESCRIPTORS_KEPT = 32;

struct BatchItem {
    std::string in;
    std::string out;
    FileKind kind = FileKind::Unknown;
    std::string problem;  // why it is not converted, found before the conversions start
};

const char* ExtensionOf(FileKind kind) {
    switch (kind) {
        case FileKind::Ilbm: return ".iff";
        case FileKind::Png: return ".png";
        case FileKind::Ppm: return ".ppm";
        case FileKind::Pgm: return ".pgm";
        case FileKind::Pam: return ".pam";
        case FileKind::Unknown: break;
    }
    return "";
}

// The input's name without its folder and last extension.
std::string Stem(const std::string& path) {
    const std::string name = SplitPath(path).name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Without --to: ILBM becomes PNG, anything else ILBM.
FileKind KindFor(const std::string& in, FileKind named) {
    if (named != FileKind::Unknown) return named;
    const FileKind kind = KindOfInput(in);
    if (kind == FileKind::Unknown) return FileKind::Unknown;
    return kind == FileKind::Ilbm ? FileKind::Png : FileKind::Ilbm;
}

std::vector<BatchItem> PlanBatch(const std::vector<std::string>& inputs, const std::string& folder,
                                 FileKind named) {
    std::vector<BatchItem> items;
    std::set<std::string> outputs;
    for (const std::string& in : inputs) {
        BatchItem item{in, "", KindFor(in, named), ""};
        item.out = folder + "/" + Stem(in) + ExtensionOf(item.kind);
        if (item.kind == FileKind::Unknown) {
            item.problem = in + ": cannot tell its kind by its extension or its first bytes; give --to KIND";
        } else if (!outputs.insert(item.out).second) {
            item.problem = in + ": " + item.out + " is the output of an input before it";
        }
        items.push_back(std::move(item));
    }
    return items;
}

size_t JobCount(const CommandLine& line) {
    if (const auto text = line.Value("-j")) return static_cast<size_t>(ParseNumber(*text, "-j", 1, MOST_JOBS));
    return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

// The descriptors the process may open: the soft limit, raised to the hard one (a batch
// holds many at once).
size_t DescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : size_t(limit.rlim_cur);
}

// Jobs and waiting outputs that fit the descriptors: fewer jobs first, one at least.
std::pair<size_t, size_t> FitToDescriptors(size_t jobs) {
    const size_t limit = DescriptorLimit();
    const size_t spare = limit > DESCRIPTORS_KEPT ? limit - DESCRIPTORS_KEPT : 1;
    jobs = std::clamp<size_t>(std::min(jobs, spare / (2 * DESCRIPTORS_PER_JOB)), 1, jobs);
    const size_t left = spare > jobs * DESCRIPTORS_PER_JOB ? spare - jobs * DESCRIPTORS_PER_JOB : 1;
    return {jobs, std::clamp<size_t>(left, 1, LARGEST_ROUND)};
}

class Reporter {
public:
    void Fail(const std::string& message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::cerr << "ilbm: " << message << "\n";
        failed_ = true;
    }
    bool Failed() const { return failed_; }

private:
    std::mutex mutex_;
    bool failed_ = false;
};

void ConvertItem(const BatchItem& item, const ConvertOne& convert, Reporter& reporter) {
    if (!item.problem.empty()) return reporter.Fail(item.problem);
    try {
        convert(item.in, item.out, item.kind);
    } catch (const Failure& failure) {
        reporter.Fail(failure.what());  // which names the file
    } catch (const std::exception& error) {
        // A usage error here concerns this input alone (its kind, its options).
        reporter.Fail(item.in + ": " + error.what());
    }
}

void RunPool(const std::vector<BatchItem>& items, size_t jobs, const ConvertOne& convert,
             Reporter& reporter) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < items.size(); i = next++) ConvertItem(items[i], convert, reporter);
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < std::min(jobs, items.size()); ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
}

void RejectBatchOptions(const CommandLine& line) {
    for (const char* option : {"--multi-page", "--insert", "--replace", "--from"}) {
        if (line.Has(option)) throw UsageError(std::string(option) + " does not go with -o FOLDER");
    }
    for (const std::string& in : line.Positional()) {
        if (in == STANDARD_STREAM) throw UsageError("standard input does not go with -o FOLDER");
    }
    if (line.Positional().empty()) throw UsageError("missing IN");
}

}  // namespace

int RunBatchConvert(const CommandLine& line, const ConvertOne& convert) {
    RejectBatchOptions(line);
    const std::string folder = *line.Value("-o");
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Failure(folder + ": no such folder");
    }
    const FileKind named = line.Has("--to") ? KindByWord(*line.Value("--to")) : FileKind::Unknown;
    if (line.Has("--to") && named == FileKind::Unknown) {
        throw UsageError("--to must be ilbm, png, ppm, pgm or pam, not '" + *line.Value("--to") + "'");
    }
    const std::vector<BatchItem> items = PlanBatch(line.Positional(), folder, named);
    const auto [jobs, round] = FitToDescriptors(std::min(JobCount(line), items.size()));
    ReserveTemporaries(round + TEMPORARIES_PER_JOB * jobs + 8);
    if (jobs > 1) TurnProgressOff();
    Reporter reporter;
    BatchCommit batch(round);
    RunPool(items, jobs, convert, reporter);
    for (const std::string& failure : batch.Finish()) reporter.Fail(failure);
    return reporter.Failed() ? EXIT_FAILED : EXIT_OK;
}

}  // namespace tool
