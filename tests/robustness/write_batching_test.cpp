// Batched commits of the wrapper: what another connection sees, and that failures,
// transactions and the end of batching leave the rows before them committed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/account_book.h"

namespace {

class WriteBatching : public qvtest::AccountBookTest {
protected:
    void Insert(int id) { ASSERT_TRUE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('T', " +
                                                std::to_string(id) + ")")); }
    long long Seen() const { return ledger.Count("USEFUL_INFO", "OBJ_TYPE='T'"); }
};

TEST_F(WriteBatching, RowsAreHeldUntilTheBatchEndsThenCommitted)
{
    {
        TBookWriteBatching batching(60000);
        Insert(1);
        Insert(2);
        EXPECT_EQ(GetDataBySql("SELECT count(*) AS N FROM USEFUL_INFO WHERE OBJ_TYPE='T'").AsInteger("N"), 2);
        EXPECT_EQ(Seen(), 0);
    }
    EXPECT_EQ(Seen(), 2);
}

TEST_F(WriteBatching, AnOldBatchIsCommittedAtTheNextWrite)
{
    TBookWriteBatching batching(1);
    Insert(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Insert(2);
    EXPECT_EQ(Seen(), 1);
}

TEST_F(WriteBatching, AFailingStatementIsUndoneAloneAndCommitsWhatCameBefore)
{
    TBookWriteBatching batching(60000);
    Insert(1);
    // The second row fails on the missing column after the first one was inserted.
    EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('T', 2);"
                           "INSERT INTO USEFUL_INFO(OBJ_TYPE, NO_SUCH_COLUMN) VALUES('T', 3)"));
    EXPECT_EQ(Seen(), 2);
    // Changes the first row, then overflows on the second: the first change is undone.
    EXPECT_FALSE(ExecBySql("UPDATE USEFUL_INFO SET OBJ_ID = CASE WHEN OBJ_ID = '2' THEN "
                           "abs(-9223372036854775807 - 1) ELSE OBJ_ID + 10 END WHERE OBJ_TYPE='T'"));
    Insert(5);
    EXPECT_EQ(GetDataBySql("SELECT count(*) AS N FROM USEFUL_INFO WHERE OBJ_TYPE='T' AND OBJ_ID IN ('1', '2', '5')")
                  .AsInteger("N"),
              3);
    EXPECT_EQ(ledger.Count("USEFUL_INFO", "OBJ_TYPE='T' AND OBJ_ID IN ('1', '2')"), 2);
}

// A single-row insert is run without a savepoint of its own, unless triggers may make
// it write more than its row.
TEST_F(WriteBatching, AnInsertWhoseTriggerFailsHalfwayIsUndoneWhole)
{
    ASSERT_TRUE(ExecBySql("CREATE TRIGGER HALFWAY AFTER INSERT ON USEFUL_INFO WHEN NEW.OBJ_TYPE = 'X' BEGIN "
                          "INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('Y', 1); "
                          "SELECT abs(-9223372036854775807 - 1); END"));
    {
        TBookWriteBatching batching(60000);
        Insert(1);
        EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('X', 2)"));
        Insert(3);
    }
    EXPECT_EQ(Seen(), 2);
    EXPECT_EQ(ledger.Count("USEFUL_INFO", "OBJ_TYPE IN ('X', 'Y')"), 0);
}

// "WHERE column = number" names one row only when the column is the primary key.
TEST_F(WriteBatching, AFailingUpdateOfRowsSharingAValueIsUndoneWhole)
{
    TBookWriteBatching batching(60000);
    ASSERT_TRUE(ExecBySql("INSERT INTO SUBJECT_USED(OBJ_TYPE, OBJ_ID, SUBJECT_ID) VALUES('A', 7, 1)"));
    ASSERT_TRUE(ExecBySql("INSERT INTO SUBJECT_USED(OBJ_TYPE, OBJ_ID, SUBJECT_ID) VALUES('B', 7, 2)"));
    // Changes the first row, then overflows on the second.
    EXPECT_FALSE(ExecBySql("UPDATE SUBJECT_USED SET SUBJECT_ID = CASE WHEN OBJ_TYPE = 'B' THEN "
                           "abs(-9223372036854775807 - 1) ELSE SUBJECT_ID + 10 END WHERE OBJ_ID = 7"));
    EXPECT_EQ(GetDataBySql("SELECT group_concat(SUBJECT_ID) AS S FROM (SELECT SUBJECT_ID FROM SUBJECT_USED "
                           "WHERE OBJ_ID = 7 ORDER BY SUBJECT_ID)")
                  .AsString("S"),
              "1,2");
}

TEST_F(WriteBatching, ATransactionRollsBackOnlyItself)
{
    {
        TBookWriteBatching batching(60000);
        Insert(1);
        ASSERT_TRUE(BeginBookTrans());
        Insert(2);
        // A failing statement inside the transaction does not commit the batch.
        EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(NO_SUCH_COLUMN) VALUES(1)"));
        EXPECT_EQ(Seen(), 0);
        EXPECT_EQ(CommitBookTrans(false), kRollbackDone);
        Insert(3);
        ASSERT_TRUE(BeginBookTrans());
        Insert(4);
        EXPECT_EQ(CommitBookTrans(false), 0);
        ASSERT_TRUE(BeginBookTrans());
        Insert(5);
    }
    // The transaction left open when the book closes is rolled back.
    Vexdb().Close();
    EXPECT_EQ(ledger.Count("USEFUL_INFO", "OBJ_TYPE='T' AND OBJ_ID IN ('1', '3', '4')"), 3);
    EXPECT_EQ(Seen(), 3);
}

TEST_F(WriteBatching, ClosingTheBookCommitsTheBatch)
{
    TBookWriteBatching batching(60000);
    Insert(1);
    Vexdb().Close();
    EXPECT_EQ(Seen(), 1);
}

}  // namespace
