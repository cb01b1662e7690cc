// Page edits that are interrupted: the ilbm command stopped by a signal at many of its
// file changes, locked out by another editor, refused by the file size limit. After the
// next command the file holds either all the old pages or all the new ones, byte for
// byte, and no stray file remains.
//
// The stops come from a library preloaded into ilbm (StoppedAt).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

constexpr int ALBUM_PAGES = 3;
constexpr uint32_t PAGE_WIDTH = 40;
constexpr uint32_t PAGE_HEIGHT = 30;

struct EditCase {
    const char* name;
    Args args;  // with ALBUM and NEW for the album and the new page's picture
    // The sources of the pages after the edit, by index (ALBUM_PAGES is the new picture).
    std::vector<int> pagesAfter;
};

const EditCase EDITS[] = {
    {"append", {"convert", "NEW", "ALBUM", "--multi-page"}, {0, 1, 2, 3}},
    {"insert", {"convert", "NEW", "ALBUM", "--insert", "1"}, {3, 0, 1, 2}},
    {"replace", {"convert", "NEW", "ALBUM", "--replace", "2"}, {0, 3, 2}},
    {"delete", {"delete", "ALBUM", "2"}, {0, 2}},
};

struct SignalCase {
    int number;
    int points;  // stops spread over the edit's file changes
};

const SignalCase SIGNALS[] = {{SIGKILL, 14}, {SIGINT, 7}, {SIGTERM, 7}, {SIGHUP, 7}};

class InterruptedEdit : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(11);
        for (int i = 0; i <= ALBUM_PAGES; ++i) {
            const SamplePicture picture = RandomSamples(PAGE_WIDTH, PAGE_HEIGHT, 3, 8, random);
            WriteSamplePng(Source(i), picture);
            pictures_.push_back(ToRgb(picture));
        }
        for (int i = 0; i < ALBUM_PAGES; ++i) {
            ASSERT_TRUE(Convert(Source(i), Album(), {"--multi-page"}));
        }
        oldAlbum_ = ReadWholeFile(Album());
        expectedEntries_ = Entries();
    }

    std::string Source(int index) const { return dir_.File("page" + std::to_string(index) + ".png"); }
    std::string Album() const { return dir_.File("album.iff"); }

    Args Arguments(const EditCase& edit) const {
        Args args = edit.args;
        for (std::string& word : args) {
            if (word == "ALBUM") word = Album();
            if (word == "NEW") word = Source(ALBUM_PAGES);
        }
        return args;
    }

    // Leftovers are taken for such once unchanged for a minute: these were, long ago.
    static void AgeEntries(const std::string& folder) {
        const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        for (const std::string& name : FolderEntries(folder)) {
            const std::string path = folder + "/" + name;
            struct stat info {};
            if (lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) AgeEntries(path);
            utimensat(AT_FDCWD, path.c_str(), longAgo, AT_SYMLINK_NOFOLLOW);
        }
    }

    std::set<std::string> Entries() const {
        const std::vector<std::string> names = FolderEntries(dir_.path());
        return {names.begin(), names.end()};
    }

    // Every page of the album decodes to the picture of its source, in order.
    testing::AssertionResult HoldsPages(const std::vector<int>& sources) const {
        const long count = InfoField(Album(), "pageCount");
        if (count != static_cast<long>(sources.size())) {
            return testing::AssertionFailure() << count << " pages, not " << sources.size();
        }
        for (size_t page = 0; page < sources.size(); ++page) {
            const std::string png = dir_.File("check.png");
            const ProgramRun run =
                RunIlbm({"convert", Album(), png, "--page", std::to_string(page + 1)});
            if (run.exitCode != 0) return testing::AssertionFailure() << run.err;
            testing::AssertionResult same =
                SamePixels(pictures_[static_cast<size_t>(sources[page])], ReadPng(png));
            std::remove(png.c_str());
            if (!same) return same << " (page " << page + 1 << ")";
        }
        return testing::AssertionSuccess();
    }

    // The file changes (with reads: every file call) of an uninterrupted edit, which
    // leaves the new album in newAlbum.
    long CountChanges(const EditCase& edit, Bytes& newAlbum, bool withReads = false) {
        const std::string countFile = dir_.File("count");
        RunOptions options = Stopped(0, 0, countFile);
        if (withReads) options.setVariables.push_back("ILBM_COUNT_READS=1");
        const ProgramRun run = RunIlbm(Arguments(edit), options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const Bytes text = ReadWholeFile(countFile);
        std::remove(countFile.c_str());
        newAlbum = ReadWholeFile(Album());
        return std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
    }

    std::string Journal() const { return dir_.File(".album.iff.ilbm-journal"); }

    // Kills the edit halfway through its file changes, with its journal complete; answers
    // the half-made album.
    Bytes KillHalfway(const EditCase& edit) {
        Bytes newAlbum;
        const long changes = CountChanges(edit, newAlbum);
        WriteWholeFile(Album(), oldAlbum_);
        EXPECT_EQ(RunIlbm(Arguments(edit), Stopped(changes / 2, SIGKILL)).exitCode, -1);
        EXPECT_TRUE(FileExists(Journal()));
        return ReadWholeFile(Album());
    }

    // Reading and editing commands refuse the journal, name the way out, and leave the
    // album and the journal as they are.
    void ExpectJournalRefused(const std::string& why) const {
        const Bytes album = ReadWholeFile(Album());
        const Bytes journal = ReadWholeFile(Journal());
        for (const Args& command : {Args{"pages", Album()}, Args{"delete", Album(), "1"}}) {
            const ProgramRun run = RunIlbm(command);
            EXPECT_EQ(run.exitCode, 1) << command[0];
            EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("ilbm salvage"), std::string::npos) << run.err;
        }
        EXPECT_EQ(ReadWholeFile(Album()), album);
        EXPECT_EQ(ReadWholeFile(Journal()), journal);
    }

    static RunOptions Stopped(long call, int signal, const std::string& countFile = {}) {
        return StoppedAt(call, signal, countFile);
    }

    TempDir dir_;
    std::vector<RgbPicture> pictures_;
    Bytes oldAlbum_;
    std::set<std::string> expectedEntries_;
};

