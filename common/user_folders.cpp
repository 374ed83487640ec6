/*
 * Finds the user's home, state and documents folders from the environment, the account database
 * and the xdg-user-dir helper, and creates folder paths. Paths from outside count only when
 * absolute and are returned without trailing slashes. FirstLineOf runs the helper with its output
 * on a pipe, and UserDocumentsFolder falls back to the home folder when that answer is unusable.
 */
#include "common/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
    // size > 1 keeps a lone "/" as the root instead of emptying it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The first line that `program argument` prints, or "" when it cannot be run.
std::string FirstLineOf(const char* program, const char* argument) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the helper except the write end that dup2 places
    // on its standard output. The parent closes its own write end after spawning, so that read
    // reaches end of file when the helper exits.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[512];
        ssize_t got = 0;
        // All output is read before waiting, retrying on EINTR, so a helper that writes more than
        // the pipe holds cannot block.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Output from a helper that failed or was killed is dropped and reads as no answer.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            output.clear();
    }
    ::close(pipeFds[0]);
    // Without a newline, find gives npos and the whole output is kept.
    return output.substr(0, output.find('\n'));
}

}  // namespace

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return WithoutTrailingSlashes(home);
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir == '/')
        return WithoutTrailingSlashes(account->pw_dir);
    return {};
}

std::string UserStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return WithoutTrailingSlashes(state);
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

std::string UserDocumentsFolder() {
    std::string documents = WithoutTrailingSlashes(FirstLineOf("xdg-user-dir", "DOCUMENTS"));
    if (!documents.empty() && documents.front() == '/' && IsWritableFolder(documents))
        return documents;
    return HomeFolder();
}

bool IsWritableFolder(const std::string& folder) {
    return IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolders(const std::string& folder, unsigned mode, std::string& error) {
    std::string path = WithoutTrailingSlashes(folder);
    if (path.empty() || IsFolder(path))
        return !path.empty();
    std::size_t slash = path.find_last_of('/');
    // Parents are made first: "/a/b" recurses to "/a", where slash is 0 and recursion stops at the
    // root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode, error))
        return false;
    // EEXIST for what is now a folder counts as success, as when another process made it
    // meanwhile.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && !(errno == EEXIST && IsFolder(path))) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
