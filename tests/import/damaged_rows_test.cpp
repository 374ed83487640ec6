// Books with damaged values in single rows: a date the ledger cannot hold, a number that
// is not one, a text holding NUL, a memo whose long-value pointer leads nowhere. Each
// costs at most its own row; the import runs to its end and the report names what was
// wrong. The books are real Jet files; the damage is written into them the way a
// damaged file holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tests/support/legacy_book_files.h"
#include "tools/legacybook/jet_values.h"
#include "tools/legacybook/legacy_book.h"

namespace {

using qvtest::SqlRow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr const char* kAccounts = R"(
table TBStdAcct
set ID=1 | Name=BankA | AcctType=2
set ID=2 | Name=BankB | AcctType=2
table TBCategory
set ID=1 | CName=【支出】餐饮 | CType=0
)";

class DamagedRows : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        AccountBookTest::SetUp();
        DetailLogPath.clear();
    }

    // Writes the book (with `adjust` applied), optionally damages the file, and imports
    // it; the import must run to its end.
    void Import(const std::string& description, const std::function<void(legacybook::Book&)>& adjust = {},
                const std::function<void(const std::string&)>& damage = {})
    {
        const qvtest::LegacyBookFiles files = qvtest::WriteLegacyBook(ledger.Dir(), description, adjust);
        if (damage)
            damage(files.book);
        ASSERT_EQ(engine.DoImport(nullptr, files.book, ledger.Path(), files.workgroup, ledger.Dir() + "/QelvarImport"),
                  "");
        ASSERT_EQ(engine.Report().Outcome(), ImportOutcome::Completed);
    }

    const ReportRow& Transaction(std::int32_t id) const
    {
        for (const ReportRow& row : engine.Report().Rows(LegacyTable::Transaction))
            if (row.legacyId == id)
                return row;
        throw std::runtime_error("no report row for transaction " + std::to_string(id));
    }

    std::string DateOfDeal(std::int32_t legacyId) const
    {
        const ReportRow& row = Transaction(legacyId);
        EXPECT_EQ(row.disposition, Disposition::Imported) << SkipReasonText(row.reason, row.detail);
        if (row.refs.empty())
            return "";
        return ledger.Scalar("select DEAL_DATE from DEAL where DEAL_ID=" + std::to_string(row.refs.front().id));
    }

    // Sets `column` of the TBTransaction row with `id` to `value`.
    static void SetCell(legacybook::Book& book, int id, const char* column, const Variant& value)
    {
        legacybook::Table& table = *book.Find("TBTransaction");
        const int idColumn = table.ColumnIndex("ID");
        for (auto& row : table.rows)
            if (row[idColumn].AsInt32() == id)
                row[table.ColumnIndex(column)] = value;
    }

    TImportQv engine;
};

// One spending row per case, with the case's TDate as the stored day number.
TEST_F(DamagedRows, DateOutsideTheDateTypeCostsItsRowOnlyAndReadableDatesStayExact)
{
    struct Case {
        double days;
        const char* kept;     // the ledger's DEAL_DATE, or nullptr when the row is skipped
        const char* shown;    // part of the skip reason: the raw value
    };
    const Case cases[] = {
        {40183, "2010-01-05", nullptr},
        {-1.25, "1899-12-29", nullptr},   // Jet's form of 1899-12-29 06:00
        {-693593, "0001-01-01", nullptr},
        {2958465.5, "9999-12-31", nullptr},
        {2958466, nullptr, "10000-01-01"},
        {3000000, nullptr, "10113-09-19"},
        {-693594, nullptr, "日数 -693594"},
        {kNaN, nullptr, "TDate=NaN"},
        {kInf, nullptr, "TDate=INF"},
    };
    std::string rows = std::string(kAccounts) + "table TBTransaction\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows += "set ID=" + std::to_string(i + 1) +
                " | AcctNo1=1 | TDate=2010-01-01 | TransType=2 | CategoryID=1 | Sum1=1.00 | Description=d\n";
    Import(rows, [&](legacybook::Book& book) {
        for (std::size_t i = 0; i < std::size(cases); ++i)
            SetCell(book, static_cast<int>(i + 1), "TDate", Variant::DateTime(cases[i].days));
    });

    int skipped = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto id = static_cast<std::int32_t>(i + 1);
        SCOPED_TRACE("TDate " + std::to_string(c.days));
        if (c.kept) {
            EXPECT_EQ(DateOfDeal(id), c.kept);
            continue;
        }
        ++skipped;
        const ReportRow& row = Transaction(id);
        EXPECT_EQ(row.disposition, Disposition::Skipped);
        const std::string reason = SkipReasonText(row.reason, row.detail);
        EXPECT_EQ(reason.rfind("日期无效：", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.shown), std::string::npos) << reason;
    }
    EXPECT_EQ(ledger.Count("DEAL"), static_cast<long long>(std::size(cases)) - skipped);
    const std::string summary = engine.Report().Summary();
    EXPECT_NE(summary.find("日期无效"), std::string::npos) << summary;
    EXPECT_EQ(engine.Report().Counts(LegacyTable::Transaction).skipped, skipped);
}

