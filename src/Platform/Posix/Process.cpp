/*
 * Runs a program through posix_spawnp, sends its standard output to a file and waits for its exit
 * code.
 */
#include "Platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qvapo {

bool runProgram(std::vector<std::string> arguments, const std::filesystem::path& outputFile) {
    if (arguments.empty())
        return false;
    // The extra element stays null and ends the argument list. The pointers refer into the
    // strings, which must not change before the spawn.
    std::vector<char*> pointers(arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i)
        pointers[i] = arguments[i].data();

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    pid_t child = 0;
    const bool started = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                                          O_WRONLY | O_CREAT | O_TRUNC, 0666) == 0 &&
                         posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;

    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvapo
