/*
 * Tests the storage layer's SQL entry points against plain SQLite books in a temporary folder:
 * typed results, literal handling, multi-statement texts, failures, transactions, blobs and the
 * keyed configuration database. ZrDatabaseTest creates a fresh book with the ITEM schema for each
 * test and makes it the current account book. Results read through the layer are compared with
 * Scalar, which reads the same file directly, so each assertion weighs the layer against SQLite's
 * own reading of the same text. ConfigDatabaseTest adds a keyed configuration database that names
 * the book, and it saves and restores ConfigDbKey and ConfigDbPath around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "storage/tools/config_writer.h"
#include "storage/zr_database.h"
#include "storage_fixture.h"

namespace {

// One column for each declared type whose mapping is checked: sized VARCHAR and CHAR, TEXT, DATE,
// DATETIME, REAL, INTEGER and BLOB.
constexpr const char* kBookSchema =
    "CREATE TABLE ITEM (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CODE CHAR(3), NOTE TEXT,"
    " DAY DATE, STAMP DATETIME, AMOUNT REAL, QTY INTEGER, PAYLOAD BLOB);";

// Runs `action` and returns the StorageError message it throws, or an empty string when it returns
// normally; other exceptions propagate.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    }
    catch (const StorageError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

class ZrDatabaseTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        book_ = Path("book.zrm");
        CreateBook(book_, kBookSchema);
        // With an empty password the book stays a plain unkeyed file that Scalar can read.
        SetAccountBook(book_, "");
    }

    // Counts through a direct read of the file, bypassing the layer under test.
    int Count(const std::string& where = "1=1")
    {
        return std::stoi(Scalar(book_, "SELECT count(*) FROM ITEM WHERE " + where));
    }

    std::string book_;
};

TEST_F(ZrDatabaseTest, DeclaredTypesDecideColumnTypesAndSizes)
{
    // Row 2 sets only ID, so every column of it except ID and TWICE must come back NULL after
    // Next.
    ASSERT_TRUE(ExecBySql(
        "INSERT INTO ITEM VALUES (1, 'Anna', 'RMB', '长文本', '2010-03-19 10:00:00', '2010-03-19 10:30:15',"
        " 12.34, 7, NULL);"
        "INSERT INTO ITEM (ID) VALUES (2)"));
    DataSet rows = GetDataBySql(
        "SELECT NAME, CODE, NOTE, DAY, STAMP, AMOUNT, QTY, upper(NAME) AS SHOUT, ID * 2 AS TWICE,"
        " AMOUNT * 2 AS DOUBLED FROM ITEM ORDER BY ID");

    struct Expected {
        const char* name;
        FieldType type;
        int size;
    };
    // Text sizes are expected from the declaration (VARCHAR(20) gives 20, CHAR(3) gives 3), 5000
    // for TEXT and 100 for an expression such as upper(NAME). The expressions ID * 2 and AMOUNT *
    // 2 are expected as Int32 and Double.
    const std::vector<Expected> expected = {
        {"NAME", FieldType::Text, 20},     {"CODE", FieldType::Text, 3},
        {"NOTE", FieldType::Text, 5000},   {"DAY", FieldType::Date, 0},
        {"STAMP", FieldType::DateTime, 0}, {"AMOUNT", FieldType::Double, 0},
        {"QTY", FieldType::Int32, 0},      {"SHOUT", FieldType::Text, 100},
        {"TWICE", FieldType::Int32, 0},    {"DOUBLED", FieldType::Double, 0},
    };
    ASSERT_EQ(rows.FieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < rows.FieldCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows.FieldAt(i).name, expected[i].name);
        EXPECT_EQ(rows.FieldAt(i).type, expected[i].type);
        if (expected[i].type == FieldType::Text) {
            EXPECT_EQ(rows.FieldAt(i).size, expected[i].size);
        }
    }

    ASSERT_EQ(rows.RecordCount(), 2);
    rows.First();
    EXPECT_EQ(rows.AsString("NAME"), "Anna");
    EXPECT_EQ(rows.AsString("NOTE"), "长文本");
    EXPECT_EQ(rows.Value("DAY").Type(), VariantType::Date);
    // DAY was stored as '2010-03-19 10:00:00', but a DATE column is expected to drop the time,
    // while STAMP keeps the seconds.
    EXPECT_EQ(rows.AsDateTime("DAY"), EncodeDate(2010, 3, 19));
    EXPECT_EQ(rows.Value("STAMP").Type(), VariantType::DateTime);
    EXPECT_DOUBLE_EQ(rows.AsDateTime("STAMP"), EncodeDateTime(2010, 3, 19, 10, 30, 15));
    EXPECT_EQ(rows.AsFloat("AMOUNT"), 12.34);
    EXPECT_EQ(rows.Value("QTY").Type(), VariantType::Int32);
    EXPECT_EQ(rows.AsInteger("QTY"), 7);
    EXPECT_EQ(rows.AsString("SHOUT"), "ANNA");

    rows.Next();
    for (const char* column : {"NAME", "NOTE", "DAY", "STAMP", "AMOUNT", "QTY", "SHOUT", "DOUBLED"}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(rows.IsNull(column));
    }
    // TWICE is computed from ID, which row 2 does set: 2 * 2 = 4.
    EXPECT_EQ(rows.AsInteger("TWICE"), 4);

    // count(*) has no declared type, yet it is expected as Int32.
    DataSet count = GetDataBySql("select count(*) from ITEM");
    ASSERT_EQ(count.FieldCount(), 1);
    EXPECT_EQ(count.FieldAt(0).type, FieldType::Int32);
    EXPECT_EQ(count.Value(0).AsInt32(), 2);
}

TEST_F(ZrDatabaseTest, UnreadableDatesBecome1900)
{
    struct Case {
        const char* stored;
        double day;
        double stamp;
    };
    // Empty text, text that is not a date, and a month or day out of range are all expected to
    // read as 1900-01-01 in both the DATE and the DATETIME column.
    const double fallback = EncodeDate(1900, 1, 1);
    const std::vector<Case> cases = {
        {"2010-03-19", EncodeDate(2010, 3, 19), EncodeDate(2010, 3, 19)},
        {"2010-03-19 23:59:59", EncodeDate(2010, 3, 19), EncodeDateTime(2010, 3, 19, 23, 59, 59)},
        {"", fallback, fallback},
        {"not a date", fallback, fallback},
        {"2010-13-45", fallback, fallback},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case goes into both columns of its own row, with IDs 1..n in case order, so ORDER
        // BY ID returns the rows in the order of `cases`.
        ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, DAY, STAMP) VALUES (" + std::to_string(i + 1) + ", '" +
                              cases[i].stored + "', '" + cases[i].stored + "')"));
    }
    DataSet rows = GetDataBySql("SELECT DAY, STAMP FROM ITEM ORDER BY ID");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_FALSE(rows.Eof());
        EXPECT_DOUBLE_EQ(rows.Value(0).AsDateTime(), c.day);
        EXPECT_DOUBLE_EQ(rows.Value(1).AsDateTime(), c.stamp);
        rows.Next();
    }
}

// An integer column, typed by its first value or declared, must not cut later fractions
// or numbers beyond 32 bits.
TEST_F(ZrDatabaseTest, IntegerColumnsKeepLaterFractionsAndLargeNumbers)
{
    // Row 1 gives integers first (0 for A, 3000000000 for BIG, 1 for QTY) and row 2 then brings
    // 1234.56, 6000000000 and 2.5. Each column is expected as Double, so none of the later values
    // is cut.
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, AMOUNT, QTY) VALUES (1, 5, 1), (2, 1234.56, 2.5), (3, NULL, NULL)"));
    DataSet rows = GetDataBySql(
        "SELECT CASE WHEN ID = 1 THEN 0 ELSE AMOUNT END AS A, ID * 3000000000 AS BIG, QTY FROM ITEM ORDER BY ID");
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(rows.FieldAt(column).type, FieldType::Double) << rows.FieldAt(column).name;
    EXPECT_EQ(rows.Value(0).AsDouble(), 0.0);
    EXPECT_EQ(rows.Value(1).AsDouble(), 3000000000.0);
    EXPECT_EQ(rows.Value(2).AsDouble(), 1.0);
    rows.Next();
    EXPECT_EQ(rows.Value(0).AsDouble(), 1234.56);
    EXPECT_EQ(rows.Value(1).AsDouble(), 6000000000.0);
    EXPECT_EQ(rows.Value(2).AsDouble(), 2.5);
    rows.Next();
    EXPECT_TRUE(rows.Value(0).IsNull());
    EXPECT_TRUE(rows.Value(2).IsNull());
}

// Statements built from one template share a prepared statement with the values bound;
// each value must arrive as SQLite itself reads the literal in the text.
TEST_F(ZrDatabaseTest, LiteralsArriveAsTheStatementTextDenotesThem)
{
    // Covers the 64-bit limits and one past them, a minus set apart from its number, a leading
    // zero, decimals not exact in binary, exponent forms, negative zero, quoted text and the empty
    // string.
    const std::vector<std::string> literals = {
        "9223372036854775807", "-9223372036854775808", "9223372036854775808", "- 42", "007",   "0.1",
        "1.005",               "1e300",                "2.5E-3",              "-0.0", "'it''s'", "''",
        // beyond what SQLite rounds correctly, or beyond the doubles
        "3500000000000000.2500001", "1e400", "-2.5e-320"};
    for (std::size_t i = 0; i < literals.size(); ++i) {
        const std::string& literal = literals[i];
        ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, PAYLOAD) VALUES (" + std::to_string(i + 1) + ", " + literal + ")"));
        // Compares storage class and quoted value of the stored row against SQLite evaluating the
        // bare literal, so any binding of the literal must reproduce SQLite's own parse.
        EXPECT_EQ(Scalar(book_, "SELECT typeof(PAYLOAD) || ':' || quote(PAYLOAD) FROM ITEM WHERE ID = " +
                                    std::to_string(i + 1)),
                  Scalar(book_, "SELECT typeof(" + literal + ") || ':' || quote(" + literal + ")"))
            << literal;
    }
    // A number compared with a text column: the text rules as for the literal itself.
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME, NOTE) VALUES (100, '5.00', '5.0')"));
    // Both sides run the identical query, one through the layer and one directly, so the counts
    // agree only if the layer keeps each literal's type when it is compared with a text column.
    for (const std::string where : {"NAME = 5.00", "NOTE = 5.00", "NAME < 6.5", "NOTE IN (5.0, 1.5)"}) {
        const std::string query = "SELECT count(*) AS N FROM ITEM WHERE ID = 100 AND " + where;
        EXPECT_EQ(std::to_string(GetDataBySql(query).AsInteger("N")), Scalar(book_, query)) << where;
    }
}

// Statements whose literals become parameters, or stay where a parameter would change
// the meaning, give what SQLite gives for the text itself.
TEST_F(ZrDatabaseTest, StatementsGiveWhatTheirTextGives)
{
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME, CODE, AMOUNT, QTY) VALUES (1, 'a', 'x', 2.5, 1)"));
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME, CODE, AMOUNT, QTY) VALUES (2, 'it''s; -- no comment', 'x', 5, 1)"));
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME, CODE, AMOUNT, QTY) VALUES (-3, 'neg', 'y', -1.25, 2)"));
    // Each query tests the handling of literals: quotes holding ';' and '--', a spaced minus,
    // arithmetic, a constant expression, ORDER BY a column number, a comment holding ';', quoted
    // identifiers, exponent and leading-dot numbers, a blob literal, GROUP BY with HAVING and
    // LIMIT, row values, and LIKE.
    const std::vector<std::string> queries = {
        "SELECT count(*) AS N FROM ITEM WHERE NAME = 'it''s; -- no comment'",
        "SELECT NAME AS N FROM ITEM WHERE ID = - 3",
        "SELECT NAME AS N FROM ITEM WHERE ID = 2-1",
        "SELECT 5 - 3 AS N FROM ITEM LIMIT 1",
        "SELECT ID AS N FROM ITEM ORDER BY 1 DESC LIMIT 1",
        "SELECT count(*) AS N FROM ITEM WHERE ID IN (1, 2, -3) /* a ; comment */",
        "SELECT \"NAME\" AS N FROM [ITEM] WHERE `ID` = 1",
        "SELECT sum(AMOUNT) AS N FROM ITEM WHERE AMOUNT > -1.5e0 AND AMOUNT < .75e1",
        "SELECT count(*) AS N FROM ITEM WHERE CODE = x'78'",
        "SELECT max(ID) AS N FROM ITEM WHERE QTY = 1 GROUP BY CODE HAVING count(*) > 1 ORDER BY 1 LIMIT 1",
        "SELECT count(*) AS N FROM ITEM WHERE (ID, QTY) = (2, 1) OR NAME LIKE 'n%'",
    };
    for (const std::string& query : queries)
        EXPECT_EQ(GetDataBySql(query).Value(0).AsString(), Scalar(book_, query)) << query;

    // One row by its key, several by another column: each changes what it names.
    ASSERT_TRUE(ExecBySql("UPDATE ITEM SET NOTE = 'one' WHERE ID = 2"));
    ASSERT_TRUE(ExecBySql("UPDATE ITEM SET CODE = 'z' WHERE QTY = 1"));
    // Row 1 (QTY 1) gets CODE z with no NOTE, row 2 gets NOTE one and CODE z, and row -3 (QTY 2)
    // matches neither condition and is left out.
    EXPECT_EQ(Scalar(book_, "SELECT group_concat(ID || ifnull(NOTE, '') || CODE) FROM ITEM WHERE NOTE IS NOT NULL OR CODE = 'z'"),
              "1z,2onez");
}

