// Child programs: run one and wait for it, directly or through the shell.
#include "platform/process.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child program with posix_spawn and blocks until it ends. Both public functions build
// the argument texts and hand them to spawn_and_wait, which flushes our output, prepares the
// child's descriptors and folder through SpawnActions, spawns and then waits. The child inherits
// our environment.
extern char** environ;

namespace klt {

namespace {

class SpawnActions {
public:
    explicit SpawnActions(const std::filesystem::path& folder) {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        if (!ok_) return;
        // The folder change happens in the child, so our own working directory stays as it is. If
        // one action cannot be recorded, ok_ turns false and nothing is spawned.
        ok_ = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
              (folder.empty() || ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ok() const { return ok_; }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

bool spawn_and_wait(const char* file, std::vector<std::string>& argv_text, const std::filesystem::path& folder,
                    bool search_path) {
    // The report and screen lines written so far come before anything the child writes.
    std::fflush(nullptr);
    // The C++ streams may hold text in buffers of their own, which fflush does not reach.
    std::cout.flush();
    std::cerr.flush();

    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    // These pointers lead into argv_text, which must stay unchanged until the spawn call returns.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const SpawnActions actions(folder);
    if (!actions.ok()) return false;
    pid_t pid = 0;
    const int rc = search_path ? ::posix_spawnp(&pid, file, actions.get(), nullptr, argv.data(), environ)
                               : ::posix_spawn(&pid, file, actions.get(), nullptr, argv.data(), environ);
    if (rc != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; without the retry we would return while the child still
    // runs.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace

bool run_program(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder) {
    if (program.empty()) return false;
    std::vector<std::string> argv_text;
    argv_text.reserve(arguments.size() + 1);
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    return spawn_and_wait(program.c_str(), argv_text, folder, true);
}

bool run_shell_command(std::string_view command_line, const std::filesystem::path& folder) {
    std::vector<std::string> argv_text{"sh", "-c", std::string(command_line)};
    // Success means that the shell started: a command the shell cannot find still gives true.
    return spawn_and_wait("/bin/sh", argv_text, folder, false);
}

}  // namespace klt
