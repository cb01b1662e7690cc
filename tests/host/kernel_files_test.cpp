// Files through the kernel: open flags, created file modes, reading and writing at
// the file position, ending and extending files, seeking, and handles not open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t LOAD = KERNEL_OPEN_BINARY;                        // 0x8000
constexpr int32_t UPDATE = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE;  // 0x8002
constexpr int32_t CREATE = UPDATE | KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE;  // 0x8302

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

int32_t Write(int32_t handle, const std::string& text) {
    return KernelWrite(handle, text.data(), uint32_t(text.size()));
}

std::string Read(int32_t handle, uint32_t count) {
    std::string text(count, '\0');
    const int32_t got = KernelRead(handle, text.data(), count);
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

int32_t Position(int32_t handle) { return KernelSeek(handle, 0, KERNEL_SEEK_CURRENT); }

struct OpenCase {
    const char* name;
    std::optional<std::string> existing;  // the file before, or none
    int32_t flags;
    bool opens;
    std::optional<std::string> after;  // the file after open and close, or none
};

// Printed by its name: the record's padding holds no value.
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class KernelOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(KernelOpenTest, OpensOrRefusesAndLeavesTheFile) {
    const OpenCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.File("file");
    if (c.existing) test::WriteWholeFile(path, Text(*c.existing));
    const int32_t handle = KernelOpen(path.c_str(), c.flags, KERNEL_PERMISSION_WRITE);
    EXPECT_EQ(handle >= 0, c.opens);
    if (c.opens) {
        EXPECT_EQ(KernelClose(handle), 0);
    } else {
        EXPECT_EQ(handle, -1);
    }
    ASSERT_EQ(test::FileExists(path), c.after.has_value());
    if (c.after) {
        EXPECT_EQ(test::ReadWholeFile(path), Text(*c.after));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, KernelOpenTest,
    ::testing::Values(
        OpenCase{"LoadExisting", "abc", LOAD, true, "abc"},
        OpenCase{"LoadMissing", std::nullopt, LOAD, false, std::nullopt},
        OpenCase{"ReadOnlyWithoutBinary", "abc", KERNEL_OPEN_READ_ONLY, true, "abc"},
        OpenCase{"UpdateExisting", "abc", UPDATE, true, "abc"},
        OpenCase{"UpdateMissing", std::nullopt, UPDATE, false, std::nullopt},
        OpenCase{"CreateTruncatesExisting", "abc", CREATE, true, ""},
        OpenCase{"CreateMissing", std::nullopt, CREATE, true, ""},
        OpenCase{"CreateWithoutTruncateKeeps", "abc", UPDATE | KERNEL_OPEN_CREATE, true, "abc"},
        OpenCase{"TruncateNeedsWriteAccess", "abc", LOAD | KERNEL_OPEN_TRUNCATE, false, "abc"},
        OpenCase{"WriteOnlyIsNotOffered", "abc", 0x0001, false, "abc"},
        OpenCase{"UnknownFlagRefused", "abc", UPDATE | 0x0400, false, "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KernelOpen, RefusesNoNameAnEmptyNameAndAFolder) {
    test::TempDir dir;
    EXPECT_EQ(KernelOpen(nullptr, LOAD, KERNEL_PERMISSION_READ), -1);
    EXPECT_EQ(KernelOpen("", LOAD, KERNEL_PERMISSION_READ), -1);
    EXPECT_EQ(KernelOpen(dir.path().c_str(), LOAD, KERNEL_PERMISSION_READ), -1);
}

TEST(KernelOpen, ReadOnlyHandleRefusesWritesAndEndingTheFile) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Text("abcdef"));
    const int32_t handle = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Read(handle, 3), "abc");
    EXPECT_EQ(Write(handle, "xyz"), -1);
    EXPECT_EQ(KernelWrite(handle, nullptr, 0), -1);
    EXPECT_EQ(Read(handle, 10), "def");
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(test::ReadWholeFile(path), Text("abcdef"));
}

TEST(KernelOpen, UpdateReadsAndOverwritesInPlace) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Text("abcdef"));
    const int32_t handle = KernelOpen(path.c_str(), UPDATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Read(handle, 2), "ab");
    EXPECT_EQ(Write(handle, "XY"), 2);
    EXPECT_EQ(Position(handle), 4);
    EXPECT_EQ(Read(handle, 10), "ef");
    EXPECT_EQ(KernelRead(handle, nullptr, 0), 0);
    char byte = 0;
    EXPECT_EQ(KernelRead(handle, &byte, 1), 0);  // at the end
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(test::ReadWholeFile(path), Text("abXYef"));
}