TEST_F(InterruptedEdit, EverySignalAtAnyFileChangeLeavesAllOldOrAllNewPages) {
    ASSERT_TRUE(HoldsPages({0, 1, 2}));
    for (const EditCase& edit : EDITS) {
        SCOPED_TRACE(edit.name);
        Bytes newAlbum;
        const long changes = CountChanges(edit, newAlbum);
        ASSERT_GT(changes, 4);
        ASSERT_TRUE(HoldsPages(edit.pagesAfter));
        for (const SignalCase& signal : SIGNALS) {
            for (const long point : SpreadPoints(changes, signal.points)) {
                SCOPED_TRACE("signal " + std::to_string(signal.number) + " at file change " +
                             std::to_string(point) + " of " + std::to_string(changes));
                WriteWholeFile(Album(), oldAlbum_);
                const ProgramRun run = RunIlbm(Arguments(edit), Stopped(point, signal.number));
                const ProgramRun pages = RunIlbm({"pages", Album()});
                EXPECT_EQ(pages.exitCode, 0) << pages.err;
                const Bytes after = ReadWholeFile(Album());
                if (signal.number == SIGKILL) {
                    EXPECT_EQ(run.exitCode, -1);
                    EXPECT_TRUE(after == oldAlbum_ || after == newAlbum);
                } else {
                    // Past the commit point the edit stands and the command answers 0.
                    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 128 + signal.number) << run.err;
                    EXPECT_TRUE(run.exitCode == 0 ? after == newAlbum : after == oldAlbum_);
                    if (run.exitCode != 0) {
                        EXPECT_EQ(run.err, "");
                    }
                }
                EXPECT_EQ(Entries(), expectedEntries_);
            }
        }
        WriteWholeFile(Album(), oldAlbum_);
    }
}

// The journal keeps what the module's edit changes: from the page the module numbers,
// here a PBM page that only the picture module counts.
TEST_F(InterruptedEdit, AnInterruptedEditOfAPageAfterOnlyPbmPagesLeavesAllOldOrAllNew) {
    const std::vector<Bytes> members = CatMembers(oldAlbum_);
    ASSERT_EQ(members.size(), size_t(ALBUM_PAGES));
    const Bytes pbm = Container("FORM", "PBM ", {BmhdChunk(Shape(4, 1, 8)),
                                                 CmapChunk({0x000000, 0xFFFFFF}),
                                                 Chunk("BODY", Bytes{1, 0, 1, 1})});
    oldAlbum_ = Cat({members[0], pbm, members[1], members[2]});
    const EditCase edits[] = {
        {"delete the PBM", {"delete", "ALBUM", "2"}, {}},
        {"insert after the PBM", {"convert", "NEW", "ALBUM", "--insert", "3"}, {}},
    };
    for (const EditCase& edit : edits) {
        SCOPED_TRACE(edit.name);
        WriteWholeFile(Album(), oldAlbum_);
        Bytes newAlbum;
        const long changes = CountChanges(edit, newAlbum);
        for (const long point : SpreadPoints(changes, 7)) {
            SCOPED_TRACE("SIGINT at file change " + std::to_string(point));
            WriteWholeFile(Album(), oldAlbum_);
            const ProgramRun run = RunIlbm(Arguments(edit), Stopped(point, SIGINT));
            EXPECT_EQ(ReadWholeFile(Album()), run.exitCode == 0 ? newAlbum : oldAlbum_);
            EXPECT_EQ(Entries(), expectedEntries_);
        }
    }
}

