// The ledger a mid-size book yields is held to a recorded digest, row for row, so that
// changes made for speed (caching, statement handling, indexes, transaction strategy)
// cannot alter what an import writes. The book has every legacy type, trades over many
// holdings, and dates shuffled against the IDs with two transactions to a day.
//
// After a deliberate change of the import's output, record the digest again with
//   QV_WRITE_LEDGER_DIGEST=1 ctest -R LedgerContent
// and review the difference; QV_KEEP_TEST_FILES keeps the ledger for inspection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/word_split.h"
#include "tests/robustness/ledger_digest.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/account_book.h"

namespace {

const std::string kDigestFile = std::string(QV_SOURCE_DIR) + "/tests/robustness/data/shuffled-1200.digest";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LedgerContent : public qvtest::AccountBookTest {
protected:
    SharedWordSplitScope wordSplit;
};

TEST_F(LedgerContent, ShuffledBookGivesTheRecordedLedger)
{
    ASSERT_EQ(qvtest::ImportBook(qvtest::ShuffledDateBook(1200, 77), ledger.Dir(), ledger.Path()), "");
    Vexdb().Close();

    const qvtest::LedgerDigest actual = qvtest::DigestLedger(ledger.Path());
    if (std::getenv("QV_WRITE_LEDGER_DIGEST") != nullptr) {
        std::ofstream(kDigestFile, std::ios::binary) << qvtest::FormatDigest(actual);
        GTEST_SKIP() << "digest recorded in " << kDigestFile;
    }
    const qvtest::LedgerDigest expected = qvtest::ParseDigest(ReadFile(kDigestFile));
    ASSERT_FALSE(expected.empty()) << "no digest in " << kDigestFile;
    for (const auto& [table, entry] : expected) {
        auto found = actual.find(table);
        ASSERT_NE(found, actual.end()) << table << " is missing";
        EXPECT_EQ(found->second.rows, entry.rows) << "rows of " << table;
        EXPECT_TRUE(found->second == entry) << "content of " << table << " changed";
    }
    EXPECT_EQ(actual.size(), expected.size());
    // Transactions really sit out of ID order, so the ledger-wide order was exercised.
    EXPECT_GT(ledger.Count("DEAL D", "EXISTS (SELECT 1 FROM DEAL E WHERE E.DEAL_ID > D.DEAL_ID AND "
                                     "E.SEQ_NBR < D.SEQ_NBR)"),
              500);
}

}  // namespace