// A value that is not a number is named in the reason, and nothing of its row reaches the
// ledger. Sum1 and Sum2 are Currency in the product's books, which holds no NaN; a book
// that keeps them as Double can.
TEST_F(DamagedRows, NumberThatIsNotOneSkipsItsRowBeforeAnythingIsWritten)
{
    struct Case {
        const char* column;
        double value;
        const char* reason;
    };
    const Case cases[] = {
        {"price", kNaN, "不是有效数字：price=NaN"},
        {"price", kInf, "不是有效数字：price=INF"},
        {"Sum1", -kInf, "不是有效数字：Sum1=-INF"},
        {"Sum2", kNaN, "不是有效数字：Sum2=NaN"},
        {"Commission2", kInf, "不是有效数字：Commission2=INF"},
    };
    std::string rows = std::string(kAccounts) + "table TBTransaction\n";
    for (std::size_t i = 0; i <= std::size(cases); ++i)
        rows += "set ID=" + std::to_string(i + 1) +
                " | AcctNo1=1 | AcctNo2=2 | TDate=2010-01-05 | TransType=4 | Sum1=5.00 | Description=t\n";
    Import(rows, [&](legacybook::Book& book) {
        legacybook::Table& table = *book.Find("TBTransaction");
        for (const char* amount : {"Sum1", "Sum2"})
            table.columns[table.ColumnIndex(amount)].type = legacybook::ColumnType::Double;
        for (auto& row : table.rows)
            for (const char* amount : {"Sum1", "Sum2"})
                if (!row[table.ColumnIndex(amount)].IsNull())
                    row[table.ColumnIndex(amount)] = Variant(5.0);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            SetCell(book, static_cast<int>(i + 1), cases[i].column, Variant(cases[i].value));
    });

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ReportRow& row = Transaction(static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(row.disposition, Disposition::Skipped);
        EXPECT_EQ(SkipReasonText(row.reason, row.detail), cases[i].reason);
    }
    // Only the last, sound transfer is written: its two halves and its fee row.
    EXPECT_EQ(Transaction(static_cast<std::int32_t>(std::size(cases) + 1)).disposition, Disposition::Imported);
    EXPECT_EQ(ledger.Count("DEAL"), 3);
    EXPECT_EQ(ledger.Count("DEAL", "CASH_CHANGE <> 5 AND CASH_CHANGE <> 0"), 0);
}

// NUL characters end the statements the ledger is written with; they are dropped from
// every text the book gives, and the rows stay.
TEST_F(DamagedRows, TextsHoldingNulKeepTheirRowsWithoutIt)
{
    const std::string nul(1, '\0');
    Import(std::string(kAccounts) + "table TBTransaction\n"
                                    "set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=2 | CategoryID=1 | Sum1=8.00\n",
           [&](legacybook::Book& book) {
               SetCell(book, 1, "Description", Variant("午" + nul + "饭" + nul));
               legacybook::Table& accounts = *book.Find("TBStdAcct");
               accounts.rows[0][accounts.ColumnIndex("Name")] = Variant("Bank" + nul + "A");
           });

    EXPECT_EQ(Transaction(1).disposition, Disposition::Imported);
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_DESC='{餐饮}午饭'"), 1);
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME='BankA'"), 1);
}

