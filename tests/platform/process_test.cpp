// Child programs: arguments, folder, standard input and the descriptors they inherit.
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::read_file_text;
using test::TempDir;
using test::write_file_text;

constexpr int leaked_fd = 77;

// Writes its folder, arguments, what it reads from standard input, and whether fd 77 is open.
constexpr const char* recorder =
    "#!/bin/sh\n"
    "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done\n"
    "  if read line; then echo \"stdin:$line\"; else echo stdin:eof; fi\n"
    "  if [ -e /proc/self/fd/77 ]; then echo fd:inherited; else echo fd:closed; fi; } > record.txt\n"
    "exit 3\n";

// A descriptor of ours without close-on-exec, as a careless open would leave it.
class LeakedDescriptor {
public:
    explicit LeakedDescriptor(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::dup2(fd, leaked_fd);
        ::close(fd);
    }
    ~LeakedDescriptor() { ::close(leaked_fd); }
};

TEST(Process, ProgramRunsInFolderWithItsArgumentsAndNothingInherited) {
    TempDir dir;
    write_file_text(dir / "record.sh", recorder);
    fs::permissions(dir / "record.sh", fs::perms::owner_exec, fs::perm_options::add);
    const LeakedDescriptor leak(dir / "record.sh");

    ASSERT_TRUE(run_program("./record.sh", {"a", "b c", "*"}, dir.path()));  // its status 3 is no failure
    const std::string want = fs::canonical(dir.path()).string() + "\n[a]\n[b c]\n[*]\nstdin:eof\nfd:closed\n";
    EXPECT_EQ(read_file_text(dir / "record.txt"), want);
}

TEST(Process, ShellRunsTheLineAsOneArgument) {
    TempDir dir;
    const LeakedDescriptor leak(dir.path());
    ASSERT_TRUE(run_shell_command("echo \"$0\" 'x  y' > out.txt; [ -e /proc/self/fd/77 ] && echo leak >> out.txt; "
                                  "exit 5",
                                  dir.path()));
    EXPECT_EQ(read_file_text(dir / "out.txt"), "sh x  y\n");
}

TEST(Process, ProgramThatCannotStartIsReported) {
    TempDir dir;
    write_file_text(dir / "plain.txt", "not a program");
    EXPECT_FALSE(run_program("keltrano-no-such-program", {}, dir.path()));
    EXPECT_FALSE(run_program("./plain.txt", {}, dir.path()));
    EXPECT_FALSE(run_shell_command("true", dir / "missing-folder"));
}

}  // namespace
}  // namespace klt
