// The host program healthindex, run as a separate process the way a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "common/proc_result.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The exit code of the command, or -1 when popen failed or the process did not exit normally.
struct RunResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

RunResult RunIn(const std::string& folder, const std::string& command)
{
    RunResult run;
    // The folder is single-quoted for the shell, and 2>&1 sends error output into the same pipe,
    // so one read collects both.
    const std::string line = "cd '" + folder + "' && " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = ::pclose(pipe);
    // pclose returns a wait status; WEXITSTATUS gives the exit code only when the process exited
    // normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// QV_PRODUCT_DIR is a string literal macro, joined at compile time with the host's file name.
const std::string kHost = QV_PRODUCT_DIR "/healthindex";

}  // namespace

TEST(HealthIndexHost, SetsAndGetsTheIndexOfALedger)
{
    TempFolder temp;
    const std::string ledger = temp.Path() + "book.zrm";
    CreateLedger(ledger);

    // The host prints the result fields one per line; iResultId 0 together with the success text
    // shows that the index was stored.
    RunResult set = RunIn(temp.Path(), kHost + " --ledger " + ledger + " set 27");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("iResultId: 0\nstrResult: 成功\n"), std::string::npos) << set.output;

    RunResult get = RunIn(temp.Path(), kHost + " --ledger " + ledger + " get");
    EXPECT_EQ(get.status, 0) << get.output;
    EXPECT_NE(get.output.find("\nindex: 27\n"), std::string::npos) << get.output;
}

TEST(HealthIndexHost, RefusesBadArgumentsAndAMissingLedger)
{
    TempFolder temp;
    // The cases in turn lack the ledger, lack the value, give a non-number, give one past the
    // int32 maximum, and name an unknown command; each must exit with 2 and print the usage.
    for (const char* arguments : {"get", "--ledger x.zrm set", "--ledger x.zrm set 5x",
                                  "--ledger x.zrm set 2147483648", "--ledger x.zrm frob"}) {
        RunResult run = RunIn(temp.Path(), kHost + " " + arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << arguments;
    }
    RunResult missing = RunIn(temp.Path(), kHost + " --ledger " + temp.Path() + "absent.zrm get");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find(temp.Path() + "absent.zrm"), std::string::npos) << missing.output;
    // Refusing a missing ledger must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(temp.Path() + "absent.zrm"));
}

// A host installed without Korvex: Welvio tries the working folder, then the host's
// folder, and reports the path it tried last; the daily log beside the host gets the
// count query and the failure account.
TEST(HealthIndexHost, MissingKorvexIsReportedWithThePathAndLogged)
{
    TempFolder temp;
    const std::string program = temp.Path() + "product/";
    const std::string work = temp.Path() + "work/";
    fs::create_directories(program + "Bin");
    fs::create_directories(work);
    // The host is copied and libWelvio.so is linked from the product, so libKorvex.so is the only
    // library missing from the copy.
    fs::copy_file(kHost, program + "healthindex");
    fs::create_symlink(QV_PRODUCT_DIR "/Bin/libWelvio.so", program + "Bin/libWelvio.so");

    RunResult run = RunIn(work, program + "healthindex --ledger " + work + "book.zrm get");
    EXPECT_EQ(run.status, 1) << run.output;
    // The message joins the host's folder with the relative ./Bin path, the last place searched.
    const std::string notFound = program + "./Bin/libKorvex.so not found in path";
    EXPECT_NE(run.output.find("strResult: 失败\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string("strSysError: ") + kTextCallFailed + "\n" + notFound + "\n"),
              std::string::npos)
        << run.output;
    // No index line is printed after a failure.
    EXPECT_EQ(run.output.find("\nindex:"), std::string::npos) << run.output;

    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(program + "Logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const auto lines = SplitCrLfLines(ReadFile(logs.front().string()));
    // Five lines: a separator and the count query, then a separator and the failure account, which
    // contains a CR and so spans two lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "SELECT COUNT(TABLE_NAME) AS IDNUM FROM MONEY_DICT  WHERE TABLE_NAME = 'SYS'  "
                        "AND COL_NAME = 'DIAGNOSE_CENTER' AND VAL1='HEALTH_INDEX' ");
    EXPECT_EQ(lines[3], kTextCallFailed);
    EXPECT_EQ(lines[4], notFound);
}
