// Calls on different files from eight threads at once give what the same calls
// give one after another: the module keeps nothing between calls and shares
// nothing between them. Under ThreadSanitizer (the tsan preset) this also
// shows that no two calls touch the same memory unguarded.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "frame/filter_api.h"
#include "tests/robustness/robustness_host.h"
#include "tests/support/multipage_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 3;

const char* const SAMPLES[] = {
    "planes1-320x256-byterun1.iff", "ham6-256x256-byterun1.iff",  "ham8-131x131-byterun1.iff",
    "rgb24-10x10-byterun1.iff",     "planes8-380x200-hires-byterun1.iff",
    "ehb-320x400-lace-byterun1.iff", "planes3-320x200-stored.iff", "planes5-320x256-crng-byterun1.iff",
};
// Worker w takes samples w, w + 1 and w + 2, wrapping at the end of the list: worker 7 takes 7, 0
// and 1. Neighbours thus load the same samples at the same time, each from its own copy.
constexpr int SAMPLES_PER_WORKER = 3;

// Everything one worker's calls answered and left behind.
struct Results {
    std::vector<test::PageDigest> loads;
    std::vector<int32_t> answers;
    std::vector<test::Bytes> files;
    // Compares the vectors element by element, so the calls must record their results in the same
    // order on each run.
    bool operator==(const Results&) const = default;
};

void LoadSamples(int worker, const std::string& folder, Results& results) {
    for (int k = 0; k < SAMPLES_PER_WORKER; ++k) {
        const char* sample = SAMPLES[(worker + k) % std::size(SAMPLES)];
        const std::string copy = folder + "/" + sample;
        // A copy in the worker's folder keeps two threads from opening the same file.
        std::filesystem::copy_file(test::SamplePath(sample), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        results.loads.push_back(test::DescribedLoadDigest(copy, 1));
    }
}

// Gives each worker and page another picture, so data that strayed between threads would show.
// Worker 7, page 5 gives 16 + 56 + 25 = 97, 12 + 7 + 5 = 24, 1 + 12 % 8 = 5 and 705. The third
// value stays within 1 to 8.
test::PagePicture WorkerImage(int worker, int page) {
    return {16 + 8 * worker + 5 * page, 12 + worker + page, 1 + (worker + page) % 8,
            uint32_t(100 * worker + page)};
}

void SaveSingleImage(int worker, const std::string& folder, Results& results) {
    const std::string path = folder + "/single.iff";
    results.answers.push_back(test::SaveImage(path, WorkerImage(worker, 0), FORMAT_ILBM));
    results.files.push_back(test::ReadWholeFile(path));
    results.loads.push_back(test::DescribedLoadDigest(path, 1));
}

// Three pages appended, one inserted, one replaced and one deleted.
void EditMultiPageFile(int worker, const std::string& folder, Results& results) {
    const std::string path = folder + "/pages.iff";
    // Saving to an existing CAT without flags adds a page, so a file left from before would change
    // the page numbers below.
    std::filesystem::remove(path);
    for (int page = 1; page <= 3; ++page) {
        results.answers.push_back(test::SaveImage(path, WorkerImage(worker, page), FORMAT_ILBM_CAT));
    }
    // Named by their WorkerImage numbers, the pages go from 1, 2, 3 to 1, 4, 2, 3.
    results.answers.push_back(
        test::SaveImage(path, WorkerImage(worker, 4), FORMAT_ILBM_CAT, SAVE_PAGE_INSERT, 2));
    // Replacing the first page gives 5, 4, 2, 3.
    results.answers.push_back(
        test::SaveImage(path, WorkerImage(worker, 5), FORMAT_ILBM_CAT, SAVE_PAGE_REPLACE, 1));
    // Deleting the third page leaves 5, 4, 3.
    DeleteRequest request{path.c_str(), 3};
    results.answers.push_back(fltDeletePage(&request));
    results.files.push_back(test::ReadWholeFile(path));
    for (uint32_t page = 1; page <= 4; ++page) results.loads.push_back(test::DescribedLoadDigest(path, page));
}

Results Work(int worker, const std::string& folder) {
    // The folder must exist before the samples are copied into it.
    std::filesystem::create_directories(folder);
    Results results;
    LoadSamples(worker, folder, results);
    SaveSingleImage(worker, folder, results);
    EditMultiPageFile(worker, folder, results);
    return results;
}

// Run and worker together make the name, as in alone-3 or round0-3, so no two runs share a folder.
std::string WorkerFolder(const test::TempDir& dir, const std::string& run, int worker) {
    return dir.File(run + "-" + std::to_string(worker));
}

TEST(Concurrency, EightThreadsGiveWhatOneThreadGives) {
    SKIP_WITHOUT_SAMPLES();
    test::TempDir dir;
    // The reference: the same work, done by one worker after another on this thread.
    std::vector<Results> alone;
    for (int worker = 0; worker < THREADS; ++worker) {
        alone.push_back(Work(worker, WorkerFolder(dir, "alone", worker)));
    }
    for (const Results& results : alone) {
        // Runs that failed in the same way would also compare equal, so the answers of the saves
        // and deletions are checked by themselves.
        for (int32_t answer : results.answers) ASSERT_EQ(answer, 1);
        for (const test::PageDigest& load : results.loads) ASSERT_EQ(load.answer, 1);
    }
    for (int round = 0; round < ROUNDS; ++round) {
        // Sized before the threads start, so each one assigns to its own element and the vector
        // never moves under them; no lock is needed.
        std::vector<Results> together(THREADS);
        // A latch cannot be reset, so each round makes a new one.
        std::latch start(THREADS);
        std::vector<std::thread> threads;
        for (int worker = 0; worker < THREADS; ++worker) {
            // The worker number is captured by value because the loop goes on changing it. The
            // references stay valid because the threads are joined within the round.
            threads.emplace_back([&, worker] {
                // Holds each thread until all eight have arrived, so that their calls overlap.
                start.arrive_and_wait();
                together[size_t(worker)] =
                    Work(worker, WorkerFolder(dir, "round" + std::to_string(round), worker));
            });
        }
        // The results may be read once their threads have ended.
        for (std::thread& thread : threads) thread.join();
        for (int worker = 0; worker < THREADS; ++worker) {
            EXPECT_TRUE(together[size_t(worker)] == alone[size_t(worker)])
                << "worker " << worker << " in round " << round;
        }
    }
}

}  // namespace