TEST_F(InterruptedEdit, ADiskThatFillsAtAnyPointLeavesOldOrNewPagesAndSaysSo) {
    for (const EditCase& edit : EDITS) {
        SCOPED_TRACE(edit.name);
        Bytes newAlbum;
        const long changes = CountChanges(edit, newAlbum);
        for (const long point : SpreadPoints(changes, 10)) {
            SCOPED_TRACE("disk full from file change " + std::to_string(point) + " of " +
                         std::to_string(changes));
            WriteWholeFile(Album(), oldAlbum_);
            RunOptions full = Stopped(0, 0);
            full.setVariables.push_back("ILBM_DISK_FULL_AT_CALL=" + std::to_string(point));
            const ProgramRun run = RunIlbm(Arguments(edit), full);
            if (run.exitCode == 0) {
                EXPECT_EQ(ReadWholeFile(Album()), newAlbum);
            } else {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_NE(run.err.find("no space left on device"), std::string::npos) << run.err;
                EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
            }
            EXPECT_EQ(RunIlbm({"pages", Album()}).exitCode, 0);
            EXPECT_EQ(Entries(), expectedEntries_);
        }
        WriteWholeFile(Album(), oldAlbum_);
    }
}

TEST_F(InterruptedEdit, TheExitStatusAndTheAlbumAgreeWhicheverFileCallIsSignalledOrFails) {
    struct Injection {
        const char* name;
        const char* variable;
        int exitCode;  // when the edit does not stand
    };
    const Injection injections[] = {{"SIGINT", "ILBM_STOP_AT_CALL", 128 + SIGINT},
                                    {"EIO", "ILBM_FAIL_AT_CALL", 1}};
    for (const EditCase& edit : EDITS) {
        SCOPED_TRACE(edit.name);
        Bytes newAlbum;
        const long calls = CountChanges(edit, newAlbum, true);
        for (const Injection& injection : injections) {
            for (long call = 1; call <= calls; ++call) {
                SCOPED_TRACE(std::string(injection.name) + " at file call " + std::to_string(call) +
                             " of " + std::to_string(calls));
                WriteWholeFile(Album(), oldAlbum_);
                RunOptions options = Stopped(0, SIGINT);
                options.setVariables.push_back("ILBM_COUNT_READS=1");
                options.setVariables.push_back(std::string(injection.variable) + "=" + std::to_string(call));
                const ProgramRun run = RunIlbm(Arguments(edit), options);
                EXPECT_TRUE(run.exitCode == 0 || run.exitCode == injection.exitCode) << run.err;
                // Answered 0 exactly when the new pages are there; else the old ones are
                // back before the command ends, and no journal stays.
                EXPECT_EQ(ReadWholeFile(Album()) == newAlbum, run.exitCode == 0) << run.err;
                if (run.exitCode != 0) {
                    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
                }
                EXPECT_EQ(Entries(), expectedEntries_);
            }
        }
        WriteWholeFile(Album(), oldAlbum_);
    }
}

TEST_F(InterruptedEdit, AFileWithSeveralNamesIsNotEditedSoNoNameEditsPastAJournal) {
    const std::string other = dir_.File("other.iff");
    ASSERT_EQ(link(Album().c_str(), other.c_str()), 0);
    for (const std::string& name : {Album(), other}) {
        const ProgramRun append = RunIlbm({"convert", Source(ALBUM_PAGES), name, "--multi-page"});
        EXPECT_EQ(append.exitCode, 1);
        EXPECT_NE(append.err.find("names (hard links)"), std::string::npos) << append.err;
    }
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    ASSERT_EQ(unlink(other.c_str()), 0);

    // A name made after an edit was killed cannot edit past its journal either.
    const Bytes halfDone = KillHalfway(EDITS[1]);
    ASSERT_EQ(link(Album().c_str(), other.c_str()), 0);
    const ProgramRun deleted = RunIlbm({"delete", other, "1"});
    EXPECT_EQ(deleted.exitCode, 1);
    EXPECT_NE(deleted.err.find("names (hard links)"), std::string::npos) << deleted.err;
    EXPECT_EQ(ReadWholeFile(Album()), halfDone);
    EXPECT_EQ(RunIlbm({"pages", Album()}).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(other), oldAlbum_);
    ASSERT_EQ(unlink(other.c_str()), 0);
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, ANewFileUnderTheOldNameIsNotWrittenWithTheOldJournal) {
    struct stat old {};
    KillHalfway(EDITS[1]);
    ASSERT_EQ(stat(Album().c_str(), &old), 0);
    ASSERT_EQ(unlink(Album().c_str()), 0);
    ASSERT_TRUE(Convert(Source(1), Album()));
    ExpectJournalRefused("belongs to another file");
}

