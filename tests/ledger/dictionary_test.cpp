/*
 * Tests the dictionary functions. These add contact persons, add and save MONEY_DICT rows, switch
 * functions on together with the account states tied to them, find an account's center account,
 * list dictionary rows by condition, and turn a row into a Variant and a byte stream. Helpers
 * build persons, rows of the SYS FUNCTION list and condition filters, and insert accounts linked
 * to a parent through ACCOUNT_RELA. Trail triggers record the order in which updates happen, and
 * abort triggers show how failures are reported.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ledger/dictionary.h"
#include "tests/support/account_book.h"

namespace {

class Dictionary : public qvtest::AccountBookTest {
protected:
    static TContractInfo Person(const std::string& name, const std::string& type)
    {
        TContractInfo person;
        person.CONTRACT_NAME = name;
        person.CONTRACT_TYPE = type;
        return person;
    }

    // Builds a row of the SYS FUNCTION list with its number in VAL1 and its hide flag in IS_HIDE,
    // marked ISSYSTEM Y.
    static TMoneyDict Function(const std::string& number, std::int64_t isHide)
    {
        TMoneyDict row;
        row.TABLE_NAME = "SYS";
        row.COL_NAME = "FUNCTION";
        row.COL_DESC = "功能";
        row.VAL1 = number;
        row.IS_HIDE = isHide;
        row.ISSYSTEM = "Y";
        return row;
    }

    // Packs a dictionary row naming a table and a list into a Variant, which serves as the first
    // condition of GetMoneyDictListByCondition. ISSYSTEM is set empty instead of being left at its
    // default N.
    static Variant Filter(const std::string& table, const std::string& list)
    {
        TMoneyDict f;
        f.TABLE_NAME = table;
        f.COL_NAME = list;
        f.ISSYSTEM = "";
        Variant v;
        EntityToVariant(f, v);
        return v;
    }

    // VAL1 of every row of `packet` in text order, joined by ",".
    static std::string Codes(DataSet& packet)
    {
        // The std::set sorts the codes as text and drops duplicates, so "10" comes before "2".
        std::set<std::string> sorted;
        for (packet.First(); !packet.Eof(); packet.Next()) sorted.insert(packet.AsString("VAL1"));
        std::string codes;
        for (const std::string& code : sorted) codes += (codes.empty() ? "" : ",") + code;
        return codes;
    }

    std::string FunctionHide(const std::string& number) const
    {
        // The number is pasted between quotes as it stands, so only plain numbers are passed in.
        return ledger.Row("MONEY_DICT", "TABLE_NAME = 'SYS' AND COL_NAME = 'FUNCTION' AND VAL1 = '" + number + "'")
            ["IS_HIDE"];
    }

    // Account `id` of `kind` with STATE `state`, child (kind 1) of `parent` when above 0.
    void Account(int id, int kind, const std::string& state, int parent, const std::string& name = "a") const
    {
        // The name and state are pasted between quotes as they stand, so neither may contain a
        // quote.
        ledger.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, ACCOUNT_NAME, STATE) VALUES (" +
                    std::to_string(id) + ", " + std::to_string(kind) + ", '" + name + "', '" + state + "');");
        // ACCOUNTID_A is the child and ACCOUNTID_B is the parent, under relation spec 1. This is
        // the link layout that the center-account and function tests follow.
        if (parent > 0)
            ledger.Exec("INSERT INTO ACCOUNT_RELA (ACCOUNT_REAL_SPEC_ID, ACCOUNTID_A, ACCOUNTID_B) VALUES (1, " +
                        std::to_string(id) + ", " + std::to_string(parent) + ");");
    }
};

TEST_F(Dictionary, PersonsAreInsertedOncePerNameAndType)
{
    TContractInfo first = Person("O'Neil", "HOME");
    first.CONTRACT_INCOME = 1234.567;
    // A QQ number above 32 bits checks that the field is stored as a 64-bit value.
    first.CONTRACT_QQ = 12345678901;
    TContractInfo born = Person("李四", "HOME");
    born.CONTRACT_BIRTHDAY = "1980-05-01";
    TContractInfo odd = Person("100% 'sure'", "OTHER");
    // A birthday holding quotes and percent signs checks that the text is stored as given, not
    // reformatted or read as a format.
    odd.CONTRACT_BIRTHDAY = "%d'%s";

    ASSERT_EQ(AddContractInfoByTContract(first)->iResultId, 0);
    ASSERT_EQ(AddContractInfoByTContract(born)->iResultId, 0);
    ASSERT_EQ(AddContractInfoByTContract(odd)->iResultId, 0);

    EXPECT_EQ(first.CONTRACT_ID, 1);
    EXPECT_EQ(born.CONTRACT_ID, 2);
    qvtest::SqlRow row = ledger.Row("CONTRACTINFO", "CONTRACT_ID = 1");
    EXPECT_EQ(row["CONTRACT_NAME"], "O'Neil");
    // An income of 1234.567 is stored rounded to 1234.57.
    EXPECT_EQ(row["CONTRACT_INCOME"], "1234.57");
    EXPECT_EQ(row["CONTRACT_QQ"], "12345678901");
    // A birthday that was never set is written as NULL, while a given date is stored as given.
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_ID = 1 AND CONTRACT_BIRTHDAY IS NULL"), 1);
    EXPECT_EQ(ledger.Row("CONTRACTINFO", "CONTRACT_ID = 2")["CONTRACT_BIRTHDAY"], "1980-05-01");
    qvtest::SqlRow oddRow = ledger.Row("CONTRACTINFO", "CONTRACT_ID = 3");
    EXPECT_EQ(oddRow["CONTRACT_NAME"], "100% 'sure'");
    EXPECT_EQ(oddRow["CONTRACT_BIRTHDAY"], "%d'%s");

    TContractInfo again = Person("O'Neil", "HOME");
    TProcResultPtr duplicate = AddContractInfoByTContract(again);
    // The same name with the same type is refused with -1 and a message, CONTRACT_ID becomes -1,
    // and no row is added.
    EXPECT_EQ(duplicate->iResultId, -1);
    EXPECT_EQ(duplicate->strResult, "该联系人已经存在。");
    EXPECT_EQ(again.CONTRACT_ID, -1);
    EXPECT_EQ(ledger.Count("CONTRACTINFO"), 3);

    TContractInfo otherType = Person("O'Neil", "OTHER");
    EXPECT_EQ(AddContractInfoByTContract(otherType)->iResultId, 0);
    EXPECT_EQ(otherType.CONTRACT_ID, 4);
}

TEST_F(Dictionary, WritesThatDoNotRunAreReportedAsFailures)
{
    // These triggers refuse every insert of persons and dictionary rows, and every update of
    // accounts.
    ledger.Exec("CREATE TRIGGER refuse_person BEFORE INSERT ON CONTRACTINFO BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_dict BEFORE INSERT ON MONEY_DICT BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_state BEFORE UPDATE ON ACCOUNTINFO BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    TContractInfo person = Person("张三", "HOME");
    TProcResultPtr result = AddContractInfoByTContract(person);
    EXPECT_EQ(result->iResultId, 1);
    EXPECT_EQ(result->strResult, "失败");
    // The system error starts with a fixed prefix naming the function; rfind at position 0 checks
    // that prefix.
    EXPECT_EQ(result->strSysError.rfind("函数:AddContractInfoByTContract执行过程失败。调用函数返回信息：\r", 0), 0u);
    EXPECT_EQ(person.CONTRACT_ID, -1);

    TMoneyDict bank;
    bank.TABLE_NAME = "SYS";
    bank.COL_NAME = "BANK";
    bank.VAL1 = "13";
    EXPECT_FALSE(AddMoneyDict(bank));

    TProcResultPtr saved = SaveMoneyDict(Function("2", 0));
    EXPECT_EQ(saved->iResultId, 1);
    EXPECT_EQ(saved->strResult, "失败");
    // Every statement of the text ran: the refused account states do not hold back the
    // flag written after them, and the failure is reported all the same.
    EXPECT_EQ(FunctionHide("2"), "0");
}

TEST_F(Dictionary, AddMoneyDictStoresTheRowAsItStands)
{
    TMoneyDict bank;
    bank.TABLE_NAME = "SYS";
    bank.COL_NAME = "BANK";
    bank.COL_DESC = "银行";
    bank.VAL1 = "13";
    bank.VAL1_DESC = "O'Neil Savings & Loan";

    EXPECT_TRUE(AddMoneyDict(bank));

    qvtest::SqlRow row = ledger.Row("MONEY_DICT", "COL_NAME = 'BANK' AND VAL1 = '13'");
    EXPECT_EQ(row["VAL1_DESC"], "O'Neil Savings & Loan");
    EXPECT_EQ(row["ISSYSTEM"], "N");
    EXPECT_EQ(row["IS_HIDE"], "0");
}

TEST_F(Dictionary, SavingAFunctionSetsAccountStatesThenResetsTheChoiceThenUpdates)
{
    // TRAIL logs each account and dictionary update in the order it happens, with the values
    // written.
    ledger.Exec(
        "CREATE TABLE TRAIL (STEP TEXT);"
        "CREATE TRIGGER trail_account AFTER UPDATE ON ACCOUNTINFO BEGIN"
        " INSERT INTO TRAIL VALUES ('account ' || NEW.ACCOUNTID || ' ' || NEW.STATE); END;"
        "CREATE TRIGGER trail_dict AFTER UPDATE ON MONEY_DICT BEGIN"
        " INSERT INTO TRAIL VALUES ('dict ' || NEW.VAL1 || ' ' || NEW.VAL4 || ' ' || NEW.IS_HIDE); END;");
    // Account 10 is of kind 19, is hidden, and sits under account 3.
    Account(10, 19, "10H", 3);

    TMoneyDict row = Function("3", 0);
    row.VAL4 = "1";
    ASSERT_EQ(SaveMoneyDict(row)->iResultId, 0);

    std::vector<std::string> trail;
    for (const qvtest::SqlRow& step : ledger.Rows("SELECT STEP FROM TRAIL ORDER BY rowid"))
        trail.push_back(step.at("STEP"));
    // Saving function 3 with VAL4 set to 1 first makes account 3 active. It then resets VAL4 to 0
    // on functions 1 to 5, keeping their hide flags. Last it writes function 3 itself with VAL4 1
    // and IS_HIDE 0.
    EXPECT_EQ(trail, (std::vector<std::string>{"account 3 10A", "dict 1 0 0", "dict 2 0 1", "dict 3 0 1",
                                               "dict 4 0 1", "dict 5 0 1", "dict 3 1 0"}));
    // Only the account tied to the function changes; its child, account 10, stays hidden.
    EXPECT_EQ(ledger.Row("ACCOUNTINFO", "ACCOUNTID = 10")["STATE"], "10H");

    ledger.Exec("DELETE FROM TRAIL;");
    // Function 4 with hide flag 1 hides account 4. This time only two updates are logged instead
    // of seven, and VAL4 is left empty here.
    ASSERT_EQ(SaveMoneyDict(Function("4", 1))->iResultId, 0);
    EXPECT_EQ(ledger.Row("ACCOUNTINFO", "ACCOUNTID = 4")["STATE"], "10H");
    EXPECT_EQ(ledger.Count("TRAIL"), 2);
}

TEST_F(Dictionary, SavingAnEntryTheLedgerLacksInsertsItAndTouchesNoAccount)
{
    // The count of active accounts is taken first, to show later that saving a function number the
    // ledger lacks leaves every account as it was.
    long long accountsBefore = ledger.Count("ACCOUNTINFO", "STATE = '10A'");
    TMoneyDict row = Function("9", 1);
    row.VAL1_DESC = "O'Neil";

    ASSERT_EQ(SaveMoneyDict(row)->iResultId, 0);

    EXPECT_EQ(ledger.Row("MONEY_DICT", "COL_NAME = 'FUNCTION' AND VAL1 = '9'")["VAL1_DESC"], "O'Neil");
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "STATE = '10A'"), accountsBefore);
    // Function 5 maps to account kind 601 and an unmapped number gives -1. Hide flag 2 gives 10H.
    EXPECT_EQ(FunctionCodeToAccountSpec("5"), 601);
    EXPECT_EQ(FunctionCodeToAccountSpec("9"), -1);
    EXPECT_EQ(HideFlagToState(2), "10H");
}

TEST_F(Dictionary, ApplyFunctionSettingsSwitchesOnGroupsWithActiveAccounts)
{
    struct Case {
        std::vector<const char*> childStates;  // children of top account 2
        bool switchedOn;
    };
    // The three cases are: one active child and one other child, only a non-active child, and no
    // child at all. Only the first switches function 2 on.
    for (const Case& c : {Case{{"10A", "10X"}, true}, Case{{"10X"}, false}, Case{{}, false}}) {
        qvtest::TempLedger book;
        // Each case runs on a fresh ledger chosen through SetAccountBook, so rows from an earlier
        // case cannot leak in.
        SetAccountBook(book.Path(), "");
        book.Exec("UPDATE ACCOUNTINFO SET STATE = '10H' WHERE ACCOUNTID = 2;");
        int id = 10;
        for (const char* state : c.childStates) {
            book.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, STATE) VALUES (" + std::to_string(id) +
                      ", 13, '" + state + "');"
                      "INSERT INTO ACCOUNT_RELA (ACCOUNT_REAL_SPEC_ID, ACCOUNTID_A, ACCOUNTID_B) VALUES (1, " +
                      std::to_string(id) + ", 2);");
            ++id;
        }

        // The result is true only when function 2 was switched on, and switching it on also makes
        // top account 2 active again.
        EXPECT_EQ(ApplyFunctionSettings(), c.switchedOn) << c.childStates.size();

        std::string where = "TABLE_NAME = 'SYS' AND COL_NAME = 'FUNCTION' AND VAL1 = ";
        EXPECT_EQ(book.Row("MONEY_DICT", where + "'2'")["IS_HIDE"], c.switchedOn ? "0" : "1");
        EXPECT_EQ(book.Row("ACCOUNTINFO", "ACCOUNTID = 2")["STATE"], c.switchedOn ? "10A" : "10H");
        // Function 3 stays hidden in every case.
        EXPECT_EQ(book.Row("MONEY_DICT", where + "'3'")["IS_HIDE"], "1");
        // The database is closed before the temporary ledger goes out of scope.
        Vexdb().Close();
    }
    // This points the code back at the fixture's ledger for the tests that follow.
    SetAccountBook(ledger.Path(), "");
}

TEST_F(Dictionary, EnableAccountFunctionFindsTheFunctionOfAKindOrAnAccount)
{
    // Account 20, of kind 26, hangs under account 4, and account 21, of kind 40, hangs under 20.
    Account(20, 26, "10A", 4);
    Account(21, 40, "10A", 20);
    std::int32_t number = 0;

    // Kind 601 leads to function 5, which gets shown. A second call returns false because the
    // function is already on.
    EXPECT_TRUE(EnableAccountFunction(601, 0, number));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(FunctionHide("5"), "0");
    EXPECT_FALSE(EnableAccountFunction(601, 0, number));

    // Given an account instead of a kind, the chain from account 21 up through 20 reaches account
    // 4, and function 4 is switched on.
    EXPECT_TRUE(EnableAccountFunction(0, 21, number));
    EXPECT_EQ(number, 4);
    EXPECT_EQ(FunctionHide("4"), "0");

    // No kind and no account, a kind with no function, and an unknown account each give false.
    EXPECT_FALSE(EnableAccountFunction(0, 0, number));
    EXPECT_FALSE(EnableAccountFunction(13, 0, number));
    EXPECT_FALSE(EnableAccountFunction(0, 999, number));
}

TEST_F(Dictionary, CenterAccountIsFoundAtMostTwoLevelsUp)
{
    Account(10, 8, "10A", 1, "Card");
    Account(11, 35, "10A", 10, "Card USD");
    Account(12, 35, "10A", 11, "Card USD sub");
    Account(13, 5, "10A", 0, "Loose");
    struct Case {
        int account;
        const char* kind;  // "" for NULL
        const char* id;
        const char* name;
    };
    // Account 2 is its own center. Accounts 10 and 11 reach account 1 within two levels. Account
    // 12 is three levels below 1, so its center is account 10, two levels up. Account 13 has no
    // parent and gets a row of NULLs.
    for (Case c : {Case{2, "2", "2", "投资理财"}, Case{10, "1", "1", "现金银行"}, Case{11, "1", "1", "现金银行"},
                   Case{12, "8", "10", "Card"}, Case{13, "", "", ""}}) {
        DataSet packet;
        ASSERT_EQ(GetCenterAccount(packet, c.account)->iResultId, 0);
        // Exactly one row comes back even when no center is found.
        ASSERT_EQ(packet.RecordCount(), 1);
        packet.First();
        EXPECT_EQ(packet.AsString("CENTER_ACCOUNT_SPEC_ID"), c.kind) << c.account;
        EXPECT_EQ(packet.AsString("CENTER_ACCOUNTID"), c.id) << c.account;
        EXPECT_EQ(packet.AsString("CENTER_ACCOUNT_NAME"), c.name) << c.account;
    }
}

TEST_F(Dictionary, DictionaryListFiltersExcludesAndAddsRowsOfOtherLists)
{
    // Role 11 carries VAL2 2. The OTHER_LIST row names ROLE in VAL2_DESC and appears only when the
    // third condition asks for it.
    ledger.Exec("INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1, VAL1_DESC, VAL2, VAL2_DESC) VALUES"
                " ('SYS', 'ROLE', '11', 'O''Neil', '2', ''),"
                " ('SYS', 'OTHER_LIST', 'X1', 'extra', '', 'ROLE');");
    struct Case {
        const char* exclusion;
        const char* codes;
    };
    // With exclusion 1 only codes 1 to 5 remain, and with 2 only 6 to 11, where role 11 joins the
    // second group. Exclusion 3 matches neither group and leaves the full list, as an empty
    // exclusion does.
    for (Case c : {Case{"", "1,10,11,2,3,4,5,6,7,8,9"}, Case{"1", "1,2,3,4,5"}, Case{"2", "10,11,6,7,8,9"},
                   Case{"3", "1,10,11,2,3,4,5,6,7,8,9"}}) {
        DataSet packet;
        TProcResultPtr result = GetMoneyDictListByCondition(packet, {Filter("SYS", "ROLE"), Variant(c.exclusion)});
        ASSERT_EQ(result->iResultId, 0) << result->strSysError;
        EXPECT_EQ(Codes(packet), c.codes) << c.exclusion;
    }

    DataSet currencies;
    ASSERT_EQ(GetMoneyDictListByCondition(currencies, {Filter("SYS", "MONEY_TYPE")})->iResultId, 0);
    int allCurrencies = currencies.RecordCount();
    ASSERT_GT(allCurrencies, 1);
    currencies.First();
    std::string firstName = currencies.AsString("VAL1_DESC");
    // Passing the first currency's description as the second condition drops exactly that one row.
    ASSERT_EQ(GetMoneyDictListByCondition(currencies, {Filter("SYS", "MONEY_TYPE"), Variant(firstName)})->iResultId,
              0);
    EXPECT_EQ(currencies.RecordCount(), allCurrencies - 1);

    // Excluding by VAL1 with a quoted value neither breaks nor changes the query.
    ledger.Exec("INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1) VALUES ('SYS', 'TRUCK', 'O''Neil'),"
                " ('SYS', 'TRUCK', 'Smith');");
    DataSet trucks;
    ASSERT_EQ(GetMoneyDictListByCondition(trucks, {Filter("SYS", "TRUCK"), Variant("O'Neil")})->iResultId, 0);
    EXPECT_EQ(Codes(trucks), "Smith");
    // A value shaped to widen the condition leaves both rows in place, as any non-matching value
    // would.
    ASSERT_EQ(GetMoneyDictListByCondition(trucks, {Filter("SYS", "TRUCK"), Variant("x' OR '1'='1")})->iResultId, 0);
    EXPECT_EQ(trucks.RecordCount(), 2);

    DataSet withOthers;
    ASSERT_EQ(GetMoneyDictListByCondition(withOthers, {Filter("SYS", "ROLE"), Variant("2"), Variant("1")})->iResultId,
              0);
    // Exclusion 2 leaves six rows, and the third condition 1 adds the OTHER_LIST row, making
    // seven.
    EXPECT_EQ(withOthers.RecordCount(), 7);
    ASSERT_TRUE(withOthers.Locate("VAL1_DESC", Variant("extra")));
    std::string prefixed = withOthers.AsString("VAL1");
    // That row's code comes back as 12 characters: a 10-character prefix followed by X1.
    EXPECT_EQ(prefixed.size(), 12u);
    EXPECT_EQ(prefixed.substr(10), "X1");
}

TEST_F(Dictionary, InstitutionsComeMostRecentlyUsedFirstAndBadConditionsFail)
{
    // The last-use times of banks 3 and 7 decide the list order, and 7 is the later one.
    ledger.Exec("INSERT INTO USEFUL_INFO (OBJ_TYPE, OBJ_ID, UPDATE_DT) VALUES ('BANK', '3', '2020-01-01 00:00:00'),"
                " ('BANK', '7', '2021-01-01 00:00:00');");
    DataSet banks;
    ASSERT_EQ(GetMoneyDictListByCondition(banks, {Filter("SYS", "BANK")})->iResultId, 0);
    banks.First();
    EXPECT_EQ(banks.AsString("VAL1"), "7");
    banks.Next();
    EXPECT_EQ(banks.AsString("VAL1"), "3");

    // A bank list that is given a third condition is refused with the function's error prefix.
    TProcResultPtr withFlag = GetMoneyDictListByCondition(banks, {Filter("SYS", "BANK"), Variant(""), Variant("1")});
    EXPECT_EQ(withFlag->iResultId, 1);
    EXPECT_EQ(withFlag->strResult, "失败");
    EXPECT_EQ(withFlag->strSysError.rfind("函数:GetMoneyDictListByCondition执行过程失败。调用函数返回信息：\r", 0),
              0u);

    TAccountInfo account;
    Variant notADictRow;
    EntityToVariant(account, notADictRow);
    // An empty condition array, a Variant made from a non-dictionary entity, and plain text as the
    // filter each give 1.
    for (const TConditionArray& conditions :
         {TConditionArray{}, TConditionArray{notADictRow}, TConditionArray{Variant("text")}}) {
        DataSet packet;
        EXPECT_EQ(GetMoneyDictListByCondition(packet, conditions)->iResultId, 1);
    }
}

TEST_F(Dictionary, ByteFormCarriesEveryValueOfADictionaryRow)
{
    TMoneyDict row;
    int n = 0;
    for (const TPropInfo& prop : row.Properties())
        if (prop.kind == TPropKind::Text) prop.set(row, Variant(prop.name + "'" + std::to_string(++n)));
    row.IS_HIDE = -7;
    row.RECORD_SOURCE = 3;

    Variant v;
    EntityToVariant(row, v);
    TMoneyDict copy;
    VariantToMoneyDict(v, copy);

    for (const TPropInfo& prop : row.Properties())
        EXPECT_EQ(prop.get(copy), prop.get(row)) << prop.name;

    TMemoryStream stream;
    VariantToStream(v, stream);
    Variant back;
    StreamToVariant(stream, back);
    // The byte stream gives back a Variant equal to the one that was written.
    EXPECT_EQ(back, v);
}

}  // namespace