// Sets the process's umask for one test and puts the old one back.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : previous_(umask(mask)) {}
    ~UmaskGuard() { umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

// The mode stat shows for a file created under a umask. The Windows C runtime keeps
// only the write bit of the mask and shows the owner's bits for group and others.
mode_t CreatedMode(mode_t mask) {
#if defined(_WIN32)
    return (mask & _S_IWRITE) != 0 ? 0444 : 0666;
#else
    return 0666 & ~mask;
#endif
}

class KernelCreateModeTest : public ::testing::TestWithParam<mode_t> {};

// Whatever permission the host passes, a created file is readable and writable as
// the umask allows.
TEST_P(KernelCreateModeTest, CreatedFileHasTheOrdinaryModeLessTheUmask) {
    const mode_t mask = GetParam();
    test::TempDir dir;
    const UmaskGuard guard(mask);
    const int32_t permissions[] = {KERNEL_PERMISSION_WRITE, KERNEL_PERMISSION_READ,
                                   KERNEL_PERMISSION_READ | KERNEL_PERMISSION_WRITE, 0};
    for (int32_t permission : permissions) {
        const std::string path = dir.File("file" + std::to_string(permission));
        const int32_t handle = KernelOpen(path.c_str(), CREATE, permission);
        EXPECT_GE(handle, 0);
        EXPECT_EQ(KernelClose(handle), 0);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, CreatedMode(mask)) << "permission " << permission;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, KernelCreateModeTest, ::testing::Values(0, 022, 027, 077));

class KernelFileTest : public ::testing::Test {
protected:
    void Open(const std::string& content) {
        path_ = dir_.Write("file", Text(content));
        handle_ = KernelOpen(path_.c_str(), UPDATE, KERNEL_PERMISSION_WRITE);
        ASSERT_GE(handle_, 0);
    }
    void TearDown() override {
        if (handle_ >= 0) {
            EXPECT_EQ(KernelClose(handle_), 0);
        }
    }
    Bytes Content() const { return test::ReadWholeFile(path_); }

    test::TempDir dir_;
    std::string path_;
    int32_t handle_ = -1;
};

TEST_F(KernelFileTest, ZeroLengthWriteEndsTheFileAtThePosition) {
    Open("abcdef");
    ASSERT_EQ(KernelSeek(handle_, 2, KERNEL_SEEK_START), 2);
    EXPECT_EQ(KernelWrite(handle_, nullptr, 0), 0);
    EXPECT_EQ(Content(), Text("ab"));
    EXPECT_EQ(Position(handle_), 2);
    EXPECT_EQ(Write(handle_, "Z"), 1);
    EXPECT_EQ(Content(), Text("abZ"));
}

TEST_F(KernelFileTest, WriteAfterSeekPastTheEndExtendsTheFileWithZeros) {
    Open("abc");
    EXPECT_EQ(KernelSeek(handle_, 4, KERNEL_SEEK_END), 7);
    EXPECT_EQ(Content(), Text("abc"));  // the seek alone does not grow the file
    EXPECT_EQ(Write(handle_, "z"), 1);
    EXPECT_EQ(Content(), (Bytes{'a', 'b', 'c', 0, 0, 0, 0, 'z'}));
    ASSERT_EQ(KernelSeek(handle_, 2, KERNEL_SEEK_START), 2);
    EXPECT_EQ(Read(handle_, 10), std::string("c\0\0\0\0z", 6));
}

TEST_F(KernelFileTest, ZeroLengthWritePastTheEndExtendsTheFile) {
    Open("abc");
    ASSERT_EQ(KernelSeek(handle_, 6, KERNEL_SEEK_START), 6);
    EXPECT_EQ(KernelWrite(handle_, nullptr, 0), 0);
    EXPECT_EQ(Content(), (Bytes{'a', 'b', 'c', 0, 0, 0}));
}

struct SeekCase {
    int32_t offset;
    int32_t origin;
    int32_t expected;  // from position 4 of a 10-byte file; -1 leaves the position at 4
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const SeekCase& c, std::ostream* out) { *out << "offset " << c.offset << " from " << c.origin; }

class KernelSeekTest : public KernelFileTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(KernelSeekTest, AnswersTheNewPositionOrRefusesWithoutMoving) {
    const SeekCase& c = GetParam();
    Open("0123456789");
    ASSERT_EQ(KernelSeek(handle_, 4, KERNEL_SEEK_START), 4);
    EXPECT_EQ(KernelSeek(handle_, c.offset, c.origin), c.expected);
    EXPECT_EQ(Position(handle_), c.expected >= 0 ? c.expected : 4);
}

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Positions, KernelSeekTest,
                         ::testing::Values(SeekCase{3, KERNEL_SEEK_START, 3},
                                           SeekCase{3, KERNEL_SEEK_CURRENT, 7},
                                           SeekCase{-4, KERNEL_SEEK_CURRENT, 0},
                                           SeekCase{-2, KERNEL_SEEK_END, 8},
                                           SeekCase{0, KERNEL_SEEK_END, 10},
                                           SeekCase{20, KERNEL_SEEK_START, 20},
                                           SeekCase{MAX, KERNEL_SEEK_START, MAX},
                                           SeekCase{MAX - 4, KERNEL_SEEK_CURRENT, MAX},
                                           SeekCase{-1, KERNEL_SEEK_START, -1},
                                           SeekCase{-5, KERNEL_SEEK_CURRENT, -1},
                                           SeekCase{-11, KERNEL_SEEK_END, -1},
                                           SeekCase{MAX - 3, KERNEL_SEEK_CURRENT, -1},
                                           SeekCase{MAX, KERNEL_SEEK_END, -1},
                                           SeekCase{0, 3, -1},
                                           SeekCase{0, -1, -1}));

