/*
 * Spawns a program with its standard output and error tied to two pipes, reads both until they
 * end, and only then waits for the exit status. Waiting first could hang, since a child blocked on
 * a full pipe never exits.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace osmsetup_test {

namespace {

// Owns both descriptors; -1 marks a closed end so that the destructor does not close it again.
// O_CLOEXEC keeps the originals out of the child, while the copies made by dup2 stay open there.
struct Pipe {
    std::array<int, 2> ends {-1, -1};
    Pipe() {
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        for (int end : ends) {
            if (end >= 0) ::close(end);
        }
    }
    void CloseWriteEnd() {
        ::close(ends[1]);
        ends[1] = -1;
    }
};

// Reads both pipes to their ends, whichever has data, so neither can fill up.
void Collect(Pipe& out, Pipe& err, ProgramRun& run) {
    std::array<pollfd, 2> fds {{{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}}};
    std::array<std::string*, 2> into {&run.output, &run.errors};
    std::array<char, 4096> block {};
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // poll ignores negative descriptors, so a finished pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
                continue;
            }
            into[i]->append(block.data(), static_cast<size_t>(got));
        }
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read never reports the end of the pipe and Collect would
    // not return.
    out.CloseWriteEnd();
    err.CloseWriteEnd();
    if (spawned != 0) throw std::runtime_error("cannot run " + argv[0]);

    ProgramRun run;
    Collect(out, err, run);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps the exit code -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace osmsetup_test