// A query followed by a write in the same text: its remaining rows are read after the
// write, still with the query's own values.
TEST_F(ZrDatabaseTest, AQueryReadAfterALaterWriteOfItsTextKeepsItsValues)
{
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    // The SELECT matches b and c before the INSERT of 'zz' runs; only the first two rows are
    // checked, so whether 'zz' also appears is not asserted.
    DataSet rows = GetDataBySql("SELECT NAME FROM ITEM WHERE NAME > 'a';"
                                "INSERT INTO ITEM (NAME, ID) VALUES ('zz', 9)");
    std::vector<std::string> names;
    for (rows.First(); !rows.Eof(); rows.Next())
        names.push_back(rows.AsString("NAME"));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[1], "c");
}

// Balances are sums: they add row after row in plain doubles, as the ledgers have always
// been added, not with the compensated sums of newer SQLite; integers stay exact.
TEST_F(ZrDatabaseTest, SumsAddRowAfterRowInPlainDoubles)
{
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, AMOUNT, QTY) VALUES (" + std::to_string(i) + ", 0.1, 3)"));
    // NONE and ZERO sum over no rows: SUM must give NULL and TOTAL must give 0.0.
    DataSet sums = GetDataBySql("SELECT SUM(AMOUNT) AS S, TOTAL(AMOUNT) AS T, SUM(QTY) AS Q, "
                                "(SELECT SUM(AMOUNT) FROM ITEM WHERE 0) AS NONE, "
                                "(SELECT TOTAL(AMOUNT) FROM ITEM WHERE 0) AS ZERO FROM ITEM");
    // The reference is ten additions of 0.1 in a double, which end just short of 1.0; the
    // ASSERT_NE makes sure a different way of summing would be caught.
    double plain = 0;
    for (int i = 0; i < 10; ++i)
        plain += 0.1;
    ASSERT_NE(plain, 1.0);
    EXPECT_EQ(sums.AsFloat("S"), plain);
    EXPECT_EQ(sums.AsFloat("T"), plain);
    // The integer sum 10 * 3 must read back as the text 30, not as a fraction.
    EXPECT_EQ(sums.AsString("Q"), "30");
    EXPECT_TRUE(sums.IsNull("NONE"));
    EXPECT_EQ(sums.AsFloat("ZERO"), 0.0);
}