// The file as a handle should see it: bytes and a position, moved as a file
// descriptor moves them.
struct FileModel {
    Bytes bytes;
    int64_t position = 0;

    int32_t Read(uint32_t count, Bytes* got) {
        const int64_t left = std::max<int64_t>(0, int64_t(bytes.size()) - position);
        const auto take = size_t(std::min<int64_t>(count, left));
        got->assign(bytes.begin() + (take > 0 ? position : 0), bytes.begin() + (take > 0 ? position : 0) + take);
        position += int64_t(take);
        return int32_t(take);
    }
    int32_t Write(const Bytes& from) {
        if (bytes.size() < size_t(position) + from.size()) bytes.resize(size_t(position) + from.size());
        std::copy(from.begin(), from.end(), bytes.begin() + position);
        position += int64_t(from.size());
        return int32_t(from.size());
    }
    int32_t EndHere() {
        bytes.resize(size_t(position));
        return 0;
    }
    int32_t Seek(int32_t offset, int32_t origin) {
        const int64_t base = origin == KERNEL_SEEK_START     ? 0
                             : origin == KERNEL_SEEK_CURRENT ? position
                                                             : int64_t(bytes.size());
        if (base + offset < 0) return -1;
        position = base + offset;
        return int32_t(position);
    }
};

