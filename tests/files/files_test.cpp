// The one writer and the one opener of files that a person names: what each does with every
// kind of thing a name can hold.
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
class FilesTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's inside the string itself, so it needs writable storage, and the
    // finished name is kept only after the call has succeeded.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "memscape-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
        folder = name;
    }
    // remove_all deletes a symbolic link itself and does not follow it, so links planted by the
    // cases, even one to /dev/null, cost their targets nothing.
    void TearDown() override { fs::remove_all(folder); }

    // Gives bare names in sorted order, hidden ones included, so two snapshots compare directly
    // and a leftover temporary file shows up whatever it is called.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder;
};

// A file that cannot be opened gives an empty string, not an error, so callers compare with text
// that is not empty.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what a regular file held. The stream is a temporary that closes at the end of the
// statement, so the bytes can be read back on the next line.
void Put(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// A Unix socket bound at path, whose name stays once the socket is closed.
bool BindSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

// Whether a character device can be made here (root, and a file system that allows them).
bool MakeNullDevice(const fs::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// lstat looks at the name itself, so a symbolic link counts as a link and not as what it points
// to. Zero means that nothing could be found there, since no file kind has that value.
mode_t KindAt(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// Whether this folder's file system makes unnamed files.
bool MakesUnnamedFiles(const fs::path& folder) {
    // O_TMPFILE takes the folder's path and makes a file with no name in it, which is gone once
    // closed, so the probe leaves no entry behind.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// One row of the writer's table. The text in says has to occur somewhere in the error message, not
// be the whole of it.
struct WriterCase {
    const char* what;
    std::string name;
    // Puts something at the name before the write; false when this machine cannot.
    std::function<bool(const fs::path& path, const fs::path& folder)> plant;
    const char* says; // null: written
};

TEST_F(FilesTest, TheWriterWritesOnlyAbsentNamesAndRegularFilesAndLeavesNothingElse) {
    // 255 bytes is the usual limit for one name on Linux file systems. With 250 or 255 already
    // used, a temporary name made by adding a longer suffix to the target's would not fit, yet the
    // write has to succeed; 256 is one too many for the target itself.
    const std::string longest(255, 'n');
    const std::string another = "real-target";
    const auto nothing = [](const fs::path&, const fs::path&) { return true; };
    const WriterCase cases[] = {
        {"an absent name", "new.txt", nothing, nullptr},
        {"a regular file", "old.txt",
         [](const fs::path& path, const fs::path&) {
             Put(path, "old contents");
             return true;
         },
         nullptr},
        {"a name of 250 characters", std::string(250, 'a'), nothing, nullptr},
        {"a name of 255 characters held by a file", longest,
         [](const fs::path& path, const fs::path&) {
             Put(path, "old");
             return true;
         },
         nullptr},
        {"a name of a single character", "x", nothing, nullptr},
        {"a name too long for the file system", std::string(256, 'b'), nothing,
         "File name too long"},
        {"a symbolic link to a file", "link",
         [&](const fs::path& path, const fs::path& folder) {
             Put(folder / another, "the target's own");
             fs::create_symlink(folder / another, path);
             return true;
         },
         "it is a symbolic link to "},
        {"a dangling symbolic link", "dangling",
         [](const fs::path& path, const fs::path& folder) {
             fs::create_symlink(folder / "nowhere", path);
             return true;
         },
         "it is a symbolic link to "},
        {"a directory", "folder",
         [](const fs::path& path, const fs::path&) { return fs::create_directory(path); },
         "it is a directory, not a regular file"},
        {"a FIFO", "fifo",
         [](const fs::path& path, const fs::path&) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "it is a FIFO (named pipe), not a regular file"},
        {"a socket", "socket",
         [](const fs::path& path, const fs::path&) { return BindSocket(path); },
         "it is a socket, not a regular file"},
        {"a character device", "device",
         [](const fs::path& path, const fs::path&) { return MakeNullDevice(path); },
         "it is a character device, not a regular file"},
    };
    // Both ways of making the temporary file must give the same results, so the whole table runs
    // once for each.
    for (const TemporaryFile temporary : {TemporaryFile::Unnamed, TemporaryFile::Named}) {
        for (const WriterCase& c : cases) {
            const std::string mode = temporary == TemporaryFile::Named ? "named: " : "unnamed: ";
            SCOPED_TRACE(mode + c.what);
            // Each case starts in an empty folder at the same path, so files from the case before
            // cannot enter the snapshots.
            fs::remove_all(folder);
            fs::create_directory(folder);
            const fs::path path = folder / c.name;
            // A refused plant skips this case alone and the loop goes on; making a device, for
            // example, usually needs root.
            if (!c.plant(path, folder)) {
                std::printf("[ SKIPPED  ] %s%s: cannot be made here (%s)\n", mode.c_str(), c.what,
                            std::strerror(errno));
                continue;
            }
            // Taken after planting and before writing, so it holds the planted things: nothing for
            // "new.txt", but both "link" and "real-target" for the link to a file.
            const std::set<std::string> before = Entries();
            const mode_t kind = KindAt(path);
            std::string why;
            const bool written =
                WriteFileAtomically(path.string(), "new contents", &why, 0600, temporary);
            if (c.says == nullptr) {
                ASSERT_TRUE(written) << why;
                EXPECT_EQ(Contents(path), "new contents");
                // The target is the one name that may be added. For "new.txt" the set grows from
                // empty to one name; for "old.txt" the insert changes nothing, so a second entry
                // would fail the check.
                std::set<std::string> expected = before;
                expected.insert(c.name);
                EXPECT_EQ(Entries(), expected);
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
            // What the name held is there as it was, and nothing else was made.
            EXPECT_EQ(Entries(), before);
            // The same names could still hide a replacement, such as a regular file renamed over
            // the FIFO, so the kind is compared too.
            EXPECT_EQ(KindAt(path), kind);
            // For a link the message must also give its target and tell the person to name that
            // file instead.
            if (kind == S_IFLNK) {
                EXPECT_NE(why.find(fs::read_symlink(path).string()), std::string::npos) << why;
                EXPECT_NE(why.find("name that file instead of " + path.string()), std::string::npos)
                    << why;
            }
            // Only the link to a file plants this target. Its text shows that the write did not go
            // through the link.
            if (fs::exists(folder / another)) {
                EXPECT_EQ(Contents(folder / another), "the target's own");
            }
        }
    }
}

// The mode given, less the umask, which the kernel applies at creation.
TEST_F(FilesTest, TheWrittenFileHasThePermissionsAskedForLessTheUmask) {
    // umask can be read only by setting it, so the second call puts the old value straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const TemporaryFile temporary : {TemporaryFile::Unnamed, TemporaryFile::Named}) {
        for (const mode_t asked : {mode_t{0600}, mode_t{0666}}) {
            // The number is written in decimal, so 0600 gives "mode-384" and 0666 gives
            // "mode-438". The second pass meets the same names, and removing them first makes each
            // write create a new file.
            const fs::path path = folder / ("mode-" + std::to_string(asked));
            fs::remove(path);
            std::string why;
            ASSERT_TRUE(WriteFileAtomically(path.string(), "x", &why, asked, temporary)) << why;
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            // With a umask of 022, 0666 becomes 0644 while 0600 stays as it is. Masking with 0777
            // drops the file type bits.
            EXPECT_EQ(status.st_mode & 0777, asked & ~mask) << std::oct << asked;
        }
    }
}

// A save killed half way (here by the file-size limit's signal while it writes) leaves the
// folder as it was, where the file system makes unnamed files.
TEST_F(FilesTest, AKilledSaveLeavesNothingBehind) {
    if (!MakesUnnamedFiles(folder)) {
        GTEST_SKIP() << "the file system of " << folder << " makes no unnamed files (O_TMPFILE)";
    }
    // 1 MiB against the child's limit of 64 KiB, so the signal comes while the contents are still
    // being written.
    const std::string big(1 << 20, 'z');
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a file" : "to an absent name");
        const fs::path path = folder / "killed.bin";
        fs::remove(path);
        if (existing) {
            Put(path, "old");
        }
        // The limit and the signal must hit a process of their own, or they would end the test
        // program.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit size{64 * 1024, 64 * 1024};
            const rlimit core{0, 0};
            ::setrlimit(RLIMIT_CORE, &core);
            ::setrlimit(RLIMIT_FSIZE, &size);
            // An ignored signal stays ignored across fork, and the write would then fail with an
            // error instead of killing the child.
            std::signal(SIGXFSZ, SIG_DFL);
            std::string why;
            WriteFileAtomically(path.string(), big, &why);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that got through the write exits with 0 and fails here, so the checks below run
        // only after a real kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        if (existing) {
            EXPECT_EQ(Entries(), std::set<std::string>{"killed.bin"});
            EXPECT_EQ(Contents(path), "old");
        } else {
            EXPECT_TRUE(Entries().empty());
        }
    }
}

// Unlike the writer's table, says is here the whole end of the message, after "cannot open", the
// path and a colon.
struct OpenerCase {
    const char* what;
    std::function<bool(const fs::path& path)> plant;
    const char* says; // null: opened
};

TEST_F(FilesTest, TheOpenerTakesOnlyRegularFilesAndNeverWaits) {
    const OpenerCase cases[] = {
        {"a regular file",
         [](const fs::path& path) {
             Put(path, "12345");
             return true;
         },
         nullptr},
        {"a link to a regular file",
         [this](const fs::path& path) {
             Put(folder / "target", "12345");
             fs::create_symlink(folder / "target", path);
             return true;
         },
         nullptr},
        {"an absent name", [](const fs::path&) { return true; }, "No such file or directory"},
        {"a FIFO that no one writes",
         [](const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "it is a FIFO (named pipe), not a regular file"},
        {"a link to a FIFO",
         [this](const fs::path& path) {
             // The link dangles until the next line makes the FIFO. The opener follows links, so
             // the message names the target's kind.
             fs::create_symlink(folder / "fifo-target", path);
             return ::mkfifo((folder / "fifo-target").c_str(), 0600) == 0;
         },
         "it is a FIFO (named pipe), not a regular file"},
        {"a directory", [](const fs::path& path) { return fs::create_directory(path); },
         "it is a directory, not a regular file"},
        {"a character device",
         [](const fs::path& path) {
             // Linking to the system's own device needs no root, unlike making one.
             fs::create_symlink("/dev/null", path);
             return true;
         },
         "it is a character device, not a regular file"},
    };
    for (const OpenerCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path path = folder / "named";
        ASSERT_TRUE(c.plant(path)) << std::strerror(errno);
        // The call runs on its own thread so that this one can give up on it. The future's
        // destructor waits for that thread, so a stuck opener has to be released before the test
        // returns.
        auto opening = std::async(std::launch::async, [&] {
            std::uint64_t size = 0;
            std::string why;
            const int fd = OpenFileToRead(path.string(), &size, &why);
            return std::make_tuple(fd, size, why);
        });
        if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Stuck on a FIFO: a writer lets it go, so that the test fails instead of hanging.
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << "opening waited";
        }
        const auto [fd, size, why] = opening.get();
        if (c.says == nullptr) {
            ASSERT_GE(fd, 0) << why;
            // The length of "12345"; through a link it is the target's size and not the link's
            // own.
            EXPECT_EQ(size, 5u);
            // Reads are plain blocking ones again.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            // The buffer has room for more than the five bytes, so a result of exactly 5 shows
            // that reading starts at the beginning and ends with the file.
            char text[8] = {};
            EXPECT_EQ(::read(fd, text, sizeof text), 5);
            ::close(fd);
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, "cannot open " + path.string() + ": " + c.says);
    }
}

} // namespace