TEST_F(ZrDatabaseTest, SeveralStatementsInOneTextAllRunAndTheLastQueryIsTheResult)
{
    // An empty statement between semicolons and a trailing semicolon must not make the text fail.
    EXPECT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME) VALUES (1, 'a'); ; INSERT INTO ITEM (ID, NAME) VALUES (2, 'b');"));
    EXPECT_EQ(Count(), 2);

    DataSet rows = GetDataBySql(
        "SELECT NAME FROM ITEM; INSERT INTO ITEM (ID, NAME) VALUES (3, 'c'); SELECT count(*) AS N FROM ITEM");
    ASSERT_EQ(rows.FieldCount(), 1);
    EXPECT_EQ(rows.FieldAt(0).name, "N");
    EXPECT_EQ(rows.Value(0).AsInt32(), 3);
}

TEST_F(ZrDatabaseTest, ExecBySqlReportsAFailingStatementWithoutThrowing)
{
    EXPECT_TRUE(ExecBySql("INSERT INTO ITEM (ID) VALUES (1)"));
    bool ok = true;
    // A duplicate primary key must give false rather than an exception.
    EXPECT_NO_THROW(ok = ExecBySql("INSERT INTO ITEM (ID) VALUES (1)"));  // duplicate key
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ExecBySql("INSERT INTO NO_SUCH_TABLE VALUES (1)"));
    // Every statement of the text runs; the failing one in the middle makes it fail.
    for (bool batching : {false, true}) {
        SCOPED_TRACE(batching ? "batching" : "one by one");
        ASSERT_TRUE(ExecBySql("DELETE FROM ITEM WHERE ID > 1"));
        {
            // A nonzero argument turns batching on for this block and zero leaves it off. In both
            // modes rows 2 and 3 must be written, only the repeated insert of 2 fails, and the
            // call still reports false.
            TBookWriteBatching batch(batching ? 60000 : 0);
            EXPECT_FALSE(ExecBySql("INSERT INTO ITEM (ID) VALUES (2); INSERT INTO ITEM (ID) VALUES (2); "
                                   "INSERT INTO ITEM (ID) VALUES (3)"));
        }
        // Row 1 plus rows 2 and 3 make 3: the failure in the middle neither undoes the first
        // insert nor skips the last one.
        EXPECT_EQ(Count(), 3);
        EXPECT_EQ(Count("ID = 3"), 1);
    }
}