TEST_F(InterruptedEdit, ANewFileWithTheOldInodeNumberIsNotWrittenWithTheOldJournal) {
    struct stat old {};
    KillHalfway(EDITS[1]);
    ASSERT_EQ(stat(Album().c_str(), &old), 0);
    ASSERT_EQ(unlink(Album().c_str()), 0);
    // Where the file system hands the freed number out again soon (ext4 does, once the
    // inode's table is written, after a few seconds).
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        const std::string candidate = dir_.File("candidate" + std::to_string(attempt) + ".iff");
        ASSERT_TRUE(Convert(Source(1), candidate));
        struct stat made {};
        ASSERT_EQ(stat(candidate.c_str(), &made), 0);
        reused = made.st_ino == old.st_ino;
        ASSERT_EQ(std::rename(candidate.c_str(), Album().c_str()), 0);
    }
    if (!reused) GTEST_SKIP() << "the file system did not give the inode number out again yet";
    ExpectJournalRefused("belongs to another file");
}

TEST_F(InterruptedEdit, AnotherAlbumCopiedOverTheFileIsNotWrittenWithTheOldJournal) {
    KillHalfway(EDITS[3]);
    // Another album in the same inode, as `cp` leaves it.
    const std::string other = dir_.File("other.iff");
    ASSERT_TRUE(Convert(Source(3), other, {"--multi-page"}));
    ASSERT_TRUE(Convert(Source(2), other, {"--multi-page"}));
    ASSERT_TRUE(Convert(Source(1), other, {"--multi-page"}));
    WriteWholeFile(Album(), ReadWholeFile(other));
    ExpectJournalRefused("belongs to another state of the file");
}

TEST_F(InterruptedEdit, ADamagedJournalIsKeptAndNotPlayedBackAndSalvageIsNamed) {
    struct Damage {
        const char* name;
        size_t offset;  // from the start; from the end when cut is set
        bool cut;
        const char* why;
    };
    // The header's layout: completion mark 0-7, original length 44-51, head 64-75, the
    // kept bytes from 88.
    const Damage damages[] = {
        {"cut short by one byte", 1, true, "its length does not match its header"},
        {"cut inside its header", 0, true, "is cut short"},
        {"a flipped kept byte", 200, false, "the bytes it keeps do not match their checksum"},
        {"a damaged mark", 2, false, "its completion mark is neither set nor clear"},
        {"a damaged length", 50, false, "its header does not match its checksum"},
        {"a damaged head", 66, false, "its header does not match its checksum"},
    };
    const Bytes halfDone = KillHalfway(EDITS[1]);
    const Bytes journal = ReadWholeFile(Journal());
    ASSERT_GT(journal.size(), 300u);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Bytes damaged = journal;
        if (!damage.cut) {
            damaged[damage.offset] ^= 0x10;
        } else {
            damaged.resize(damage.offset == 0 ? 60 : damaged.size() - damage.offset);
        }
        WriteWholeFile(Journal(), damaged);
        ExpectJournalRefused(damage.why);
        EXPECT_EQ(ReadWholeFile(Album()), halfDone);
    }
    // Salvage still reads the album as it is, and says why the journal is not played back.
    const ProgramRun salvage = RunIlbm({"salvage", Album(), dir_.File("saved.iff")});
    EXPECT_NE(salvage.err.find("is damaged"), std::string::npos) << salvage.err;
    std::remove(dir_.File("saved.iff").c_str());

    // Complete and whole, it undoes the edit.
    WriteWholeFile(Journal(), journal);
    EXPECT_EQ(RunIlbm({"pages", Album()}).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, OnlyAJournalWhoseMarkWasNeverWrittenIsRemovedUnplayed) {
    KillHalfway(EDITS[1]);
    Bytes journal = ReadWholeFile(Journal());
    WriteWholeFile(Album(), oldAlbum_);
    for (const char* mark : {"ILBMJRNw", "\0\0\0\0\0\0\0\0", "ILBMJRN0"}) {
        std::copy(mark, mark + 8, journal.begin());
        WriteWholeFile(Journal(), journal);
        EXPECT_EQ(RunIlbm({"pages", Album()}).exitCode, 0);
        EXPECT_FALSE(FileExists(Journal()));
        EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    }
    // A complete journal of the earlier layout carries no checksum to check it by.
    std::copy_n("ILBMJRN1", 8, journal.begin());
    WriteWholeFile(Journal(), journal);
    ExpectJournalRefused("was left by an earlier ilbm");
    std::remove(Journal().c_str());
}

