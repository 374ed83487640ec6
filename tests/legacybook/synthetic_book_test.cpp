/*
 * Tests SynthesizeLegacyBook. The same count and seed must give the same file bytes. Transactions
 * must refer only to rows that exist, and the chosen kinds and types must match fixed sets. Every
 * table of an encoded synthetic book must read back through libmdb with its row and column counts.
 * Column gathers the distinct integer values of one column, which the checks compare against.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "mdb_table.h"
#include "scratch_dir.h"
#include "tools/legacybook/legacy_book.h"

using namespace legacybook;

namespace {

std::set<int> Column(const Book& book, const char* table, const char* column)
{
    const Table* t = book.Find(table);
    const int index = t->ColumnIndex(column);
    std::set<int> values;
    // Collecting into a set drops duplicates and order, so only which values occur is compared.
    for (const auto& row : t->rows) values.insert(row[index].AsInt32());
    return values;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SyntheticBook, SameSeedGivesTheSameFile)
{
    ScratchDir dir;
    WriteJetFile(SynthesizeLegacyBook(3000, 11), dir.File("a.qv6"));
    WriteJetFile(SynthesizeLegacyBook(3000, 11), dir.File("b.qv6"));
    // A different seed must change the file bytes.
    WriteJetFile(SynthesizeLegacyBook(3000, 12), dir.File("c.qv6"));
    EXPECT_EQ(FileBytes(dir.File("a.qv6")), FileBytes(dir.File("b.qv6")));
    EXPECT_NE(FileBytes(dir.File("a.qv6")), FileBytes(dir.File("c.qv6")));
}

TEST(SyntheticBook, TransactionsNameExistingRowsAndCoverEveryKind)
{
    const Book book = SynthesizeLegacyBook(5000, 3);
    const Table& deals = *book.Find("TBTransaction");
    ASSERT_EQ(deals.rows.size(), 5000u);
    const std::set<int> accounts = Column(book, "TBStdAcct", "ID");
    const std::set<int> categories = Column(book, "TBCategory", "ID");
    const std::set<int> securities = Column(book, "TBSecurities", "TransObjID");
    const std::set<int> funds = Column(book, "TBOpenFund", "TransObjID");
    // Transaction types whose AssetID1 must name a security or an open fund.
    const std::set<int> trades = {13, 14, 15, 16, 18, 29, 30, 32, 62, 63, 69, 76};
    std::set<int> types;
    for (const auto& row : deals.rows) {
        const int type = row[deals.ColumnIndex("TransType")].AsInt32();
        types.insert(type);
        EXPECT_TRUE(accounts.count(row[deals.ColumnIndex("AcctNo1")].AsInt32()));
        const int second = row[deals.ColumnIndex("AcctNo2")].AsInt32();
        // An AcctNo2 of 0 stands for no second account. Any other value must be an existing
        // account.
        EXPECT_TRUE(second == 0 || accounts.count(second));
        EXPECT_TRUE(categories.count(row[deals.ColumnIndex("CategoryID")].AsInt32()));
        const int asset = row[deals.ColumnIndex("AssetID1")].AsInt32();
        if (trades.count(type)) {
            EXPECT_TRUE(securities.count(asset) || funds.count(asset)) << "type " << type;
        }
    }
    // Equality fails if any expected type is missing or any other type appears.
    EXPECT_EQ(types, (std::set<int>{1, 2, 4, 8, 9, 13, 14, 15, 16, 18, 29, 30, 31, 32, 46, 47, 48, 52, 62, 63, 68, 69,
                                    71, 72, 76, 77, 79, 80, 92}));
    EXPECT_EQ(Column(book, "TBStdAcct", "AcctType"), (std::set<int>{1, 2, 3, 4, 5, 6, 8, 10, 13}));
    EXPECT_EQ(Column(book, "TBDepositAcct", "Type"), (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Column(book, "TBInsure", "InsureType"), (std::set<int>{3, 7, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Column(book, "TBSecurities", "SecuType"), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Column(book, "TBPerson", "Type"), (std::set<int>{0, 1, 2}));
}

TEST(SyntheticBook, EveryTableReadsBackThroughLibmdb)
{
    ScratchDir dir;
    const Book book = SynthesizeLegacyBook(2000, 5);
    const std::string path = dir.File("synth.qv6");
    // Written with encoding on, so the read-back also covers encoded pages.
    WriteJetFile(book, path, WriteOptions{true, 0x0BADF00D, {}});
    for (const Table& table : book.tables) {
        SCOPED_TRACE(table.name);
        const MdbTable read = ReadMdbTable(path, table.name);
        EXPECT_EQ(read.rows.size(), table.rows.size());
        EXPECT_EQ(read.columns.size(), table.columns.size());
    }
    const MdbTable categories = ReadMdbTable(path, "TBCategory");
    // The first category's name must survive as UTF-8 text.
    EXPECT_EQ(categories.rows[0][1].text, "【收入】工资");
}

}  // namespace