// Reads served from the handle's buffer, seeks inside and outside it, and writes
// and truncations between them, each answer and byte against the model; the file
// is larger than the buffer and some reads are too.
TEST_F(KernelFileTest, MixedReadsSeeksAndWritesAgreeWithADescriptor) {
    std::mt19937 random(14);
    FileModel model;
    model.bytes.resize(700'000);
    for (uint8_t& byte : model.bytes) byte = uint8_t(random());
    Open(std::string(model.bytes.begin(), model.bytes.end()));
    const uint32_t sizes[] = {1, 13, 4096, 24581, 100'000, 300'000};
    for (int step = 0; step < 3000; ++step) {
        const uint32_t size = sizes[random() % std::size(sizes)];
        const int kind = int(random() % 10);
        if (kind < 5) {
            Bytes expected;
            const int32_t answer = model.Read(size, &expected);
            Bytes got(size);
            ASSERT_EQ(KernelRead(handle_, got.data(), size), answer) << "step " << step;
            got.resize(size_t(std::max(answer, 0)));
            ASSERT_EQ(got, expected) << "step " << step;
        } else if (kind < 8) {
            const int32_t origin = int32_t(random() % 3);
            const auto offset = int32_t(int64_t(random() % (2 * size + 1)) - int64_t(size));
            ASSERT_EQ(KernelSeek(handle_, offset, origin), model.Seek(offset, origin))
                << "step " << step;
        } else if (kind < 9) {
            Bytes from(size % 5000 + 1);
            for (uint8_t& byte : from) byte = uint8_t(random());
            ASSERT_EQ(KernelWrite(handle_, from.data(), uint32_t(from.size())), model.Write(from))
                << "step " << step;
        } else if (random() % 8 == 0) {
            ASSERT_EQ(KernelWrite(handle_, nullptr, 0), model.EndHere()) << "step " << step;
        }
        ASSERT_EQ(Position(handle_), model.position) << "step " << step;
    }
    EXPECT_EQ(KernelClose(handle_), 0);
    handle_ = -1;
    EXPECT_EQ(Content(), model.bytes);
}

// Page maintenance's moves: a tail copied down front to back and up back to front in
// 1 KiB pieces, each piece read and then written elsewhere through the same handle,
// so reads come from a buffer the writes keep current; every answer, the bytes read
// and, after reading the whole file through the handle, the file itself against the
// model.
TEST_F(KernelFileTest, TailsMovedInPiecesBothWaysReadWhatWasWritten) {
    std::mt19937 random(22);
    FileModel model;
    model.bytes.resize(900'000);
    for (uint8_t& byte : model.bytes) byte = uint8_t(random());
    Open(std::string(model.bytes.begin(), model.bytes.end()));
    const auto movePiece = [&](int32_t from, int32_t to, uint32_t count) {
        Bytes expected;
        Bytes got(count);
        ASSERT_EQ(KernelSeek(handle_, from, KERNEL_SEEK_START), model.Seek(from, KERNEL_SEEK_START));
        ASSERT_EQ(KernelRead(handle_, got.data(), count), model.Read(count, &expected));
        got.resize(expected.size());
        ASSERT_EQ(got, expected) << "at " << from;
        ASSERT_EQ(KernelSeek(handle_, to, KERNEL_SEEK_START), model.Seek(to, KERNEL_SEEK_START));
        ASSERT_EQ(KernelWrite(handle_, got.data(), uint32_t(got.size())), model.Write(got));
    };
    for (const int32_t distance : {70'001, 1'000, 300'000}) {
        const auto end = int32_t(model.bytes.size());
        for (int32_t source = end; source > 5'000;) {  // up, backwards
            const int32_t count = std::min(1024, source - 5'000);
            source -= count;
            movePiece(source, source + distance, uint32_t(count));
        }
        for (int32_t source = 5'000 + distance; source < end + distance; source += 1024) {
            movePiece(source, source - distance, uint32_t(std::min(1024, end + distance - source)));
        }
        ASSERT_EQ(KernelSeek(handle_, end, KERNEL_SEEK_START), model.Seek(end, KERNEL_SEEK_START));
        ASSERT_EQ(KernelWrite(handle_, nullptr, 0), model.EndHere());
    }
    Bytes whole(model.bytes.size());
    ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_START), 0);
    ASSERT_EQ(KernelRead(handle_, whole.data(), uint32_t(whole.size())), int32_t(whole.size()));
    EXPECT_EQ(whole, model.bytes);
    EXPECT_EQ(Content(), model.bytes);
}

// Two handles on one file: what one writes, the other reads once it seeks there
// from outside its buffer.
TEST(KernelHandles, BytesWrittenThroughOneHandleReadThroughAnotherAfterASeek) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Bytes(600'000, 'a'));
    const int32_t reader = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    const int32_t writer = KernelOpen(path.c_str(), UPDATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(Read(reader, 4), "aaaa");
    ASSERT_EQ(KernelSeek(writer, 500'000, KERNEL_SEEK_START), 500'000);
    EXPECT_EQ(Write(writer, "new"), 3);
    EXPECT_EQ(KernelSeek(reader, 500'000, KERNEL_SEEK_START), 500'000);
    EXPECT_EQ(Read(reader, 4), "newa");
    EXPECT_EQ(KernelClose(reader), 0);
    EXPECT_EQ(KernelClose(writer), 0);
}

// A pipe is read as its bytes come, through no buffer, and refuses every seek. The
// kernel opens it by name: a FIFO on POSIX, a named pipe on Windows.
TEST(KernelHandles, AFileThatCannotSeekIsReadAsItComesAndRefusesSeeks) {
#if defined(_WIN32)
    const std::string path =
        "\\\\.\\pipe\\kernel-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::thread writer([pipe] {
        // Connected already when the kernel opened the pipe first.
        ConnectNamedPipe(pipe, nullptr);
        DWORD put = 0;
        WriteFile(pipe, "abcdef", 6, &put, nullptr);
        CloseHandle(pipe);
    });
#else
    test::TempDir dir;
    const std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << "abcdef"; });
#endif
    const int32_t handle = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Read(handle, 2), "ab");
    EXPECT_EQ(KernelSeek(handle, -2, KERNEL_SEEK_CURRENT), -1);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_START), -1);
    writer.join();
    EXPECT_EQ(Read(handle, 10), "cdef");
    EXPECT_EQ(KernelClose(handle), 0);
}