TEST_F(ZrDatabaseTest, AFailedQueryOrAStatementWithoutColumnsThrows)
{
    // An INSERT yields no columns, so GetDataBySql throws; the Count of 1 below shows that the
    // insert itself still ran.
    EXPECT_NE(ErrorOf([] { GetDataBySql("INSERT INTO ITEM (ID) VALUES (1)"); }), "");
    EXPECT_EQ(ErrorOf([] { GetDataBySql("SELECT * FROM NO_SUCH_TABLE"); }),
              "ZRDB query failed (ErrorCode=1): SELECT * FROM NO_SUCH_TABLE");
    // A failing later statement must throw even though the SELECT before it succeeded.
    EXPECT_NE(ErrorOf([] { GetDataBySql("SELECT 1 AS A; SELECT * FROM NO_SUCH_TABLE"); }), "");
    EXPECT_EQ(Count(), 1);

    // An empty result keeps its field list: two fields and no records.
    DataSet empty = GetDataBySql("SELECT ID, NAME FROM ITEM WHERE ID < 0");
    EXPECT_EQ(empty.FieldCount(), 2);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(ZrDatabaseTest, CommitOutcomes)
{
    struct Case {
        const char* name;
        std::vector<std::string> statements;
        bool force;
        std::int32_t outcome;
        int rowsKept;
    };
    // kRollbackDone is expected whenever the transaction ends rolled back, either because a
    // statement failed or because the rollback was forced; 0 means committed. rowsKept is then
    // counted directly from the file.
    const std::vector<Case> cases = {
        {"all statements ran", {"INSERT INTO ITEM (ID) VALUES (10)", "INSERT INTO ITEM (ID) VALUES (11)"}, false, 0, 2},
        {"first statement failed",
         {"INSERT INTO NO_SUCH_TABLE VALUES (1)", "INSERT INTO ITEM (ID) VALUES (10)"}, false, kRollbackDone, 0},
        {"rollback forced", {"INSERT INTO ITEM (ID) VALUES (10)"}, true, kRollbackDone, 0},
    };
    ASSERT_TRUE(ExecBySql("DELETE FROM ITEM"));  // opens the book, so no pause before BEGIN
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BeginBookTrans());
        EXPECT_TRUE(TZrDatabase::Shared()->IsInTrans());
        for (const std::string& statement : c.statements)
            ExecBySql(statement);
        EXPECT_EQ(CommitBookTrans(c.force), c.outcome);
        EXPECT_FALSE(TZrDatabase::Shared()->IsInTrans());
        EXPECT_EQ(Count(), c.rowsKept);
        ASSERT_TRUE(ExecBySql("DELETE FROM ITEM"));
    }
}