TEST_F(InterruptedEdit, AFifoOrADeviceAtTheJournalsNameIsRefusedAtOnce) {
    const std::string timeout = FindProgram("timeout");
    if (timeout.empty()) GTEST_SKIP() << "timeout is not installed";
    struct Planted {
        const char* name;
        std::function<int()> make;
    };
    const Planted planted[] = {
        {"a FIFO", [this] { return mkfifo(Journal().c_str(), 0600); }},
        // Only the superuser can make a device: then /dev/zero's.
        {"a device", [this] { return mknod(Journal().c_str(), S_IFCHR | 0600, makedev(1, 5)); }},
    };
    for (const Planted& thing : planted) {
        SCOPED_TRACE(thing.name);
        if (thing.make() != 0) continue;
        for (const Args& command : {Args{"pages", Album()}, Args{"delete", Album(), "1"},
                                    Args{"convert", Source(0), Album(), "--multi-page"}}) {
            // A command that waited on the journal would be ended by timeout (124).
            Args words = {"5", ILBM_TOOL_PATH};
            words.insert(words.end(), command.begin(), command.end());
            const ProgramRun run = RunProgram(timeout, words);
            EXPECT_EQ(run.exitCode, 1) << command[0] << ": " << run.err;
            EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
        }
        ASSERT_EQ(unlink(Journal().c_str()), 0);
    }
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, AStoppedConversionLeavesNoPartialFile) {
    const std::vector<Args> conversions = {
        {"convert", Source(0), dir_.File("new.iff")},
        {"convert", Source(0), dir_.File("new.iff"), "--multi-page"},
        {"convert", Album(), dir_.File("new.png"), "--page", "2"},
    };
    for (const Args& conversion : conversions) {
        SCOPED_TRACE(conversion[2] + (conversion.size() > 3 ? " " + conversion[3] : ""));
        const std::string countFile = dir_.File("count");
        ASSERT_EQ(RunIlbm(conversion, Stopped(0, 0, countFile)).exitCode, 0);
        const Bytes whole = ReadWholeFile(conversion[2]);
        const Bytes text = ReadWholeFile(countFile);
        std::remove(countFile.c_str());
        std::remove(conversion[2].c_str());
        const long changes = std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
        for (const SignalCase& signal : SIGNALS) {
            if (signal.number == SIGKILL) continue;  // nothing can remove a file after it
            for (const long point : SpreadPoints(changes, signal.points)) {
                SCOPED_TRACE("signal " + std::to_string(signal.number) + " at file change " +
                             std::to_string(point) + " of " + std::to_string(changes));
                const ProgramRun run = RunIlbm(conversion, Stopped(point, signal.number));
                // Complete in place and answered 0 (the signal came after the rename),
                // or not there at all and ended by the signal.
                if (FileExists(conversion[2])) {
                    EXPECT_EQ(run.exitCode, 0) << run.err;
                    EXPECT_EQ(ReadWholeFile(conversion[2]), whole);
                    std::remove(conversion[2].c_str());
                } else {
                    EXPECT_EQ(run.exitCode, 128 + signal.number) << run.err;
                }
                EXPECT_EQ(Entries(), expectedEntries_);
            }
        }
    }
}