TEST(KernelHandles, OperationsOnAHandleNotOpenFail) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Text("abc"));
    const int32_t handle = KernelOpen(path.c_str(), UPDATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KernelClose(handle), 0);
    char byte = 0;
    for (int32_t closed : {handle, -1, -2, 1 << 20, MAX}) {
        EXPECT_EQ(KernelClose(closed), -1) << closed;
        EXPECT_EQ(KernelRead(closed, &byte, 1), -1) << closed;
        EXPECT_EQ(KernelWrite(closed, &byte, 1), -1) << closed;
        EXPECT_EQ(KernelWrite(closed, nullptr, 0), -1) << closed;
        EXPECT_EQ(KernelSeek(closed, 0, KERNEL_SEEK_START), -1) << closed;
    }
    EXPECT_EQ(test::ReadWholeFile(path), Text("abc"));
}

TEST(KernelHandles, FreedHandlesAreUsedAgain) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Text("abc"));
    const int32_t first = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    const int32_t second = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(KernelClose(first), 0);
    const int32_t third = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    EXPECT_EQ(third, first);
    EXPECT_EQ(KernelClose(second), 0);
    EXPECT_EQ(KernelClose(third), 0);
}

TEST(KernelHandles, EachHandleKeepsItsOwnPosition) {
    test::TempDir dir;
    const std::string path = dir.Write("file", Text("abcdef"));
    const int32_t first = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    const int32_t second = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    EXPECT_EQ(Read(first, 4), "abcd");
    EXPECT_EQ(Read(second, 2), "ab");
    EXPECT_EQ(Read(first, 4), "ef");
    EXPECT_EQ(KernelClose(first), 0);
    EXPECT_EQ(KernelClose(second), 0);
}

// Threads opening, writing, reading and closing their own files at once each see
// only their own file.
TEST(KernelHandles, TableIsSafeFromSeveralThreads) {
    test::TempDir dir;
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 100;
    std::vector<int> mismatches(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::string path = dir.File("file" + std::to_string(t));
            const std::string text = "thread " + std::to_string(t);
            for (int round = 0; round < ROUNDS; ++round) {
                const int32_t handle = KernelOpen(path.c_str(), CREATE, KERNEL_PERMISSION_WRITE);
                const bool same = Write(handle, text) == int32_t(text.size()) &&
                                  KernelSeek(handle, 0, KERNEL_SEEK_START) == 0 &&
                                  Read(handle, 64) == text;
                mismatches[size_t(t)] += (same && KernelClose(handle) == 0) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(THREADS, 0));
}



// Threads reading one handle at once: each read is whole, takes the next bytes of the
// file, and between them they read every byte once.
TEST(KernelHandles, ThreadsSharingAHandleReadEachPartOnce) {
    test::TempDir dir;
    constexpr uint32_t WORDS = 300'000;  // more than the handle's buffer holds
    constexpr uint32_t CHUNK_WORDS = 1000;
    Bytes content(size_t{WORDS} * 4);
    for (uint32_t word = 0; word < WORDS; ++word) std::memcpy(&content[size_t{word} * 4], &word, 4);
    const std::string path = dir.Write("file", content);
    const int32_t handle = KernelOpen(path.c_str(), LOAD, KERNEL_PERMISSION_READ);
    ASSERT_GE(handle, 0);
    std::vector<int> seen(WORDS / CHUNK_WORDS, 0);
    std::mutex seenMutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<uint32_t> chunk(CHUNK_WORDS);
            while (KernelRead(handle, chunk.data(), CHUNK_WORDS * 4) == int32_t(CHUNK_WORDS * 4)) {
                bool whole = chunk[0] % CHUNK_WORDS == 0;
                for (uint32_t i = 1; i < CHUNK_WORDS; ++i) whole = whole && chunk[i] == chunk[0] + i;
                const std::lock_guard<std::mutex> lock(seenMutex);
                ++seen[whole ? chunk[0] / CHUNK_WORDS : 0];
                if (!whole) ++seen[0];  // a torn read shows as a part seen twice
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(seen, std::vector<int>(WORDS / CHUNK_WORDS, 1));
    EXPECT_EQ(KernelClose(handle), 0);
}

// Hosts put a failed call's cause in words; the thread's error stays until another call fails.
TEST(KernelLastError, KeepsTheSystemErrorOfTheThreadsLastFailedCall) {
    const test::TempDir dir;
    EXPECT_EQ(KernelOpen(dir.File("missing").c_str(), LOAD, 0), -1);
    EXPECT_EQ(KernelLastError(), ENOENT);
    const std::string path = dir.Write("file", Text("data"));
    const int32_t handle = KernelOpen(path.c_str(), LOAD, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Read(handle, 4), "data");
    EXPECT_EQ(KernelLastError(), ENOENT) << "a successful call leaves it alone";
    EXPECT_EQ(Write(handle, "x"), -1);
    EXPECT_EQ(KernelLastError(), EBADF);
    EXPECT_EQ(KernelOpen(dir.path().c_str(), LOAD, 0), -1);
    EXPECT_EQ(KernelLastError(), EISDIR);
    std::thread other([] { EXPECT_EQ(KernelLastError(), 0); });
    other.join();
    EXPECT_EQ(KernelClose(handle), 0);
}

}  // namespace
