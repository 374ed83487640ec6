#include "common/shell_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs in the grandchild: detach from our terminal and standard streams, then become
// the opener. Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecOpener(char* const argv[]) {
    ::setsid();
    int nullFd = ::open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
        ::dup2(nullFd, STDIN_FILENO);
        ::dup2(nullFd, STDOUT_FILENO);
        ::dup2(nullFd, STDERR_FILENO);
        if (nullFd > STDERR_FILENO)
            ::close(nullFd);
    }
    ::execvp(argv[0], argv);
    ::_exit(127);
}

}  // namespace

void ShellOpenFile(const std::string& path) {
    if (!IsExistingFile(path))
        return;
    std::string program = "xdg-open";
    std::string argument = path;
    char* const argv[] = {program.data(), argument.data(), nullptr};

    // Fork twice so that the opener is adopted by init: we reap the short-lived middle
    // child at once and never leave a zombie behind, whatever the opener does.
    pid_t middle = ::fork();
    if (middle < 0)
        return;
    if (middle == 0) {
        pid_t opener = ::fork();
        if (opener == 0)
            ExecOpener(argv);
        ::_exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}
