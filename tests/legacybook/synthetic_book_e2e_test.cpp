/*
 * Runs the legacybook command to synthesize a book with 100000 transactions, then reads
 * TBTransaction with the external mdb-export tool rather than the test reader.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scratch_dir.h"

namespace {

std::string RunShell(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[65536];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    status = pipe ? pclose(pipe) : -1;
    return output;
}

TEST(SyntheticBookEndToEnd, MdbExportReadsAHundredThousandTransactions)
{
    ScratchDir dir;
    const std::string book = dir.File("big.qv6");
    int status = 0;
    RunShell(std::string(LEGACYBOOK_COMMAND) + " synth --transactions 100000 --seed 2024 " + book, status);
    ASSERT_EQ(status, 0);
    const std::string summary =
        RunShell("mdb-export " + book + " TBTransaction | awk -F, 'END { print NR \" \" $1 }'", status);
    ASSERT_EQ(status, 0);
    // mdb-export prints a header line first, so 100000 rows give NR = 100001, and the first field
    // of the last line must be 100000.
    EXPECT_EQ(summary, "100001 100000\n");
}

}  // namespace
