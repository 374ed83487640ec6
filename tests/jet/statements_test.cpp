// The import's ten Jet statements over a small book: rows, columns, types, joins, order.
#include "jet_test_support.h"

namespace {

using jettest::BookFixture;

// Besides the star columns it selects HideFlag three more times, twice under alias names. So the
// result repeats HideFlag, and both aliases carry the same integer, as the column and value tests
// expect.
constexpr const char* kPerson =
    "select *, HideFlag, HideFlag AS CONTRACT_ID, HideFlag AS DEPART_ID  from TBPerson";
// A correlated sub-select fetches the type's name and a left outer join adds the detail columns,
// so accounts lacking either still appear, with nulls. Ordering by AcctType alone leaves equal
// types in stored order: types 1, 3, 1, 4 stored as IDs 12, 11, 10, 13 come back 12, 10, 11, 13.
constexpr const char* kAccountStd =
    "SELECT A.*,(SELECT B.NAME FROM TBAcctType B WHERE A.AcctType= B.ID) AS AcctTypeName,  "
    "InstitutionID, AcctNo, CardNo, ClientNo, Rate, Contact, Tele, IsOnline,  AcctID AS "
    "UP_ACCOUNTID, GroupID AS ACCOUNTID, GroupID AS ACCOUNT_SPEC_ID,  GroupID, BankID, "
    "Password, Note FROM TBStdAcct A LEFT OUTER JOIN TBAcctDetail C ON A.ID=C.AcctID  Order By "
    "A.AcctType";
// The star keeps AcctID from both sides and B.AcctID is added again as AcctID_B. Because the join
// is a left outer join, an insurance row without an info row remains, with a null AcctID_B.
constexpr const char* kInsure =
    "SELECT *, B.AcctID as AcctID_B FROM TBInsure A LEFT OUTER JOIN TBInsureAcctInfo B ON "
    "A.AcctID = B.AcctID ";
// The small book stores transactions as 3, 1, 2; the order by makes them come back as 1, 2, 3.
constexpr const char* kDeal = "select * from TBTransaction order by ID";

// Accounts stored out of type order, ties (12 before 10) and a type without a name row.
constexpr const char* kSmallBook = R"(
table TBPerson
set ID=1 | Name="张三" | Type=0 | Sex=1 | Birth=1980-05-01 | HideFlag=0
set ID=2 | Name="工商银行" | Type=2 | HideFlag=5
table TBCurrency
row 1 | "RMB" | "人民币"
row 2 | "USD" | "美元"
table TBSecurities
row 7 | 1 | "000001" | "平安银行"
table TBOpenFund
row 8 | "110022" | "易方达"
table TBAcctType
row 1 | "现金"
row 3 | "信用卡"
table TBStdAcct
set ID=12 | Name="零钱" | AcctType=1 | CurrType=1 | Owner=1
set ID=11 | Name="招行卡" | AcctType=3 | CurrType=2 | Description="主卡" | Owner=1
set ID=10 | Name="钱包" | AcctType=1 | CurrType=1 | Owner=1
set ID=13 | Name="股票" | AcctType=4 | CurrType=1 | Owner=1
table TBAcctDetail
set AcctID=11 | InstitutionID=2 | CardNo="6225 8888" | GroupID=7 | BankID=3 | IsOnline=1 | Note="年费\"免\""
table TBDepositAcct
set AcctID=14 | Type=1 | BeginDate=2001-02-03 | YRate=2250000 | Term=24
table TBCreditCardAcct
set AcctID=11 | BillsCycle=5 | PayType=1 | PaymentCycle=25 | Limited=5000
table TBInsure
row 20 | 12
row 21 | 3
table TBInsureAcctInfo
row 20 | "P-1" | 120.5
table TBCategory
row 1 | "【餐饮】早餐" | 0
table TBTransaction
set ID=3 | AcctNo1=10 | TDate=2020-01-03 | TransType=1 | Sum1=-0.01 | Description="三"
set ID=1 | AcctNo1=10 | TDate=1899-12-29 12:00:00 | TransType=1 | Sum1=1234.5678 | Description="一"
set ID=2 | AcctNo1=11 | AcctNo2=10 | TDate=2040-02-29 | TransType=3 | Sum1=100 | Description=""
)";

