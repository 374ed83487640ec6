/*
 * Tests the daily log writer. The cases cover where the Logs folder goes relative to the program
 * folder, how a timestamp and a message become an entry, and that writes append to the file for
 * that day. They also check that a folder which cannot be made throws, and that two forked
 * processes appending at once keep every entry whole. Each test writes into its own TempFolder
 * from test_support.h.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "healthindex/daily_log.h"
#include "test_support.h"

namespace {

// tm_year counts from 1900 and tm_mon from zero, so this is 2010-03-19 15:04:05.
std::tm SampleTime()
{
    std::tm time{};
    time.tm_year = 2010 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 19;
    time.tm_hour = 15;
    time.tm_min = 4;
    time.tm_sec = 5;
    return time;
}

// The one log file written into `folder`.
std::string OnlyLogFile(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    EXPECT_EQ(files.size(), 1u) << folder;
    return files.empty() ? "" : files.front();
}

}  // namespace

TEST(DailyLog, FolderIsBesideTheProgramOrBesideItsBinFolder)
{
    // Only a last folder named bin, in any letter case, is replaced by its parent: /xbin/ and
    // /x/cabin/ keep their own folder and get Logs inside it.
    const struct {
        const char* program;
        const char* logs;
    } cases[] = {
        {"/x/BIN/", "/x/Logs/"},
        {"/x/bin/", "/x/Logs/"},
        {"/x/Bin/", "/x/Logs/"},
        {"/xbin/", "/xbin/Logs/"},
        {"/x/cabin/", "/x/cabin/Logs/"},
        {"/x/", "/x/Logs/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailyLogFolder(c.program), c.logs) << c.program;
}

TEST(DailyLog, EntryIsSeparatorAndMessageWithCrLfLineEnds)
{
    const std::string rule(16, '=');
    const std::string separator = rule + "2010-03-19 15:04:05" + rule + "\r\n";
    EXPECT_EQ(DailyLogFileName(SampleTime()), "20100319.log");
    EXPECT_EQ(DailyLogEntry("no such table", SampleTime()), separator + "no such table\r\n");
    EXPECT_EQ(DailyLogEntry("", SampleTime()), separator + "\r\n");
    // Each lone CR, lone LF or CR LF in the message becomes CR LF, so a message of four parts
    // gives four lines.
    EXPECT_EQ(DailyLogEntry("a\rb\nc\r\nd", SampleTime()), separator + "a\r\nb\r\nc\r\nd\r\n");
}

TEST(DailyLog, TwoCallsAppendFourLinesToTheDaysFileBesideABinFolder)
{
    TempFolder temp;
    const std::string program = temp.Path() + "App/BIN/";
    std::filesystem::create_directories(program);

    WriteDailyLogIn(program, "first");
    WriteDailyLogIn(program, "");

    std::tm now{};
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    const std::string file = OnlyLogFile(temp.Path() + "App/Logs/");
    EXPECT_EQ(std::filesystem::path(file).filename().string(), DailyLogFileName(now));
    const std::string content = ReadFile(file);
    // Because the content ends with CR LF, there is no partial last line, and the four lines are
    // two separators and two messages, the second one empty.
    ASSERT_EQ(content.substr(content.size() - 2), "\r\n");
    const auto lines = SplitCrLfLines(content);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 16), std::string(16, '='));
    EXPECT_EQ(lines[1], "first");
    EXPECT_EQ(lines[2].substr(0, 16), std::string(16, '='));
    EXPECT_EQ(lines[3], "");
}

TEST(DailyLog, LogFolderThatCannotBeMadeThrowsNamingTheFile)
{
    TempFolder temp;
    const std::string program = temp.Path() + "app/";
    std::filesystem::create_directories(program);
    // A plain file named Logs stops the folder from being created, so the write must fail.
    std::ofstream(program + "Logs") << "a file where the folder belongs";
    try {
        WriteDailyLogIn(program, "lost", "day.log");
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        // The exception text must contain the full path of the file the write was aimed at.
        EXPECT_NE(std::string(e.what()).find(program + "Logs/day.log"), std::string::npos) << e.what();
    }
}

TEST(DailyLog, TwoProcessesWritingAtOnceLoseNoEntry)
{
    TempFolder temp;
    const std::string program = temp.Path();
    const int entriesPerWriter = 300;
    WriteDailyLogIn(program, "before", "shared.log");

    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Each message contains a CR, so every entry takes three lines: separator, first part,
            // "second line".
            for (int i = 0; i < entriesPerWriter; ++i)
                WriteDailyLogIn(program, "writer " + std::to_string(w) + " entry " + std::to_string(i) +
                                             "\rsecond line", "shared.log");
            ::_exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto lines = SplitCrLfLines(ReadFile(program + "Logs/shared.log"));
    // Two lines for the first entry plus 300 entries from each of 2 writers at 3 lines each: 2 +
    // 1800 = 1802.
    ASSERT_EQ(lines.size(), 2u + 2u * entriesPerWriter * 3u);
    EXPECT_EQ(lines[1], "before");
    std::set<std::string> messages;
    for (size_t i = 2; i < lines.size(); i += 3) {
        EXPECT_EQ(lines[i].substr(0, 16), std::string(16, '=')) << "line " << i;
        EXPECT_EQ(lines[i + 2], "second line") << "line " << i + 2;
        messages.insert(lines[i + 1]);
    }
    // All messages are distinct, so 600 distinct messages show that no entry was lost or merged
    // into another.
    EXPECT_EQ(messages.size(), 2u * entriesPerWriter);
}