// A write the ledger refuses costs its row; the reason is plain words, not the statement.
TEST_F(DamagedRows, ARefusedWriteIsReportedWithoutItsStatement)
{
    ledger.Exec("CREATE TRIGGER refuse_deal BEFORE INSERT ON DEAL WHEN NEW.DEAL_DESC LIKE '%refused%' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Import(std::string(kAccounts) + "table TBTransaction\n"
                                    "set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=2 | Sum1=8.00 | Description=refused\n"
                                    "set ID=2 | AcctNo1=1 | TDate=2010-01-06 | TransType=2 | Sum1=9.00 | Description=kept\n");

    const ReportRow& refused = Transaction(1);
    EXPECT_EQ(refused.disposition, Disposition::Skipped);
    EXPECT_EQ(SkipReasonText(refused.reason, refused.detail), "写入失败：账簿数据库没有接受这次写入");
    EXPECT_EQ(engine.Report().Text().find("INSERT"), std::string::npos);
    EXPECT_EQ(Transaction(2).disposition, Disposition::Imported);
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_DESC='kept'"), 1);
}

// Points the long-value pointer of the memo of `storedBytes` bytes at `pointer` (page
// number times 256 plus row). The memo header is its stored length with the one-row flag,
// the pointer, and four zero bytes.
void DamageLongValuePointer(const std::string& path, std::size_t storedBytes, std::uint32_t pointer)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::uint32_t lengthWord = static_cast<std::uint32_t>(storedBytes) | 0x40000000u;
    std::size_t found = std::string::npos;
    for (std::size_t at = 0; at + 12 <= bytes.size(); ++at) {
        std::uint32_t word = 0;
        std::uint32_t tail = 0;
        std::memcpy(&word, bytes.data() + at, 4);
        std::memcpy(&tail, bytes.data() + at + 8, 4);
        if (word == lengthWord && tail == 0) {
            ASSERT_EQ(found, std::string::npos) << "the memo header is not unique";
            found = at;
        }
    }
    ASSERT_NE(found, std::string::npos) << "no memo header of " << storedBytes << " bytes";
    file.clear();
    file.seekp(static_cast<std::streamoff>(found + 4));
    file.write(reinterpret_cast<const char*>(&pointer), 4);
    ASSERT_TRUE(file.good());
}

// A memo kept on a long-value page whose pointer is damaged reads as empty; its row is
// kept and the report names the table, the row and the column. A sound long memo beside
// them reads whole.
TEST_F(DamagedRows, MemoWithADamagedLongValuePointerIsNamedInTheReport)
{
    struct Case {
        int account;
        std::size_t length;  // of the note, which tells the memo headers apart
        std::uint32_t pointer;
    };
    const Case cases[] = {
        {1, 150, 0x7FFF00u},           // a page beyond the file
        {2, 151, (3u << 8) | 200u},    // a row beyond those of its page
        {3, 152, 0u},                  // no pointer at all
    };
    std::string description = "table TBStdAcct\n";
    for (int id = 1; id <= 4; ++id)
        description += "set ID=" + std::to_string(id) + " | Name=Bank" + std::to_string(id) + " | AcctType=2\n";
    description += "table TBAcctDetail\n";
    for (const Case& c : cases)
        description += "set AcctID=" + std::to_string(c.account) + " | GroupID=0 | Note=" + std::string(c.length, 'n') +
                       "\n";
    description += "set AcctID=4 | GroupID=0 | Note=" + std::string(300, 's') + "\n";
    Import(description, {}, [&](const std::string& book) {
        for (const Case& c : cases) {
            const std::size_t stored = legacybook::detail::EncodeVariableValue(
                                           {"Note", legacybook::ColumnType::Memo}, Variant(std::string(c.length, 'n')))
                                           .size();
            DamageLongValuePointer(book, stored, c.pointer);
        }
    });

    const ImportReport& report = engine.Report();
    EXPECT_EQ(report.Counts(LegacyTable::Account).imported, 4);
    ASSERT_EQ(report.DamagedFields().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string row = "AcctID=" + std::to_string(cases[i].account);
        SCOPED_TRACE(row);
        EXPECT_EQ(report.DamagedFields()[i].table, "TBAcctDetail");
        EXPECT_EQ(report.DamagedFields()[i].row, row);
        EXPECT_EQ(report.DamagedFields()[i].column, "Note");
        EXPECT_NE(report.Summary().find("TBAcctDetail " + row + " 列 Note"), std::string::npos) << report.Summary();
        EXPECT_NE(report.Json().find(R"({"table": "TBAcctDetail", "row": ")" + row + R"(", "column": "Note"})"),
                  std::string::npos);
    }
}

}  // namespace