// Each test gets a connection to a book built from kSmallBook, so queries see exactly the rows
// described there.
class Statements : public BookFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before its Write and Open helpers are used.
        BookFixture::SetUp();
        connection_ = Open(Write(legacybook::ReadDescription(kSmallBook, "small book")));
    }

    // Joins the field names in field order with commas, no leading separator and duplicates kept:
    // fields ID and Name give "ID,Name", and no fields give an empty string.
    static std::string Names(const DataSet& data)
    {
        std::string names;
        for (int c = 0; c < data.FieldCount(); ++c)
            names += (c ? "," : "") + data.FieldAt(c).name;
        return names;
    }

    // Gtest makes a fresh fixture for each test, so each test has a fresh connection.
    std::unique_ptr<LegacyConnection> connection_;
};

TEST_F(Statements, EachStatementGivesItsColumnsAndRows)
{
    struct Case {
        const char* statement;
        int rows;
        const char* columns;
    };
    // Row counts follow the small book: two persons; four standard accounts, because the left join
    // keeps the three without detail rows; two insurance rows for the same reason; three
    // transactions. Column strings are written exactly as Names joins them, repeats included.
    const Case cases[] = {
        {kPerson, 2,
         "ID,Name,Type,Birth,Sex,Address,Connect,Icon,BirthType,HideFlag,HideFlag,CONTRACT_ID,"
         "DEPART_ID"},
        {"select * from TBCurrency ", 2, "ID,EnglishAbbr,ChineseName"},
        {"select * from TBSecurities ", 1, "TransObjID,SecuType,SecuCode,SecuName"},
        {"select * from TBOpenFund ", 1, "TransObjID,Code,FundName"},
        {kAccountStd, 4,
         "ID,Name,AcctType,CurrType,Description,Owner,AcctTypeName,InstitutionID,AcctNo,CardNo,"
         "ClientNo,Rate,Contact,Tele,IsOnline,UP_ACCOUNTID,ACCOUNTID,ACCOUNT_SPEC_ID,GroupID,"
         "BankID,Password,Note"},
        {"select * from TBDepositAcct ", 1, "AcctID,Type,BeginDate,DepositNo,YRate,RemindFlag,Term"},
        {"SELECT * FROM TBCreditCardAcct ", 1, "AcctID,BillsCycle,PayType,PaymentCycle,Limited"},
        {kInsure, 2, "AcctID,InsureType,AcctID,PolicyNo,Premium,AcctID_B"},
        {"select * from TBCategory ", 1, "ID,CName,CType"},
        {kDeal, 3,
         "ID,AcctNo1,AcctNo2,TDate,TransType,CategoryID,Sum1,Sum2,price,Description,AssetID1,"
         "FiscalFee,TransFee,Commission,Commission2,TackFee,TotalFee"},
    };
    for (const Case& c : cases) {
        const DataSet data = connection_->Query(c.statement);
        // The statement text is streamed with each failure so the failing case can be told apart.
        EXPECT_EQ(data.RecordCount(), c.rows) << c.statement;
        EXPECT_EQ(Names(data), c.columns) << c.statement;
    }
}

TEST_F(Statements, PersonIdMapColumnsCopyHideFlagAsIntegers)
{
    DataSet data = connection_->Query(kPerson);
    // Locate moves the current record, and the reads that follow apply to it; person 2 has
    // HideFlag 5 and no Birth value.
    ASSERT_TRUE(data.Locate("ID", Variant(2)));
    EXPECT_EQ(data.FieldAt(data.FindField("CONTRACT_ID")).type, FieldType::Int32);
    EXPECT_EQ(data.AsInteger("CONTRACT_ID"), 5);
    EXPECT_EQ(data.AsInteger("DEPART_ID"), 5);
    EXPECT_EQ(data.AsString("Name"), "工商银行");
    // Birth was never set for this person, so it reads as null rather than as a zero date.
    EXPECT_TRUE(data.IsNull("Birth"));
    ASSERT_TRUE(data.Locate("ID", Variant(1)));
    EXPECT_EQ(data.FieldAt(data.FindField("Birth")).type, FieldType::DateTime);
    EXPECT_EQ(data.AsDateTime("Birth"), 29342.0);  // 1980-05-01
}