TEST_F(ZrDatabaseTest, NamingAnotherBookWhileOneIsOpenSendsStatementsToTheNewBook)
{
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID) VALUES (1)"));
    const std::string other = Path("other.zrm");
    CreateBook(other, kBookSchema);
    // Switches books while the first is still open; the next insert must land in `other`, and the
    // first book keeps only row 1.
    SetAccountBook(other, "");
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID) VALUES (2)"));
    EXPECT_EQ(Scalar(other, "SELECT group_concat(ID) FROM ITEM"), "2");
    EXPECT_EQ(Count(), 1);
}

TEST_F(ZrDatabaseTest, BlobsGoInThroughAParameterAndComeBackWhole)
{
    // The bytes include NULs and a quote, which must come back byte for byte after going in
    // through the parameter.
    const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xFF, '\'', 0x00, 'z'};
    std::int32_t ret = -1;
    // The instance from Create is given back with Release at the end of the test.
    TZrDatabase* database = TZrDatabase::Create();
    // Takes the book path, password, SQL with one parameter, data and length, and reports through
    // `ret`: 0 here, nonzero on the failing statement below, with no exception.
    database->SaveBlob(book_, "", "INSERT INTO ITEM (ID, PAYLOAD) VALUES (1, ?)", bytes.data(),
                       static_cast<std::int32_t>(bytes.size()), ret);
    EXPECT_EQ(ret, 0);
    DataSet rows = GetDataBySql("SELECT PAYLOAD FROM ITEM");
    EXPECT_EQ(rows.FieldAt(0).type, FieldType::Blob);
    EXPECT_EQ(rows.Value(0).AsBlob(), bytes);

    database->SaveBlob(book_, "", "INSERT INTO NO_SUCH_TABLE VALUES (?)", bytes.data(), 1, ret);
    EXPECT_NE(ret, 0);
    database->Release();
}

