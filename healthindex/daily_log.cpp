/*
 * Builds and appends entries of the daily log. WriteDailyLogIn reads the local time once and
 * derives the folder from the program folder, creating it. It then appends the text built by
 * DailyLogEntry through a descriptor opened for appending. WriteDailyLog does the same for the
 * running program's folder.
 */
#include "healthindex/daily_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::tm LocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct rather than shared static storage.
    localtime_r(&now, &local);
    return local;
}

std::string FormatTime(const char* pattern, const std::tm& localTime)
{
    char buffer[64];
    // strftime returns 0 when the result does not fit, which gives "". The patterns used here fit
    // easily in 64 bytes.
    size_t n = std::strftime(buffer, sizeof buffer, pattern, &localTime);
    return std::string(buffer, n);
}

std::string UpperAscii(std::string text)
{
    // Only ASCII letters change; every other byte, including those of UTF-8 sequences, passes
    // through.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void WriteWhole(int fd, const std::string& bytes, const std::string& path)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried, and a short write continues from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write the daily log " + path + ": " + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string DailyLogFolder(const std::string& programFolder)
{
    std::string folder = programFolder;
    // Example: "/opt/app/bin/" ends in "/bin/", so erasing from size − 4 leaves "/opt/app/" and
    // the result is "/opt/app/Logs/". A plain "/opt/app/" also gives "/opt/app/Logs/".
    if (folder.size() >= 5 && UpperAscii(folder.substr(folder.size() - 5)) == "/BIN/")
        folder.erase(folder.size() - 4);
    return folder + "Logs/";
}

std::string DailyLogFileName(const std::tm& localTime)
{
    return FormatTime("%Y%m%d", localTime) + ".log";
}

std::string DailyLogEntry(const std::string& message, const std::tm& localTime)
{
    const std::string rule(16, '=');
    std::string entry = rule + FormatTime("%Y-%m-%d %H:%M:%S", localTime) + rule + "\r\n";
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\r') {
            // Example: "a\r\nb\rc\nd" becomes a, CR LF, b, CR LF, c, CR LF, d, so a CR LF pair
            // counts as one break.
            if (i + 1 < message.size() && message[i + 1] == '\n')
                ++i;
            entry += "\r\n";
        } else if (c == '\n') {
            entry += "\r\n";
        } else {
            entry += c;
        }
    }
    return entry + "\r\n";
}

void WriteDailyLogIn(const std::string& programFolder, const std::string& message,
                     const std::string& fileName)
{
    // One reading of the clock serves both the file name and the stamp, so the two agree even at
    // midnight.
    std::tm now = LocalTimeNow();
    std::string folder = DailyLogFolder(programFolder);
    ::mkdir(folder.c_str(), 0777);
    // The result of mkdir is ignored. A folder that already exists, or one that cannot be made,
    // shows only when the file is opened.
    std::string path = folder + (fileName.empty() ? DailyLogFileName(now) : fileName);

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error("cannot open the daily log " + path + ": " + std::strerror(errno));
    // On failure the descriptor is closed before the error propagates.
    try {
        WriteWhole(fd, DailyLogEntry(message, now), path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void WriteDailyLog(const std::string& message, const std::string& fileName)
{
    WriteDailyLogIn(ProgramFolder(), message, fileName);
}