TEST_F(InterruptedEdit, WhatAKilledConversionLeftIsRemovedByTheNextOneOfTheSameOutput) {
    const TempDir spools;
    struct Conversion {
        Args args;
        std::string input;  // standard input, spooled to TMPDIR
    };
    const Conversion conversions[] = {
        {{"convert", Source(0), dir_.File("new.iff")}, ""},
        {{"convert", Source(0), dir_.File("new.iff"), "--multi-page"}, ""},
        {{"convert", "-", dir_.File("new.png"), "--from", "iff", "--page", "2"}, Album()},
    };
    for (const Conversion& conversion : conversions) {
        SCOPED_TRACE(conversion.args[1] + " " + conversion.args[2]);
        RunOptions options = Stopped(0, 0, dir_.File("count"));
        options.setVariables.push_back("TMPDIR=" + spools.path());
        options.stdinFile = conversion.input;
        ASSERT_EQ(RunIlbm(conversion.args, options).exitCode, 0);
        const Bytes text = ReadWholeFile(dir_.File("count"));
        std::remove(dir_.File("count").c_str());
        std::remove(conversion.args[2].c_str());
        const long changes = std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
        RunOptions killed = Stopped(changes / 2, SIGKILL);
        killed.setVariables.push_back("TMPDIR=" + spools.path());
        killed.stdinFile = conversion.input;
        EXPECT_EQ(RunIlbm(conversion.args, killed).exitCode, -1);
        std::remove(conversion.args[2].c_str());
        EXPECT_TRUE(Entries() != expectedEntries_ || !FolderEntries(spools.path()).empty());
        AgeEntries(dir_.path());
        AgeEntries(spools.path());

        RunOptions again;
        again.setVariables.push_back("TMPDIR=" + spools.path());
        again.stdinFile = conversion.input;
        const ProgramRun run = RunIlbm(conversion.args, again);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::remove(conversion.args[2].c_str());
        EXPECT_EQ(Entries(), expectedEntries_);
        EXPECT_TRUE(FolderEntries(spools.path()).empty());
    }
}

TEST_F(InterruptedEdit, ATemporaryThatALiveCommandHoldsOrOfAnotherKindIsLeftAlone) {
    const std::string held = dir_.File(".new.iff.partial-Ab12Cd");
    const std::string otherKind = dir_.File(".new.iff.partial-Ab12");
    const std::string fresh = dir_.File(".new.iff.partial-Fresh1");
    WriteWholeFile(held, oldAlbum_);
    WriteWholeFile(otherKind, oldAlbum_);
    AgeEntries(dir_.path());
    WriteWholeFile(fresh, oldAlbum_);
    // As a live command holds its own: a read lock on the byte before the largest offset.
    const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = INT64_MAX - 1;
    range.l_len = 1;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &range), 0);
    EXPECT_TRUE(Convert(Source(0), dir_.File("new.iff")));
    EXPECT_TRUE(FileExists(held));
    const ProgramRun salvage = RunIlbm({"salvage", dir_.File("new.iff"), dir_.File("saved.iff")});
    EXPECT_EQ(salvage.err.find(held), std::string::npos) << salvage.err;
    close(holder);
    const ProgramRun listed = RunIlbm({"salvage", dir_.File("new.iff"), dir_.File("saved.iff")});
    EXPECT_NE(listed.err.find(held + " was left by an ilbm command that was killed"), std::string::npos)
        << listed.err;
    EXPECT_TRUE(Convert(Source(1), dir_.File("new.iff")));
    EXPECT_FALSE(FileExists(held));
    EXPECT_TRUE(FileExists(otherKind));
    // Changed within the minute: perhaps the work in hand of an earlier ilbm, which held nothing.
    EXPECT_TRUE(FileExists(fresh));
}