TEST_F(Statements, StandardAccountsJoinTheirDetailSubSelectTheTypeNameAndKeepTiesInStoredOrder)
{
    DataSet data = connection_->Query(kAccountStd);
    std::vector<int> order;
    // Walks from First until Eof to capture the order in which the rows come back.
    for (data.First(); !data.Eof(); data.Next())
        order.push_back(data.AsInteger("ID"));
    EXPECT_EQ(order, (std::vector<int>{12, 10, 11, 13}));

    ASSERT_TRUE(data.Locate("ID", Variant(11)));
    EXPECT_EQ(data.AsString("AcctTypeName"), "信用卡");
    EXPECT_EQ(data.FieldAt(data.FindField("AcctTypeName")).type, FieldType::Text);
    EXPECT_EQ(data.AsString("CardNo"), "6225 8888");
    EXPECT_EQ(data.AsString("Description"), "主卡");
    EXPECT_EQ(data.AsString("Note"), "年费\"免\"");
    EXPECT_EQ(data.AsInteger("UP_ACCOUNTID"), 11);
    EXPECT_EQ(data.AsInteger("ACCOUNTID"), 7);
    EXPECT_EQ(data.AsInteger("ACCOUNT_SPEC_ID"), 7);
    EXPECT_TRUE(data.AsBoolean("IsOnline"));
    EXPECT_EQ(data.FieldAt(data.FindField("ACCOUNTID")).type, FieldType::Int32);

    ASSERT_TRUE(data.Locate("ID", Variant(10)));  // no detail row
    EXPECT_EQ(data.AsString("AcctTypeName"), "现金");
    // These columns come only from TBAcctDetail, so they are null when the join finds no row.
    EXPECT_TRUE(data.IsNull("UP_ACCOUNTID"));
    EXPECT_TRUE(data.IsNull("ACCOUNTID"));
    EXPECT_TRUE(data.IsNull("CardNo"));
    EXPECT_TRUE(data.IsNull("Description"));

    ASSERT_TRUE(data.Locate("ID", Variant(13)));  // no type row
    EXPECT_TRUE(data.IsNull("AcctTypeName"));

    // Edits of the id map stay in the caller's rows; the next query starts afresh.
    ASSERT_TRUE(data.Locate("ID", Variant(11)));
    // Overwrites ACCOUNTID in this result only; the second query below still reads the stored
    // GroupID 7.
    data.SetValue("ACCOUNTID", Variant(900));
    DataSet again = connection_->Query(kAccountStd);
    ASSERT_TRUE(again.Locate("ID", Variant(11)));
    EXPECT_EQ(again.AsInteger("ACCOUNTID"), 7);
}

TEST_F(Statements, InsuranceJoinMarksAccountsWithoutInfoRow)
{
    DataSet data = connection_->Query(kInsure);
    // Account 20 has an info row with premium 120.5 and account 21 has none; the row for 21 still
    // keeps its own InsureType 3.
    ASSERT_TRUE(data.Locate("AcctID", Variant(20)));
    EXPECT_EQ(data.AsInteger("AcctID_B"), 20);
    EXPECT_EQ(data.AsFloat("Premium"), 120.5);
    ASSERT_TRUE(data.Locate("AcctID", Variant(21)));
    EXPECT_TRUE(data.IsNull("AcctID_B"));
    EXPECT_EQ(data.AsInteger("InsureType"), 3);
}

TEST_F(Statements, TransactionsComeOrderedByIdWithExactAmountsAndRawDates)
{
    DataSet data = connection_->Query(kDeal);
    data.First();
    EXPECT_EQ(data.AsInteger("ID"), 1);
    EXPECT_EQ(data.AsFloat("Sum1"), 1234.5678);
    EXPECT_EQ(data.AsDateTime("TDate"), -1.5);  // 1899-12-29 12:00 in Jet's day numbers
    EXPECT_TRUE(data.IsNull("AcctNo2"));
    data.Next();
    EXPECT_EQ(data.AsInteger("ID"), 2);
    EXPECT_EQ(data.AsDateTime("TDate"), 51195.0);  // 2040-02-29
    // An empty Description stays an empty string, distinct from a null value.
    EXPECT_FALSE(data.IsNull("Description"));
    EXPECT_EQ(data.AsString("Description"), "");
    data.Next();
    EXPECT_EQ(data.AsInteger("ID"), 3);
    EXPECT_EQ(data.AsFloat("Sum1"), -0.01);
}

TEST_F(Statements, StatementOverAMissingTableOrColumnIsRefusedByName)
{
    // This book holds only TBCurrency, so TBOpenFund and the small book's other tables are
    // missing.
    const auto connection = Open(Write(legacybook::ReadDescription("table TBCurrency\nrow 1 | \"RMB\" | \"人民币\"\n"), "bare.qv6"));
    try {
        connection->Query("select * from TBOpenFund ");
        // Reached only if Query returns instead of throwing.
        FAIL() << "a missing table must be refused";
    } catch (const LegacyDbError& error) {
        EXPECT_NE(std::string(error.what()).find("TBOpenFund"), std::string::npos) << error.what();
    }
    EXPECT_THROW(connection->Query("select Nothing from TBCurrency"), LegacyDbError);
    // After both refusals the connection still answers a valid statement.
    EXPECT_EQ(connection->Query("select * from TBCurrency ").RecordCount(), 1);
}

}  // namespace
