/*
 * Locates the running program through the /proc/self/exe link, and derives its folder from that.
 */
#include "common/program_path.h"

#include <unistd.h>

#include <climits>

std::string ProgramFile()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the text.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "";
    return std::string(buffer, static_cast<size_t>(length));
}

std::string ProgramFolder()
{
    const std::string file = ProgramFile();
    if (file.empty())
        return "./";
    return file.substr(0, file.rfind('/') + 1);
}
