// The legacybook command: `dump` prints a book's tables as JSON lines through the
// import's reader, with the documented exit statuses; the options that write what Jet
// leaves in a book give a book that dumps as the plain one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "scratch_dir.h"
#include "tools/legacybook/legacy_book.h"

using namespace legacybook;

namespace {

// status is the process's exit code, or -1 when the pipe failed or the process did not exit
// normally.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command through a shell, reading stdout through the pipe and sending stderr to a file
// in dir that is read back afterwards. The 2> redirection truncates that file, so err holds only
// this run's errors. fread keeps any bytes, including ones that are not text lines.
Outcome Legacybook(const ScratchDir& dir, const std::string& arguments)
{
    const std::string err_path = dir.File("stderr.txt");
    Outcome outcome;
    FILE* pipe = ::popen((std::string(LEGACYBOOK_COMMAND) + " " + arguments + " 2>" + err_path).c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    // WIFEXITED is false for a process ended by a signal, which is reported as -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* err = std::fopen(err_path.c_str(), "r")) {
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) outcome.err.append(buffer, n);
        std::fclose(err);
    }
    return outcome;
}

// Values holds one row with a value in every column and one with empty text, No and nulls. Empty
// has no rows at all, so its dump must show an empty rows array.
Book SmallBook()
{
    Table values;
    values.name = "Values";
    values.columns = {{"ID", ColumnType::Long},       {"Name", ColumnType::Text, 20}, {"Yes", ColumnType::Boolean},
                      {"Amount", ColumnType::Currency}, {"When", ColumnType::DateTime}, {"Raw", ColumnType::Binary, 8}};
    values.rows = {
        {Variant(std::int32_t{1}), Variant("say \"hi\"\n张"), Variant(true), Variant("-12.3456"), Variant::Date(43831.5),
         Variant(Blob{0x00, 0xAB, 0xff})},
        {Variant(std::int32_t{2}), Variant(""), Variant(false), Variant(), Variant(), Variant()},
    };
    Table empty;
    empty.name = "Empty";
    empty.columns = {{"ID", ColumnType::Long}};
    Book book;
    book.tables = {values, empty};
    return book;
}

TEST(LegacybookCommand, DumpPrintsEveryTableAsAJsonLineAndExitsAsDocumented)
{
    ScratchDir dir;
    const std::string book = dir.File("small.qv6");
    const std::string mdw = dir.File("qv.mdw");
    WriteJetFile(SmallBook(), book);
    WriteWorkgroupFile(mdw);
    // The expected JSON escapes quotes and newlines in text, prints Currency as a number,
    // Date/Time as {"days": ...} and binary data as lowercase hex, and prints null for NULL.
    const std::string values_line =
        "{\"table\": \"Values\", \"columns\": [\"ID\", \"Name\", \"Yes\", \"Amount\", \"When\", \"Raw\"], \"rows\": "
        "[[1, \"say \\\"hi\\\"\\n张\", true, -12.3456, {\"days\": 43831.5}, {\"blob\": \"00abff\"}], "
        "[2, \"\", false, null, null, null]]}\n";
    const std::string empty_line = "{\"table\": \"Empty\", \"columns\": [\"ID\"], \"rows\": []}\n";

    Outcome all = Legacybook(dir, "dump " + book);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, values_line + empty_line);
    // The table is named in lower case and the user in upper case, and the single Empty line must
    // still come out.
    Outcome one = Legacybook(dir, "dump " + book + " --workgroup " + mdw + " --user ADMIN --table empty");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, empty_line);

    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const std::string text = dir.File("notes.qv6");
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a book\n", f);
    std::fclose(f);
    // Status 3 is expected for books, workgroups, users or tables that cannot be used, and 64 for
    // malformed command lines. Each case also checks that its text appears in stderr.
    const Case cases[] = {
        {"dump " + book + " --workgroup " + mdw + " --user nobody", 3, "不认识用户 nobody"},
        {"dump " + text, 3, "不是 Access (Jet 4) 数据库"},
        {"dump " + mdw, 3, "工作组"},
        {"dump " + book + " --table Missing", 3, "没有表 Missing"},
        {"dump", 64, "dump needs BOOK"},
        {"dump " + book + " --workgroup " + mdw, 64, "go together"},
        {"dump " + book + " --colour", 64, "unknown option"},
        {"synth --transactions 5 --seed 1 " + dir.File("x.qv6") + " --moved-rows many", 64, "needs a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = Legacybook(dir, c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
}

TEST(LegacybookCommand, BooksWithJetsHistoryDumpAsThePlainBook)
{
    ScratchDir dir;
    // Both books use the same count and seed, so only the history options differ between them.
    const std::string synth = "synth --transactions 200 --seed 9 ";
    ASSERT_EQ(Legacybook(dir, synth + dir.File("plain.qv6")).status, 0);
    ASSERT_EQ(Legacybook(dir, synth + dir.File("edited.qv6") +
                                  " --moved-rows 30 --deleted-rows 20 --dropped-column --stale-row-counts "
                                  "--reference-maps")
                  .status,
              0);
    const Outcome plain = Legacybook(dir, "dump " + dir.File("plain.qv6"));
    const Outcome edited = Legacybook(dir, "dump " + dir.File("edited.qv6"));
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(edited.status, 0) << edited.err;
    // Keeps the comparison meaningful by requiring the plain dump to be large.
    EXPECT_GT(plain.out.size(), 10000u);
    EXPECT_EQ(edited.out, plain.out);
}

}  // namespace