// Closing leaves one self-contained file: no write-ahead log beside it.
TEST_F(ZrDatabaseTest, ClosedBookIsASingleFileHoldingEveryCommittedRow)
{
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID) VALUES (" + std::to_string(i) + ")"));
    // After Close the book must be in journal mode delete with no -wal file beside it, and a
    // direct read must find all 50 rows.
    Vexdb().Close();
    EXPECT_FALSE(std::filesystem::exists(book_ + "-wal"));
    EXPECT_EQ(Scalar(book_, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(Count(), 50);
}

class ConfigDatabaseTest : public ZrDatabaseTest {
protected:
    void SetUp() override
    {
        ZrDatabaseTest::SetUp();
        // Saves the globals that this fixture repoints at a keyed database in the test folder;
        // TearDown puts them back.
        savedKey_ = ConfigDbKey;
        savedPath_ = ConfigDbPath;
        ConfigDbKey = kConfigDbKey;
        ConfigDbPath = Path("ZoVovur.cfg");
        // Writes a database keyed with ConfigDbKey that names book_ with an empty password, as the
        // tests below read it.
        WriteConfigDatabase(ConfigDbPath, ConfigDbKey, book_, "");
    }
    void TearDown() override
    {
        ZrDatabaseTest::TearDown();
        ConfigDbKey = savedKey_;
        ConfigDbPath = savedPath_;
    }

    std::string savedKey_;
    std::string savedPath_;
};

TEST_F(ConfigDatabaseTest, LastAccountBookLeadsFromTheConfigurationDatabaseToTheBook)
{
    ASSERT_TRUE(ExecBySql("INSERT INTO ITEM (ID, NAME) VALUES (1, 'from the book')"));

    // A read from the configuration database leaves it as the open database: AccountBook reports
    // ConfigDbPath until the next book statement switches back to book_.
    DataSet config = GetCfgDataBySql("SELECT VAL1 FROM MONEY_DICT WHERE COL_NAME = 'LAST_ACCOUNT_BOOK'");
    EXPECT_EQ(config.AsString("VAL1"), book_);
    EXPECT_EQ(TZrDatabase::Shared()->AccountBook(), ConfigDbPath);

    DataSet rows = GetDataBySql("SELECT NAME FROM ITEM");
    EXPECT_EQ(rows.AsString("NAME"), "from the book");
    EXPECT_EQ(TZrDatabase::Shared()->AccountBook(), book_);

    // With no book named, GetLastAccountBook must overwrite both outputs (the stale password too)
    // from the configuration database, and the next statement must still reach book_, as the count
    // of 2 shows.
    SetAccountBook("", "");
    std::string path;
    std::string password = "stale";
    GetLastAccountBook(path, password);
    EXPECT_EQ(path, book_);
    EXPECT_EQ(password, "");
    EXPECT_TRUE(ExecBySql("INSERT INTO ITEM (ID) VALUES (2)"));
    EXPECT_EQ(Count(), 2);
}

TEST_F(ConfigDatabaseTest, AKeyedDatabaseOpensOnlyWithItsKeyAndAMissingFileIsNotCreated)
{
    TZrDatabase* database = TZrDatabase::Create();
    const std::string sql = "SELECT count(*) FROM MONEY_DICT";
    // Without the key, or with a wrong one, opening fails with code 26, and a direct unkeyed read
    // throws too; only the right key gives the single MONEY_DICT row.
    EXPECT_EQ(ErrorOf([&] { database->GetDataSet(ConfigDbPath, "", sql); }), "ZRDB_Open Error! ErrorCode=26");
    EXPECT_EQ(ErrorOf([&] { database->GetDataSet(ConfigDbPath, "wrong key", sql); }),
              "ZRDB_Open Error! ErrorCode=26");
    EXPECT_THROW(Scalar(ConfigDbPath, sql), std::runtime_error);
    EXPECT_EQ(database->GetDataSet(ConfigDbPath, ConfigDbKey, sql).Value(0).AsInt32(), 1);

    const std::string missing = Path("missing.zrm");
    // Opening never creates a file: a missing path fails with code 14 and leaves nothing behind.
    EXPECT_EQ(ErrorOf([&] { database->ExecSql(missing, "", "CREATE TABLE T (A INTEGER)"); }),
              "ZRDB_Open Error! ErrorCode=14");
    EXPECT_FALSE(std::filesystem::exists(missing));
    database->Release();
}

// A configuration database keyed and written by SQLCipher 3.4.1, the library of earlier
// builds, opens with the fixed key and leads to the book it names; the wrapper runs the
// vendored SQLite.
TEST_F(ConfigDatabaseTest, AConfigurationDatabaseKeyedByTheEarlierLibraryStillOpens)
{
    // Replaces the fixture's file with a stored one; the path and password it holds must come back
    // exactly, non-ASCII text and the quote included.
    std::filesystem::copy_file(QV_SOURCE_DIR "/tests/storage/data/sqlcipher3-config.cfg", ConfigDbPath,
                               std::filesystem::copy_options::overwrite_existing);
    SetAccountBook("", "");
    std::string path;
    std::string password;
    GetLastAccountBook(path, password);
    EXPECT_EQ(path, "/home/household/Qelvar/Data/家庭账簿.zrm");
    EXPECT_EQ(password, "账簿口令 it's");
    // The direct reader, given the same key, opens the stored file as well.
    EXPECT_EQ(Scalar(ConfigDbPath, "SELECT count(*) FROM MONEY_DICT", ConfigDbKey), "1");

    const std::string version = GetCfgDataBySql("SELECT sqlite_version() AS V").AsString("V");
    // The configuration connection must report a 3.x version with x at least 53.
    EXPECT_TRUE(version.rfind("3.", 0) == 0 && std::stoi(version.substr(2)) >= 53) << version;
}
