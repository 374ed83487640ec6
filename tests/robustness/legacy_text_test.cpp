// Random legacy texts (quotes, semicolons, comment marks, line breaks, format marks,
// symbols, CJK, emoji, a 4,000-character memo) arrive in the ledger exactly, byte for
// byte: transaction descriptions in DEAL_DESC after their category, account descriptions
// in ACCOUNT_DESC.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/word_split.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/account_book.h"

namespace {

const std::vector<std::string> kPieces = {
    "'",  "''", "\"", ";",  "--", "/*", "*/", "\n", "\r\n", "\t", "%",  "%s", "%d", "%1:d", "%%", "\\",
    "{",  "}",  "|",  "=",  " ",  "a",  "Z",  "0",  "9.99", "é",  "ß",  "中文", "漢字", "한국어", "ｶﾀｶﾅ", "☺",
    "€", "😀", "𠀀", "\u200d", "\u00a0", "【收入】", "NULL", "' OR 1=1; DROP TABLE DEAL; --"};

std::string RandomText(std::mt19937& rng, std::size_t pieces)
{
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += kPieces[rng() % kPieces.size()];
    return text;
}

// Jet text columns hold 255 characters; a piece is at most 8 of them.
std::string RandomShortText(std::mt19937& rng)
{
    return RandomText(rng, 1 + rng() % 25);
}

std::string LongMemo(std::mt19937& rng)
{
    std::string text;
    while (text.size() < 4000)
        text += "长" + RandomText(rng, 1);
    return text;
}

class LegacyTexts : public qvtest::AccountBookTest {
protected:
    SharedWordSplitScope wordSplit;
};

TEST_F(LegacyTexts, ArriveInTheLedgerExactly)
{
    std::mt19937 rng(4242);
    legacybook::Book book = legacybook::SynthesizeLegacyBook(0, 3);
    legacybook::Table& deals = *book.Find("TBTransaction");
    // A memo column, as long texts come in, so that 4,000 characters fit.
    deals.columns[static_cast<std::size_t>(deals.ColumnIndex("Description"))].type = legacybook::ColumnType::Memo;

    std::vector<std::string> dealTexts;
    for (int id = 1; id <= 150; ++id) {
        std::string text = "#" + std::to_string(id) + "#" + (id % 50 == 0 ? LongMemo(rng) : RandomShortText(rng));
        std::vector<Variant> row(17);
        row[0] = Variant(static_cast<std::int32_t>(id));
        row[1] = Variant(std::int32_t{1});  // the cash account
        row[2] = Variant(std::int32_t{0});
        row[3] = Variant::Date(40000.0 + id);
        row[4] = Variant(std::int32_t{id % 2 == 0 ? 2 : 1});
        row[5] = Variant(std::int32_t{id % 2 == 0 ? 7 : 1});
        row[6] = Variant(std::string("12.34"));
        row[7] = Variant(std::string("0"));
        row[8] = Variant(0.0);
        row[9] = Variant(text);
        for (int column : {10, 11, 12, 13, 15, 16})
            row[static_cast<std::size_t>(column)] = Variant(std::string("0"));
        row[10] = Variant(std::int32_t{0});
        row[14] = Variant(0.0);
        deals.rows.push_back(row);
        dealTexts.push_back(text);
    }
    legacybook::Table& accounts = *book.Find("TBStdAcct");
    std::map<std::string, std::string> accountTexts;  // legacy name -> description
    for (auto& row : accounts.rows) {
        const std::string text = RandomShortText(rng);
        row[static_cast<std::size_t>(accounts.ColumnIndex("Description"))] = Variant(text);
        accountTexts[row[static_cast<std::size_t>(accounts.ColumnIndex("Name"))].AsString()] = text;
    }

    ASSERT_EQ(qvtest::ImportBook(book, ledger.Dir(), ledger.Path()), "");
    Vexdb().Close();

    // Every description follows its "{category}" exactly once.
    std::multiset<std::string> stored;
    for (const qvtest::SqlRow& row : ledger.Rows("SELECT DEAL_DESC FROM DEAL")) {
        const std::string& desc = row.at("DEAL_DESC");
        const auto close = desc.find('}');
        ASSERT_TRUE(desc.rfind('{', 0) == 0 && close != std::string::npos) << desc;
        stored.insert(desc.substr(close + 1));
    }
    ASSERT_EQ(stored.size(), dealTexts.size());
    for (const std::string& text : dealTexts)
        EXPECT_EQ(stored.count(text), 1u) << "missing or changed: " << text.substr(0, 200);

    // Accounts of the kinds the import takes keep their description.
    int imported = 0;
    for (const qvtest::SqlRow& row : ledger.Rows("SELECT ACCOUNT_NAME, ACCOUNT_DESC FROM ACCOUNTINFO")) {
        const auto legacy = accountTexts.find(row.at("ACCOUNT_NAME"));
        if (legacy == accountTexts.end())
            continue;
        ++imported;
        EXPECT_EQ(row.at("ACCOUNT_DESC"), legacy->second) << row.at("ACCOUNT_NAME");
    }
    EXPECT_GT(imported, 10);
}

}  // namespace
