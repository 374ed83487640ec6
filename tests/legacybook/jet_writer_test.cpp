/*
 * Tests WriteJetFile and WriteWorkgroupFile by reading what they write back through libmdb with
 * ReadMdbTable and MdbTableNames. The cases cover every column type at its edge values and a table
 * spread over many pages. They also cover long memos with and without encoded pages, the workgroup
 * file's layout and accounts, and the split of account columns between the legacy account tables.
 * The last test checks that values which do not fit are refused and that no file is left behind.
 * OneTable wraps a single table into a Book. ValuesTable is the shared table that the rejection
 * cases damage one value at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mdb_table.h"
#include "scratch_dir.h"
#include "tools/legacybook/legacy_book.h"

using namespace legacybook;

namespace {

// Returns the file's raw bytes so a marker string can be searched for in the stored pages.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Book OneTable(Table table)
{
    Book book;
    book.tables.push_back(std::move(table));
    return book;
}

// Row 1 holds the minimum of each numeric type, row 2 the maximum and awkward text, row 3 mostly
// nulls, and row 4 a Boolean given as the integer 1 and Currency given as text. Currency is given
// as text or as a double.
Table ValuesTable()
{
    Table table;
    table.name = "Values";
    table.columns = {{"ID", ColumnType::Long},      {"Name", ColumnType::Text, 20},  {"Yes", ColumnType::Boolean},
                     {"B", ColumnType::Byte},       {"I", ColumnType::Integer},      {"Amount", ColumnType::Currency},
                     {"F", ColumnType::Single},     {"D", ColumnType::Double},       {"When", ColumnType::DateTime},
                     {"Note", ColumnType::Memo}};
    table.rows = {
        {Variant(std::int32_t{-2147483647 - 1}), Variant("张三"), Variant(true), Variant(std::int32_t{0}),
         Variant(std::int32_t{-32768}), Variant("-250.5"), Variant(1.5), Variant(3.25), Variant::Date(29342),
         Variant("短")},
        {Variant(std::int32_t{2147483647}), Variant("O'Brien \"x\", 1|2"), Variant(false), Variant(std::int32_t{255}),
         Variant(std::int32_t{32767}), Variant("0.0001"), Variant(-0.5), Variant(-1e-3), Variant::Date(-18076),
         Variant("")},
        {Variant(std::int32_t{3}), Variant(""), Variant(), Variant(), Variant(), Variant(-0.01), Variant(), Variant(),
         Variant::DateTime(73051.5), Variant()},
        {Variant(std::int32_t{4}), Variant(), Variant(std::int32_t{1}), Variant(), Variant(), Variant("12345678.99"),
         Variant(), Variant(), Variant::DateTime(-1.25), Variant("mixed 中文 and ascii")},
    };
    return table;
}

TEST(JetWriter, EveryColumnTypeRoundTripsThroughLibmdb)
{
    ScratchDir dir;
    const std::string path = dir.File("values.qv6");
    // Default options, so pages are written unencoded.
    WriteJetFile(OneTable(ValuesTable()), path);

    const MdbTable read = ReadMdbTable(path, "Values");
    ASSERT_EQ(read.rows.size(), 4u);
    // Jet type codes: Long, Text, Yes/No, Byte, Integer, Currency, Single, Double, Date/Time, Memo.
    EXPECT_EQ(read.types, (std::vector<int>{4, 10, 1, 2, 3, 5, 6, 7, 8, 12}));
    // Expected text per column; "<null>" marks a NULL in the null mask.
    const std::vector<std::vector<std::string>> expected = {
        {"-2147483648", "张三", "1", "0", "-32768", "-250.5000", "1.5", "3.25", "", "短"},
        {"2147483647", "O'Brien \"x\", 1|2", "0", "255", "32767", "0.0001", "-0.5", "-0.001", "", ""},
        {"3", "", "0", "<null>", "<null>", "-0.0100", "<null>", "<null>", "", "<null>"},
        {"4", "<null>", "1", "<null>", "<null>", "12345678.9900", "<null>", "<null>", "", "mixed 中文 and ascii"},
    };
    // The stored day values of the When column, compared exactly in place of libmdb's date text.
    const double days[] = {29342, -18076, 73051.5, -1.25};
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + read.columns[c]);
            const MdbCell& cell = read.rows[r][c];
            if (c == 2) {
                // A null Boolean (row 3) must read back as No, because Yes/No has no separate
                // null.
                EXPECT_EQ(cell.null, expected[r][c] == "0");  // Yes/No lives in the null mask
            } else if (expected[r][c] == "<null>") {
                EXPECT_TRUE(cell.null);
            } else {
                EXPECT_FALSE(cell.null);
                // The When column's text is skipped, and its raw double is checked after the
                // column loop.
                if (c != 8) {
                    // Currency reads back with four decimals, so "-250.5" comes back as
                    // "-250.5000".
                    EXPECT_EQ(cell.text, expected[r][c]);
                }
            }
        }
        EXPECT_EQ(read.rows[r][8].raw, days[r]);
    }
}

TEST(JetWriter, TableOverManyPagesKeepsEveryRowInOrder)
{
    ScratchDir dir;
    const std::string path = dir.File("many.qv6");
    Table table;
    table.name = "Many";
    table.columns = {{"ID", ColumnType::Long}, {"Label", ColumnType::Text, 30}, {"Amount", ColumnType::Currency}};
    // 20000 rows cannot fit on one 4096-byte page, so the table must continue across many data
    // pages.
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        table.rows.push_back({Variant(std::int32_t{i}), Variant("第" + std::to_string(i) + "行"),
                              Variant(std::to_string(i) + ".0" + std::to_string(i % 10))});
    WriteJetFile(OneTable(table), path);

    EXPECT_GT(std::filesystem::file_size(path), 100u * 4096);
    // A file size that is a whole multiple of 4096 shows that only complete pages are written.
    EXPECT_EQ(std::filesystem::file_size(path) % 4096, 0u);
    const MdbTable read = ReadMdbTable(path, "Many");
    ASSERT_EQ(read.rows.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(read.rows[i][0].text, std::to_string(i));
        ASSERT_EQ(read.rows[i][1].text, "第" + std::to_string(i) + "行");
        // Currency text gains two zeros to reach four decimals: for i = 7 the value "7.07" reads
        // back as "7.0700".
        ASSERT_EQ(read.rows[i][2].text, std::to_string(i) + ".0" + std::to_string(i % 10) + "00");
    }
}

TEST(JetWriter, LongMemosAndEncodedPagesReadBackWhole)
{
    ScratchDir dir;
    Table table;
    table.name = "Memos";
    table.columns = {{"ID", ColumnType::Long}, {"Note", ColumnType::Memo}, {"Tag", ColumnType::Text, 40}};
    // The last note is 4000 copies of a three-byte UTF-8 character, 12000 bytes in all.
    const std::vector<std::string> notes = {
        "inline", std::string(1000, 'a'), std::string(4000, 'b'),  // one long-value row, then a chain
        [] { std::string s; for (int i = 0; i < 4000; ++i) s += "长"; return s; }(),
    };
    for (std::size_t i = 0; i < notes.size(); ++i)
        table.rows.push_back({Variant(static_cast<std::int32_t>(i)), Variant(notes[i]), Variant("UNENCODEDMARKER")});
    const std::string plain = dir.File("plain.qv6");
    const std::string encoded = dir.File("encoded.qv6");
    WriteJetFile(OneTable(table), plain);
    // The same table is written once plain and once with the encoding options, so both files must
    // decode to identical rows.
    WriteJetFile(OneTable(table), encoded, WriteOptions{true, 0x5A17C3E9, {}});

    // The marker appears in the plain file's bytes but not in the encoded file's bytes, yet both
    // read back below.
    EXPECT_NE(ReadBytes(plain).find("UNENCODEDMARKER"), std::string::npos);
    EXPECT_EQ(ReadBytes(encoded).find("UNENCODEDMARKER"), std::string::npos);
    for (const std::string& path : {plain, encoded}) {
        SCOPED_TRACE(path);
        const MdbTable read = ReadMdbTable(path, "Memos");
        ASSERT_EQ(read.rows.size(), notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(read.rows[i][1].text, notes[i]) << "memo " << i;
            EXPECT_EQ(read.rows[i][2].text, "UNENCODEDMARKER");
        }
    }
}

// The default workgroup file looks like one Jet writes: its signature, the columns of
// its account table and the built-in accounts, beside the import's user.
TEST(JetWriter, WorkgroupFileHasJetsLayoutAndHoldsTheImportUser)
{
    ScratchDir dir;
    const std::string path = dir.File("qv.mdw");
    WriteWorkgroupFile(path);

    // Bytes 4 to 19 of the file must hold Jet's signature text, including its trailing NUL.
    EXPECT_EQ(ReadBytes(path).substr(4, 16), std::string("Jet System DB  \0", 16));
    // MdbTableNames leaves out system tables, and MSysAccounts is the only table, so the list is
    // empty.
    EXPECT_TRUE(MdbTableNames(path).empty());  // MSysAccounts is a system table
    const MdbTable accounts = ReadMdbTable(path, "MSysAccounts");
    ASSERT_EQ(accounts.columns, (std::vector<std::string>{"Name", "SID", "Password", "FGroup", "OLDSID"}));
    EXPECT_EQ(accounts.types, (std::vector<int>{10, 9, 9, 1, 9}));
    std::vector<std::string> names;
    // An account with a non-null FGroup is a group, and is marked "+group" here.
    for (const auto& row : accounts.rows) names.push_back(row[0].text + (row[3].null ? "" : "+group"));
    EXPECT_EQ(names, (std::vector<std::string>{"Admins+group", "Users+group", "Engine", "Creator", "admin",
                                               kWorkgroupUser}));
}

TEST(JetWriter, LegacySchemaJoinsWithoutAmbiguousColumns)
{
    ScratchDir dir;
    const std::string path = dir.File("schema.qv6");
    // The legacy schema's tables must come out in exactly this order.
    const Book schema = LegacySchema();
    WriteJetFile(schema, path);
    EXPECT_EQ(MdbTableNames(path),
              (std::vector<std::string>{"TBPerson", "TBCurrency", "TBSecurities", "TBOpenFund", "TBAcctType",
                                        "TBStdAcct", "TBAcctDetail", "TBDepositAcct", "TBCreditCardAcct", "TBInsure",
                                        "TBInsureAcctInfo", "TBCategory", "TBTransaction"}));
    // The account query names these columns unqualified next to A.*.
    for (const char* column : {"InstitutionID", "AcctNo", "CardNo", "ClientNo", "Rate", "Contact", "Tele", "IsOnline",
                               "AcctID", "GroupID", "BankID", "Password", "Note"}) {
        // ColumnIndex is negative for a missing column. Each listed column must be in TBAcctDetail
        // and absent from TBStdAcct.
        EXPECT_GE(schema.Find("TBAcctDetail")->ColumnIndex(column), 0) << column;
        EXPECT_LT(schema.Find("TBStdAcct")->ColumnIndex(column), 0) << column;
    }
}

// One rejection case: a trace name, a function that breaks a copy of ValuesTable, and the message
// that must follow the path.
struct BadBook {
    const char* name;
    void (*damage)(Table&);
    const char* message;
};

TEST(JetWriter, RefusesValuesThatDoNotFitAndLeavesNoFile)
{
    // Row numbers in the messages count from 1, so a change to rows[0] is reported as row 1.
    const BadBook cases[] = {
        {"text too long", [](Table& t) { t.rows[0][1] = Variant(std::string(21, 'x')); },
         "table Values, row 1, column Name: text longer than 20 characters"},
        {"byte out of range", [](Table& t) { t.rows[1][3] = Variant(std::int32_t{256}); },
         "table Values, row 2, column B: number out of range 0..255: 256"},
        {"fraction in an integer", [](Table& t) { t.rows[0][4] = Variant(1.5); },
         "table Values, row 1, column I: not a whole number: 1.5"},
        {"currency not a number", [](Table& t) { t.rows[2][5] = Variant("12,50"); },
         "table Values, row 3, column Amount: not a number: \"12,50\""},
        {"missing value", [](Table& t) { t.rows[3].pop_back(); }, "table Values, row 4, row has 9 values for 10 columns"},
        {"row larger than a page",
         [](Table& t) {
             // Nine Text 255 columns each filled with 250 ASCII characters and one three-byte
             // character push a single row past a page. Only the "row of" prefix of that message
             // is checked.
             for (int i = 0; i < 9; ++i) t.columns.push_back({"Wide" + std::to_string(i), ColumnType::Text, 255});
             for (auto& row : t.rows) row.resize(t.columns.size(), Variant(std::string(250, 'z') + "一"));
         },
         "table Values, row 1, row of"},
    };
    ScratchDir dir;
    for (const BadBook& bad : cases) {
        SCOPED_TRACE(bad.name);
        Table table = ValuesTable();
        bad.damage(table);
        const std::string path = dir.File("bad.qv6");
        try {
            WriteJetFile(OneTable(table), path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The error begins with the target path and ": ", then the table, row and column.
            EXPECT_EQ(std::string(e.what()).rfind(path + ": " + bad.message, 0), 0u) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        // After a failed write, neither the target nor its ".part" file may remain.
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
    // Writing into a folder that does not exist must also throw.
    EXPECT_THROW(WriteJetFile(OneTable(ValuesTable()), dir.File("missing-folder/x.qv6")), std::runtime_error);
}

}  // namespace
