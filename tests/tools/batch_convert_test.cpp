// `ilbm convert IN... -o FOLDER`: many inputs on a pool of threads, each output what a
// conversion of that input alone writes, failures reported one by one, and nothing but
// the outputs left in the folder, also when a signal stops the batch.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class BatchConvert : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_.File("in"));
        std::filesystem::create_directory(dir_.File("out"));
        std::mt19937 random(22);
        // ILBM pages of several depths, a PNG, and a file the module refuses.
        for (int i = 0; i < 12; ++i) {
            WriteIndexedPng(dir_.File("source.png"), RandomIndexed(40 + uint32_t(i), 9, 1 + i % 8, random));
            const std::string page = In("page" + std::to_string(i) + ".iff");
            ASSERT_TRUE(Convert(dir_.File("source.png"), page));
            inputs_.push_back(page);
        }
        WriteIndexedPng(In("picture.png"), RandomIndexed(33, 7, 3, random));
        inputs_.push_back(In("picture.png"));
        WriteWholeFile(In("broken.iff"), {'F', 'O', 'R', 'M', 0, 0});
        inputs_.push_back(In("broken.iff"));
    }

    std::string In(const std::string& name) const { return dir_.File("in/" + name); }
    std::string Out(const std::string& name) const { return dir_.File("out/" + name); }

    ProgramRun Batch(std::vector<std::string> options, const RunOptions& run = {}) const {
        std::vector<std::string> words = {"convert"};
        words.insert(words.end(), inputs_.begin(), inputs_.end());
        words.insert(words.end(), options.begin(), options.end());
        return RunIlbm(words, run);
    }

    TempDir dir_;
    std::vector<std::string> inputs_;
};

// Every output is byte for byte what `ilbm convert IN OUT` makes of its input; the
// refused input is named with the module's reason and the batch answers 1.
TEST_F(BatchConvert, EachOutputIsWhatItsOwnConversionWritesAndEachFailureIsNamed) {
    for (const char* jobs : {"1", "5"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::filesystem::remove_all(dir_.File("out"));
        std::filesystem::create_directory(dir_.File("out"));
        const ProgramRun batch = Batch({"-o", dir_.File("out"), "-j", jobs});
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_NE(batch.err.find("broken.iff: the file is only 6 bytes long"), std::string::npos) << batch.err;
        std::set<std::string> expected = {"picture.iff"};
        for (int i = 0; i < 12; ++i) expected.insert("page" + std::to_string(i) + ".png");
        EXPECT_EQ(Entries(dir_.File("out")), expected);
        ASSERT_TRUE(Convert(In("page5.iff"), dir_.File("alone.png")));
        EXPECT_EQ(ReadWholeFile(Out("page5.png")), ReadWholeFile(dir_.File("alone.png")));
        ASSERT_TRUE(Convert(In("picture.png"), dir_.File("alone.iff")));
        EXPECT_EQ(ReadWholeFile(Out("picture.iff")), ReadWholeFile(dir_.File("alone.iff")));
    }
}

// --to names the outputs' kind; an input of that kind already fails alone; --no-clobber
// keeps an existing output and says so; two inputs of one name do not share an output.
TEST_F(BatchConvert, KindsExistingOutputsAndSharedNamesFailOneByOne) {
    std::filesystem::create_directory(dir_.File("in/more"));
    inputs_.push_back(In("more/page3.iff"));
    std::filesystem::copy_file(In("page3.iff"), In("more/page3.iff"));
    WriteWholeFile(Out("page1.ppm"), {'k', 'e', 'p', 't'});
    const ProgramRun batch = Batch({"-o", dir_.File("out"), "--to", "ppm", "--no-clobber"});
    EXPECT_EQ(batch.exitCode, 1);
    for (const char* said : {"picture.png: one side must be ILBM", "page1.ppm: the file exists",
                             "more/page3.iff: " }) {
        EXPECT_NE(batch.err.find(said), std::string::npos) << said << "\n" << batch.err;
    }
    EXPECT_NE(batch.err.find("page3.ppm is the output of an input before it"), std::string::npos) << batch.err;
    EXPECT_EQ(ReadWholeFile(Out("page1.ppm")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_EQ(Entries(dir_.File("out")).size(), 12u);
}

TEST_F(BatchConvert, CommandLinesThatMakeNoBatchAreUsageErrors) {
    const std::vector<std::vector<std::string>> wrong = {
        {"convert", In("page1.iff"), dir_.File("x.png"), "-j", "2"},
        {"convert", In("page1.iff"), "-o", dir_.File("out"), "--multi-page"},
        {"convert", "-", "-o", dir_.File("out")},
        {"convert", In("page1.iff"), "-o", dir_.File("out"), "-j", "0"},
        {"convert", "-o", dir_.File("out")},
    };
    for (const auto& words : wrong) {
        EXPECT_EQ(RunIlbm(words).exitCode, 2) << words.back();
    }
    EXPECT_EQ(RunIlbm({"convert", In("page1.iff"), "-o", dir_.File("none")}).exitCode, 1);
}

// A signal at any file change of the batch leaves in the folder only outputs that are
// whole (what their own conversion writes), no temporary file.
TEST_F(BatchConvert, ASignalAnywhereLeavesOnlyWholeOutputs) {
    inputs_.pop_back();  // the refused file: every output below is expected
    ASSERT_EQ(Batch({"-o", dir_.File("out"), "-j", "3"}).exitCode, 0);
    std::map<std::string, std::vector<uint8_t>> whole;
    for (const std::string& name : Entries(dir_.File("out"))) whole[name] = ReadWholeFile(Out(name));
    for (const long call : {1L, 5L, 20L, 40L, 60L}) {
        std::filesystem::remove_all(dir_.File("out"));
        std::filesystem::create_directory(dir_.File("out"));
        RunOptions stopped;
        stopped.setVariables = {"LD_PRELOAD=" ILBM_WRITE_STOPPER, "ILBM_STOP_AT_CALL=" + std::to_string(call),
                                "ILBM_STOP_SIGNAL=" + std::to_string(SIGTERM),
                                "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        const ProgramRun run = Batch({"-o", dir_.File("out"), "-j", "3"}, stopped);
        for (const std::string& name : Entries(dir_.File("out"))) {
            ASSERT_EQ(whole.count(name), 1u) << "call " << call << " left " << name;
            EXPECT_EQ(ReadWholeFile(Out(name)), whole[name]) << "call " << call << ": " << name;
        }
        if (run.exitCode == 0) {
            EXPECT_EQ(Entries(dir_.File("out")).size(), whole.size());
        }
    }
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Under a low limit of open files the batch runs fewer jobs and puts its outputs in
// place in several rounds: all of them, and nothing else, end up in the folder.
TEST_F(BatchConvert, ALowLimitOfOpenFilesCommitsInRounds) {
    std::string command = "ulimit -n 64 && exec '" ILBM_TOOL_PATH "' convert";
    for (int copy = 0; copy < 40; ++copy) {
        const std::string name = In("copy" + std::to_string(copy) + ".iff");
        std::filesystem::copy_file(In("page1.iff"), name);
        command += " '" + name + "'";
    }
    command += " -o '" + dir_.File("out") + "' --to ppm";
    const ProgramRun run = RunProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::set<std::string> written = Entries(dir_.File("out"));
    EXPECT_EQ(written.size(), 40u);
    EXPECT_EQ(written.count("copy39.ppm"), 1u);
}

}  // namespace
}  // namespace test