TEST_F(InterruptedEdit, AnAlbumWithALongNameIsEditedAndPutBack) {
    const std::string album = dir_.File(std::string(240, 'a') + ".iff");
    WriteWholeFile(album, oldAlbum_);
    RunOptions counting = Stopped(0, 0, dir_.File("count"));
    const Args insert = {"convert", Source(ALBUM_PAGES), album, "--insert", "1"};
    ASSERT_EQ(RunIlbm(insert, counting).exitCode, 0);
    const Bytes text = ReadWholeFile(dir_.File("count"));
    std::remove(dir_.File("count").c_str());
    const long changes = std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
    WriteWholeFile(album, oldAlbum_);
    EXPECT_EQ(RunIlbm(insert, Stopped(changes / 2, SIGKILL)).exitCode, -1);
    EXPECT_EQ(Entries().size(), expectedEntries_.size() + 2);  // the album and its journal
    const ProgramRun pages = RunIlbm({"pages", album});
    EXPECT_EQ(pages.exitCode, 0) << pages.err;
    EXPECT_EQ(ReadWholeFile(album), oldAlbum_);
    std::remove(album.c_str());
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, AJournalLeftByAKilledEditIsPlayedBackByAReader) {
    Bytes newAlbum;
    const long changes = CountChanges(EDITS[1], newAlbum);
    WriteWholeFile(Album(), oldAlbum_);
    EXPECT_EQ(RunIlbm(Arguments(EDITS[1]), Stopped(changes / 2, SIGKILL)).exitCode, -1);
    EXPECT_TRUE(FileExists(dir_.File(".album.iff.ilbm-journal")));
    const ProgramRun info = RunIlbm({"info", Album()});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, AJournalThatIsALinkOrOfAnotherFileIsNotPlayedBack) {
    const std::string journal = dir_.File(".album.iff.ilbm-journal");
    ASSERT_EQ(symlink(Source(0).c_str(), journal.c_str()), 0);
    const ProgramRun link = RunIlbm({"pages", Album()});
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_NE(link.err.find("symbolic link"), std::string::npos) << link.err;
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    std::remove(journal.c_str());

    Bytes newAlbum;
    const long changes = CountChanges(EDITS[3], newAlbum);
    WriteWholeFile(Album(), oldAlbum_);
    EXPECT_EQ(RunIlbm(Arguments(EDITS[3]), Stopped(changes / 2, SIGKILL)).exitCode, -1);
    const Bytes halfDone = ReadWholeFile(Album());
    // The same bytes in another file, made while the first still exists.
    WriteWholeFile(dir_.File("copy.iff"), halfDone);
    ASSERT_EQ(std::rename(dir_.File("copy.iff").c_str(), Album().c_str()), 0);
    const ProgramRun other = RunIlbm({"pages", Album()});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("belongs to another file"), std::string::npos) << other.err;
    EXPECT_EQ(ReadWholeFile(Album()), halfDone);
    std::remove(journal.c_str());
}

TEST_F(InterruptedEdit, AJournalOfAnotherUserIsNotPlayedBack) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    Bytes newAlbum;
    const long changes = CountChanges(EDITS[1], newAlbum);
    WriteWholeFile(Album(), oldAlbum_);
    EXPECT_EQ(RunIlbm(Arguments(EDITS[1]), Stopped(changes / 2, SIGKILL)).exitCode, -1);
    const Bytes halfDone = ReadWholeFile(Album());
    const std::string journal = dir_.File(".album.iff.ilbm-journal");
    ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
    const ProgramRun run = RunIlbm({"pages", Album()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is not a file of this user's"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(Album()), halfDone);
    std::remove(journal.c_str());
}

TEST_F(InterruptedEdit, TwoEditorsAtOnceBothLandInSomeOrder) {
    struct Pair {
        Args first, second;
        std::vector<std::vector<int>> outcomes;
    };
    const Pair pairs[] = {
        {{"convert", "NEW", "ALBUM", "--multi-page"},
         {"convert", "OLD0", "ALBUM", "--multi-page"},
         {{0, 1, 2, 3, 0}, {0, 1, 2, 0, 3}}},
        {{"convert", "NEW", "ALBUM", "--insert", "1"},
         {"convert", "OLD0", "ALBUM", "--replace", "3"},
         {{3, 0, 1, 0}, {3, 0, 0, 2}}},
    };
    for (const Pair& pair : pairs) {
        for (int round = 0; round < 3; ++round) {
            WriteWholeFile(Album(), oldAlbum_);
            ProgramRun runs[2];
            std::thread threads[2];
            // A reader alongside never meets a half-made file.
            std::atomic<bool> editing{true};
            std::thread reader([&] {
                while (editing) {
                    const ProgramRun pages = RunIlbm({"pages", Album()});
                    EXPECT_EQ(pages.exitCode, 0) << pages.err;
                }
            });
            for (int i = 0; i < 2; ++i) {
                Args args = i == 0 ? pair.first : pair.second;
                for (std::string& word : args) {
                    if (word == "ALBUM") word = Album();
                    if (word == "NEW") word = Source(ALBUM_PAGES);
                    if (word == "OLD0") word = Source(0);
                }
                threads[i] = std::thread([&runs, i, args] { runs[i] = RunIlbm(args); });
            }
            for (std::thread& thread : threads) thread.join();
            editing = false;
            reader.join();
            EXPECT_EQ(runs[0].exitCode, 0) << runs[0].err;
            EXPECT_EQ(runs[1].exitCode, 0) << runs[1].err;
            EXPECT_TRUE(HoldsPages(pair.outcomes[0]) || HoldsPages(pair.outcomes[1]));
        }
    }
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, AnEditorIsNotStarvedByReadersThatKeepOverlapping) {
    // A large album: one page's FORM many times over.
    constexpr int LARGE_PAGES = 700;
    constexpr int READS_EACH = 40;  // far more than the editor may have to wait for
    const std::string single = dir_.File("single.iff");
    ASSERT_TRUE(Convert(Source(0), single));
    const Bytes form = ReadWholeFile(single);
    const uint32_t size = 4 + static_cast<uint32_t>(form.size()) * LARGE_PAGES;
    Bytes large = {'C', 'A', 'T', ' ', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                   static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 'I', 'L', 'B', 'M'};
    for (int page = 0; page < LARGE_PAGES; ++page) large.insert(large.end(), form.begin(), form.end());
    WriteWholeFile(Album(), large);

    std::atomic<bool> edited{false};
    std::atomic<int> started{0};
    int readsDuringEdit[3] = {};
    std::vector<std::thread> readers;
    for (int& reads : readsDuringEdit) {
        readers.emplace_back([&, this] {
            for (int round = 0; round < READS_EACH && !edited; ++round) {
                EXPECT_EQ(RunIlbm({"pages", Album()}).exitCode, 0);
                if (round == 0) ++started;
                ++reads;
            }
        });
    }
    while (started < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = readsDuringEdit[0] + readsDuringEdit[1] + readsDuringEdit[2];
    const ProgramRun append = RunIlbm({"convert", Source(1), Album(), "--multi-page"});
    edited = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(append.exitCode, 0) << append.err;
    // The editor waited for the reads running when it came, not for every read after.
    for (const int reads : readsDuringEdit) EXPECT_LT(reads, READS_EACH);
    EXPECT_LT(readsDuringEdit[0] + readsDuringEdit[1] + readsDuringEdit[2] - before, 3 * READS_EACH / 2);
    EXPECT_EQ(InfoField(Album(), "pageCount"), LARGE_PAGES + 1);
    std::remove(single.c_str());
}

TEST_F(InterruptedEdit, AnEditorWaitsForTheLockAndSaysSoAfterASecond) {
    const int holder = open(Album().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        close(holder);
    });
    const ProgramRun run = RunIlbm(Arguments(EDITS[3]));
    release.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("waiting for another ilbm command to finish with"), std::string::npos)
        << run.err;
    EXPECT_TRUE(HoldsPages(EDITS[3].pagesAfter));
}

