/*
 * Tests the change-tracking functions that mark, load and save rows of TABLE_COL_INFO, using a
 * fixture ledger whose PROD rows and tracking rows are laid out in SetUp. Each test calls
 * MarkTableColInfo, LoadTableColInfo or SaveTableColInfo and then reads the tracking table back,
 * either through StateOf or through the ledger's row and count queries. Some tests first create a
 * trigger that aborts updates of one chosen row, to show how a failed write is reported.
 */
#include <gtest/gtest.h>

#include "ledger/change_tracking.h"
#include "storage/zr_database.h"
#include "tests/support/account_book.h"

namespace {

class ChangeTracking : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        qvtest::AccountBookTest::SetUp();
        // Products of account 10 (selected by the where clause) and 11 (not selected), and
        // their tracking rows: one each for A, B and the quoted key, two for D, none for E.
        ledger.Exec(
            "INSERT INTO PROD (PRODID, ACCOUNTID, UPDATE_CHECK) VALUES"
            " (1, 10, 'A'), (2, 10, 'B'), (3, 10, NULL), (4, 10, ''), (5, 11, 'C'),"
            " (6, 10, 'D'), (7, 10, 'E'), (8, 10, 'O''K');"
            "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, KEY_ID, UPDATE_STATE, COL_VERSION) VALUES"
            " ('PROD', 'A', 'k1', '10A', 'v1'), ('PROD', 'B', NULL, '10U', NULL), ('PROD', 'C', 'k3', '10A', 'v3'),"
            " ('PROD', 'D', 'd1', '10A', 'v'), ('PROD', 'D', 'd2', '10A', 'v'), ('PROD', '', 'e', '10A', 'v'),"
            " ('ACCOUNT_RELA', 'A', 'r', '10A', 'v'), ('PROD', 'O''K', 'q', '10A', 'v');");
    }

    // Joins the UPDATE_STATE of every matching row with commas, so D's two rows read "10A,10A".
    // The update check is pasted between quotes as it stands, so callers double any quote
    // themselves, as in "O''K".
    std::string StateOf(const std::string& table, const std::string& updateCheck) const
    {
        return ledger.Scalar("SELECT group_concat(UPDATE_STATE) FROM TABLE_COL_INFO WHERE TABLE_NAME = '" + table +
                             "' AND UPDATE_CHECK = '" + updateCheck + "'");
    }
};

TEST_F(ChangeTracking, MarkSetsTheStateOfEveryTrackedRowTheClauseSelects)
{
    // A row is marked only when its UPDATE_CHECK matches a product that the clause selects. The
    // checks below show which rows stay at 10A.
    EXPECT_TRUE(MarkTableColInfo("PROD", "10U", " WHERE ACCOUNTID=10"));

    qvtest::SqlRow a = ledger.Row("TABLE_COL_INFO", "TABLE_NAME = 'PROD' AND UPDATE_CHECK = 'A'");
    EXPECT_EQ(a["UPDATE_STATE"], "10U");
    EXPECT_EQ(a["KEY_ID"], "k1");
    EXPECT_EQ(a["COL_VERSION"], "v1");
    // A row already marked is written again; its NULLs come back as empty texts.
    EXPECT_EQ(StateOf("PROD", "B"), "10U");
    EXPECT_EQ(ledger.Count("TABLE_COL_INFO", "UPDATE_CHECK = 'B' AND KEY_ID = '' AND COL_VERSION = ''"), 1);
    // The key O'K itself holds a quote, so marking has to carry the quote through its own
    // statement.
    EXPECT_EQ(StateOf("PROD", "O''K"), "10U");

    // Not selected, ambiguous, keyed by an empty UPDATE_CHECK, or of another table.
    EXPECT_EQ(StateOf("PROD", "C"), "10A");
    EXPECT_EQ(StateOf("PROD", "D"), "10A,10A");
    EXPECT_EQ(StateOf("PROD", ""), "10A");
    EXPECT_EQ(StateOf("ACCOUNT_RELA", "A"), "10A");
}

TEST_F(ChangeTracking, MarkWithAClauseThatSelectsNothingChangesNothing)
{
    // PRODID 999 does not exist, so the only row holding 10U is B's, which the fixture set
    // beforehand.
    EXPECT_TRUE(MarkTableColInfo("PROD", "10U", " WHERE PRODID=999"));
    EXPECT_EQ(ledger.Count("TABLE_COL_INFO", "UPDATE_STATE = '10U'"), 1);
}

TEST_F(ChangeTracking, MarkPassesOnAFailingSelection)
{
    // The clause is applied to PROD, so an unknown column makes storage throw StorageError, and
    // the throw reaches the caller instead of being turned into false.
    EXPECT_THROW(MarkTableColInfo("PROD", "10U", " WHERE NO_SUCH_COLUMN=1"), StorageError);
}

TEST_F(ChangeTracking, AFailedUpdateIsReportedAndTheWalkGoesOn)
{
    // The trigger aborts any update of the tracking row keyed A, so only that one row can fail.
    ledger.Exec(
        "CREATE TRIGGER refuse_a BEFORE UPDATE ON TABLE_COL_INFO WHEN OLD.UPDATE_CHECK = 'A'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    auto tracking = LoadTableColInfo("PROD", "A");
    ASSERT_NE(tracking, nullptr);
    tracking->UPDATE_STATE = "10U";
    // Saving the loaded row runs into the trigger, so the save returns false and the stored state
    // stays 10A.
    EXPECT_FALSE(SaveTableColInfo(*tracking));
    EXPECT_EQ(StateOf("PROD", "A"), "10A");

    // Marking returns false because A failed, yet another selected row is still marked, so one
    // failure does not stop the walk over the rows.
    EXPECT_FALSE(MarkTableColInfo("PROD", "10U", " WHERE ACCOUNTID=10"));
    EXPECT_EQ(StateOf("PROD", "A"), "10A");
    EXPECT_EQ(StateOf("PROD", "O''K"), "10U");
}

TEST_F(ChangeTracking, LoadFindsExactlyOneTrackingRow)
{
    auto a = LoadTableColInfo("PROD", "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TABLE_NAME, "PROD");
    EXPECT_EQ(a->UPDATE_CHECK, "A");
    EXPECT_EQ(a->KEY_ID, "k1");
    EXPECT_EQ(a->UPDATE_STATE, "10A");
    EXPECT_EQ(a->COL_VERSION, "v1");
    // The loaded STATE is expected to be empty, not the base class default of 10A.
    EXPECT_EQ(a->STATE, "");

    auto b = LoadTableColInfo("PROD", "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->KEY_ID, "");

    // Unlike StateOf, this call passes the key raw, with a single quote.
    EXPECT_NE(LoadTableColInfo("PROD", "O'K"), nullptr);
    // D has two tracking rows and E has none, and both give nullptr, so a load succeeds only when
    // it finds exactly one row.
    EXPECT_EQ(LoadTableColInfo("PROD", "D"), nullptr);
    EXPECT_EQ(LoadTableColInfo("PROD", "E"), nullptr);
}

}  // namespace
