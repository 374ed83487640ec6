// A book as years of edits by Jet leave it (rows moved by updates, deleted rows, a
// dropped column, stale row counts, usage maps of the reference type) imports into the
// same ledger, identifiers included, as the same book written plainly without the
// deleted rows; the report says in one line that the stored row counts were stale.
#include <gtest/gtest.h>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/robustness/ledger_digest.h"
#include "tests/support/account_book.h"
#include "tools/legacybook/legacy_book.h"

namespace {

class JetHistoryImport : public qvtest::AccountBookTest {
protected:
    SharedWordSplitScope wordSplit;

    // Writes the book with `options` beside a workgroup file in `ledger`'s folder and
    // imports it into `ledger`, which becomes the current account book.
    std::string Import(const qvtest::TempLedger& into, const legacybook::WriteOptions& options,
                       TImportQv& engine)
    {
        SetAccountBook(into.Path(), "");
        const std::string book = into.Dir() + "/book.qv6";
        const std::string mdw = into.Dir() + "/qv.mdw";
        legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(300, 21), book, options);
        legacybook::WriteWorkgroupFile(mdw);
        const std::string answer = engine.DoImport(nullptr, book, into.Path(), mdw, into.Dir() + "/QelvarImport");
        Vexdb().Close();
        return answer;
    }
};

TEST_F(JetHistoryImport, GivesTheLedgerOfThePlainBook)
{
    TImportQv plain_engine;
    ASSERT_EQ(Import(ledger, {}, plain_engine), "");
    const qvtest::LedgerDigest plain = qvtest::DigestLedger(ledger.Path());
    ASSERT_GT(plain.at("DEAL").rows, 200);
    EXPECT_EQ(plain_engine.Report().Text().find("说明:"), std::string::npos);
    EXPECT_EQ(plain_engine.Report().Json().find("旧账簿中表记录的行数"), std::string::npos);

    qvtest::TempLedger edited;
    legacybook::WriteOptions options;
    options.history.moved_rows = 40;
    options.history.deleted_rows = 30;
    options.history.dropped_column = true;
    options.history.stale_row_counts = true;
    options.history.reference_maps = true;
    TImportQv engine;
    ASSERT_EQ(Import(edited, options, engine), "");
    const qvtest::LedgerDigest actual = qvtest::DigestLedger(edited.Path());
    for (const auto& [table, entry] : plain) {
        const auto found = actual.find(table);
        ASSERT_NE(found, actual.end()) << table;
        EXPECT_EQ(found->second.rows, entry.rows) << table;
        EXPECT_TRUE(found->second == entry) << "content of " << table;
    }
    EXPECT_EQ(actual.size(), plain.size());

    // The text wraps the note to the report's width; the JSON holds it whole.
    const std::string text = engine.Report().Text();
    EXPECT_NE(text.find("说明:"), std::string::npos) << text.substr(0, 600);
    const std::string json = engine.Report().Json();
    EXPECT_NE(json.find("\"bookNotes\": [\"旧账簿中"), std::string::npos);
    EXPECT_NE(json.find("TBTransaction 记录 601 行、实有 300 行"), std::string::npos);
}

}  // namespace