TEST_F(InterruptedEdit, TheFileSizeLimitRefusesTheEditInWordsWhetherSigxfszIsIgnoredOrNot) {
    const std::string limit = std::to_string(oldAlbum_.size() / 1024 + 1);
    for (const char* disposition : {"", "trap '' XFSZ; "}) {
        for (const EditCase& edit : {EDITS[0], EDITS[1]}) {
            SCOPED_TRACE(std::string(edit.name) + " " + disposition);
            std::string command = std::string(disposition) + "ulimit -f " + limit +
                                  "; exec " ILBM_TOOL_PATH;
            for (const std::string& word : Arguments(edit)) command += " '" + word + "'";
            const ProgramRun edited = RunProgram("/bin/sh", {"-c", command});
            EXPECT_EQ(edited.exitCode, 1) << edited.err;
            EXPECT_NE(edited.err.find("file too large"), std::string::npos) << edited.err;
            EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
            EXPECT_EQ(Entries(), expectedEntries_);
        }
    }
}

TEST_F(InterruptedEdit, AnAlbumThatMayNotBeWrittenIsRefusedInWords) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    ASSERT_EQ(chmod(Album().c_str(), 0444), 0);
    for (const EditCase& edit : EDITS) {
        const ProgramRun run = RunIlbm(Arguments(edit));
        EXPECT_EQ(run.exitCode, 1) << edit.name;
        EXPECT_NE(run.err.find("permission denied"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadWholeFile(Album()), oldAlbum_);
    EXPECT_EQ(Entries(), expectedEntries_);
}

TEST_F(InterruptedEdit, FifosAreRefusedAndALinkIsEditedThroughAndKept) {
    const std::string fifo = dir_.File("pipe.iff");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun refused = RunIlbm({"delete", fifo, "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not a regular file"), std::string::npos) << refused.err;
    std::remove(fifo.c_str());

    const std::string link = dir_.File("link.iff");
    ASSERT_EQ(symlink("album.iff", link.c_str()), 0);
    EXPECT_TRUE(Convert(Source(ALBUM_PAGES), link, {"--multi-page"}));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(HoldsPages({0, 1, 2, 3}));
}

}  // namespace
}  // namespace test
