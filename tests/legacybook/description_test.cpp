/*
 * Tests that ReadDescription turns a line-based text description into a Book, and that the
 * legacybook command writes a book from one. The description has table, column, row and set
 * statements. The first test checks typed values, quoted text, NULL kept apart from empty text,
 * dates as Jet day counts, and legacy tables taking their columns from LegacySchema. The second
 * checks that each error begins with the source name and line. RunCommand runs the real command
 * through a shell with stderr merged into the output it returns.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "scratch_dir.h"
#include "tools/legacybook/legacy_book.h"

using namespace legacybook;

namespace {

TEST(Description, TypesValuesByColumnAndKeepsNullApartFromEmptyText)
{
    // Row values are split at "|" except inside quotes, where \" escapes a quote. A set statement
    // adds a row holding only the named columns, so Title in the third row stays null.
    const Book book = ReadDescription(R"(# a small book
table Notes
column ID Long
column Title Text 20
column Paid Currency
column Done Boolean
column When DateTime
row 1 | "a | b \"q\"" | -0.05 | yes | 1899-12-29 06:00
row 2 | "" | NULL | no | 2040-02-29
set ID=3 | When=1900-01-01 12:00:00

table TBCurrency
row 1 | RMB | 人民币
)");
    ASSERT_EQ(book.tables.size(), 2u);
    const Table& notes = book.tables[0];
    ASSERT_EQ(notes.rows.size(), 3u);
    EXPECT_EQ(notes.rows[0][1], Variant("a | b \"q\""));
    // A Currency value keeps its decimal text as written.
    EXPECT_EQ(notes.rows[0][2].AsString(), "-0.05");
    EXPECT_EQ(notes.rows[0][3], Variant(true));
    // 1899-12-29 06:00 is one day before day 0 plus a quarter day, stored as -1 - 0.25 = -1.25
    // rather than -0.75.
    EXPECT_EQ(notes.rows[0][4].AsDateTime(), -1.25);  // Jet keeps the time positive before 1899-12-30
    EXPECT_EQ(notes.rows[1][1], Variant(""));
    EXPECT_TRUE(notes.rows[1][2].IsNull());
    // 2040-02-29 is accepted as a leap day and counts 51195 days from 1899-12-30.
    EXPECT_EQ(notes.rows[1][4].AsDateTime(), 51195.0);
    EXPECT_EQ(notes.rows[2][0], Variant(std::int32_t{3}));
    EXPECT_TRUE(notes.rows[2][1].IsNull());
    // 1900-01-01 is day 2 (1899-12-31 is day 1), and 12:00:00 adds half a day, giving 2.5.
    EXPECT_EQ(notes.rows[2][4].AsDateTime(), 2.5);

    const Table& currency = book.tables[1];  // a legacy table takes the legacy columns
    // TBCurrency has no column statements, so its column count must match the legacy definition
    // exactly.
    EXPECT_EQ(currency.columns.size(), LegacySchema().Find("TBCurrency")->columns.size());
    EXPECT_EQ(currency.rows[0][2], Variant("人民币"));
}

TEST(Description, ErrorsNameTheSourceAndLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"row 1", "book.txt:1: a table statement must come first"},
        {"table T\ncolumn A Long\nrow x", "book.txt:3: column A: not a number: \"x\""},
        {"table T\ncolumn A Long\nrow 1 | 2", "book.txt:3: row has 2 values for 1 columns of T"},
        {"table T\ncolumn A Text 3\nrow abcd", "book.txt:3: column A: text longer than 3 characters"},
        {"table T\ncolumn A DateTime\n\nrow 2021-02-30", "book.txt:4: column A: not a date (yyyy-mm-dd[ hh:nn[:ss]]): \"2021-02-30\""},
        {"table T\ncolumn A Text\nrow \"open", "book.txt:3: unterminated quoted text"},
        {"table T\ncolumn A Long\nset B=1", "book.txt:3: table T has no column B"},
        {"table Unknown\nrow 1", "book.txt:2: table Unknown has no columns and is not a legacy table"},
        {"table T\ncolumn A Decimal", "book.txt:2: column needs a name and a type"},
        {"tabel T", "book.txt:1: unknown statement \"tabel\""},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            ReadDescription(text, "book.txt");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // rfind(message, 0) == 0 only checks that the message starts the error, so the reader
            // may append more text.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    // Appending 2>&1 brings the command's error text into the returned output so it can be
    // searched.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    status = pipe ? pclose(pipe) : -1;
    return output;
}

TEST(Description, CommandWritesABookAndReportsTheFaultyLine)
{
    ScratchDir dir;
    const std::string good = dir.File("good.txt");
    const std::string bad = dir.File("bad.txt");
    std::ofstream(good) << "table TBAcctType\nrow 1 | 现金\n";
    std::ofstream(bad) << "table TBAcctType\nrow 1 | 现金\nrow two | x\n";
    int status = 0;
    // The good book is written with --rc4, and the test checks only the exit status and that the
    // output file exists.
    RunCommand(std::string(LEGACYBOOK_COMMAND) + " write " + good + " " + dir.File("good.qv6") + " --rc4", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::ifstream(dir.File("good.qv6")).good());
    const std::string output =
        RunCommand(std::string(LEGACYBOOK_COMMAND) + " write " + bad + " " + dir.File("bad.qv6"), status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find(bad + ":3: column ID: not a number: \"two\""), std::string::npos) << output;
}

}  // namespace
