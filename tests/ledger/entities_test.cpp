/*
 * Tests the entity classes: their default values, loading from a DataSet row, conversions through
 * SetPropValue and GetPropValue, the property tables, copying with AssignTo, ownership of objects
 * in arrays, ClearDeal, and TStringList name=value lookups. CountedProd raises a counter owned by
 * the test each time one is destroyed, so the tests can see exactly which operations free array
 * objects. OneOfEachClass builds one instance of each of ten entity classes for checks that must
 * hold across all of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "common/dataset.h"
#include "common/format.h"
#include "ledger/entities.h"

namespace {

// A product that counts its destructions, to see which array operations free objects.
struct CountedProd : TPROD {
    // The counter belongs to the test and must outlive every object that points to it.
    explicit CountedProd(std::int64_t id, int* freed) : freed_(freed) { PRODID = id; }
    ~CountedProd() override { ++*freed_; }
    int* freed_;
};

// Returns a CountedProd through a TPROD pointer, the type the arrays take.
std::unique_ptr<TPROD> Counted(std::int64_t id, int* freed)
{
    return std::make_unique<CountedProd>(id, freed);
}

std::vector<std::unique_ptr<TZrBaseClass>> OneOfEachClass()
{
    std::vector<std::unique_ptr<TZrBaseClass>> all;
    all.push_back(std::make_unique<TAccountInfo>());
    all.push_back(std::make_unique<TDeal>());
    all.push_back(std::make_unique<TPROD>());
    all.push_back(std::make_unique<TContractInfo>());
    all.push_back(std::make_unique<TMoneyDict>());
    all.push_back(std::make_unique<TAccountRela>());
    all.push_back(std::make_unique<TDealRela>());
    all.push_back(std::make_unique<TAccountProdRela>());
    all.push_back(std::make_unique<TFTSSearchInfo>());
    all.push_back(std::make_unique<TTableColInfo>());
    return all;
}

TEST(Entities, NewObjectsCarryTheirDefaults)
{
    // The base class starts at 10A, while TAccountInfo below starts empty, so each class sets its
    // own default.
    EXPECT_EQ(TZrBaseClass().STATE, "10A");

    TAccountInfo account;
    EXPECT_EQ(account.STATE, "");
    EXPECT_EQ(account.STATISTICS, "1");
    for (const std::string* date : {&account.REG_DT, &account.STATE_DATE, &account.END_DATE,
                                    &account.BUSINESS_BEGIN_DT, &account.BUSINESS_DATE})
        EXPECT_EQ(*date, "1900-01-01");
    EXPECT_EQ(account.DEAL_ID, -1);
    EXPECT_EQ(account.PRODID, -1);
    EXPECT_EQ(account.UP_ACCOUNT_SPEC_ID, -1);
    EXPECT_TRUE(account.LST_ACCOUNTEXTINFO.IsEmpty());
    // Summing the six array sizes gives zero only if each array starts empty.
    EXPECT_EQ(account.GetSubAccountCount() + account.GetAccountRelaCount() + account.GetProductCount() +
                  account.GetContractCount() + static_cast<int>(account.ARR_UPACCOUNTINFO().size()) +
                  static_cast<int>(account.ARR_PRODINFO_STOCKHOLDER().size()),
              0);

    TPROD prod;
    // Each id-like field of a product starts at -1, while its two date texts start empty, unlike
    // the account's dates.
    for (std::int64_t value : {prod.PRODID, prod.ACCOUNTID, prod.PROD_SPEC_ID, prod.PAY_ACCOUNTID,
                               prod.INSURANT_ID, prod.DEBTOR, prod.DEBTEE, prod.ACTOR, prod.CAUTIONER,
                               prod.PAY_YEARS, prod.MATURITY_ALERT, prod.USE_DT, prod.DEAL_ID})
        EXPECT_EQ(value, -1);
    EXPECT_EQ(prod.BUY_DT, "");
    EXPECT_EQ(prod.STATE_DATE, "");

    TDeal deal;
    EXPECT_EQ(deal.UPDATE_SEQ_NBR, 9223372036854775807LL);
    // A new deal already owns a product, so Prod is not null from the start.
    ASSERT_NE(deal.Prod, nullptr);
    EXPECT_EQ(deal.Prod->PRODID, -1);
    EXPECT_EQ(deal.DEAL_DATE, "1900-01-01");

    EXPECT_EQ(TContractInfo().CONTRACT_ID, -1);
    EXPECT_EQ(TMoneyDict().ISSYSTEM, "N");
}

// One row of an account query: a lower-case date column, a NULL date, a date-time, a
// date column holding an empty text and a column no property has.
DataSet AccountRows()
{
    // Columns are matched to properties without regard to case, so reg_dt fills REG_DT. The
    // NOT_A_PROPERTY column is simply skipped.
    DataSet data({{"ACCOUNTID", FieldType::Int32},
                  {"reg_dt", FieldType::Date},
                  {"STATE_DATE", FieldType::Date},
                  {"END_DATE", FieldType::DateTime},
                  {"BUSINESS_DATE", FieldType::Date},
                  {"ACCOUNT_NAME", FieldType::Text, 100},
                  {"BALANCE", FieldType::Double},
                  {"SEQ_NBR", FieldType::Int32},
                  {"NOT_A_PROPERTY", FieldType::Text, 10}});
    data.AppendRow({std::int32_t{7}, Variant::Date(EncodeDate(2010, 3, 5)), Variant(),
                    Variant::DateTime(EncodeDateTime(2011, 1, 2, 10, 30, 0)), Variant(""), "O'Neil", 12.34,
                    std::int32_t{3}, "x"});
    // The second row holds NULL in every date column, to show that NULL keeps whatever value the
    // object already had.
    data.AppendRow({std::int32_t{8}, Variant(), Variant(), Variant(), Variant(), "second", 0.5,
                    std::int32_t{4}, "y"});
    // LoadFromDataSet reads only the current row, so the cursor is put on the first row.
    data.First();
    return data;
}

TEST(Entities, LoadFromDataSetAppliesTheNullDateAndCaseRules)
{
    DataSet data = AccountRows();
    TAccountInfo account;
    account.LoadFromDataSet(data);

    EXPECT_EQ(account.ACCOUNTID, 7);
    EXPECT_EQ(account.REG_DT, "2010-03-05");
    EXPECT_EQ(account.STATE_DATE, "1900-01-01");  // NULL keeps the default
    EXPECT_EQ(account.END_DATE, "2011-01-02");    // the time of day is dropped
    // An empty text in a date column is treated like NULL and keeps the default.
    EXPECT_EQ(account.BUSINESS_DATE, "1900-01-01");
    EXPECT_EQ(account.ACCOUNT_NAME, "O'Neil");
    EXPECT_DOUBLE_EQ(account.BALANCE, 12.34);
    EXPECT_EQ(account.SEQ_NBR, 3);
    EXPECT_EQ(account.STATISTICS, "1");  // no column: unchanged

    data.Next();
    account.REG_DT = "2001-01-01";
    account.LoadFromDataSet(data);
    // Loading does not move the cursor.
    EXPECT_EQ(data.CurrentRow(), 1);
    EXPECT_EQ(account.ACCOUNTID, 8);
    EXPECT_EQ(account.REG_DT, "2001-01-01");  // an earlier value survives a NULL too

    TAccountInfo untouched;
    DataSet empty({{"ACCOUNTID", FieldType::Int32}});
    // An empty DataSet leaves the object as it was built, and so does a DataSet moved past its
    // last row.
    untouched.LoadFromDataSet(empty);
    data.Next();
    untouched.LoadFromDataSet(data);  // past the last row
    EXPECT_EQ(untouched.ACCOUNTID, 0);
    EXPECT_EQ(untouched.ACCOUNT_NAME, "");
}

TEST(Entities, LoadFromDataSetReplaceQuotesEscapesTextsAndKeepsDateTexts)
{
    DataSet data({{"ACCOUNT_NAME", FieldType::Text, 100},
                  {"REG_DT", FieldType::Date},
                  {"STATE_DATE", FieldType::Date},
                  {"END_DATE", FieldType::DateTime}});
    data.AppendRow({"O'Neil's", "2010-3-5", Variant(""), Variant::DateTime(EncodeDateTime(2011, 1, 2, 10, 30, 0))});
    data.First();

    TAccountInfo quoted;
    // This load puts a backslash before each single quote and keeps date texts as stored. REG_DT
    // stays 2010-3-5, and END_DATE keeps its time.
    quoted.LoadFromDataSetReplaceQuotes(data);
    EXPECT_EQ(quoted.ACCOUNT_NAME, "O\\'Neil\\'s");
    EXPECT_EQ(quoted.REG_DT, "2010-3-5");
    // An empty date text still falls back to the default date.
    EXPECT_EQ(quoted.STATE_DATE, "1900-01-01");
    EXPECT_EQ(quoted.END_DATE, "2011-01-02 10:30:00");

    TAccountInfo plain;
    // The plain load normalizes 2010-3-5 to 2010-03-05 and leaves quotes alone.
    plain.LoadFromDataSet(data);
    EXPECT_EQ(plain.ACCOUNT_NAME, "O'Neil's");
    EXPECT_EQ(plain.REG_DT, "2010-03-05");
}

TEST(Entities, LoadFromDataSetStopsAtAValueThatDoesNotConvert)
{
    // The columns are read in order. STATE converts, then ACCOUNTID throws on "abc" before
    // ACCOUNT_NAME is read, leaving the object partly loaded.
    DataSet data({{"STATE", FieldType::Text, 3}, {"ACCOUNTID", FieldType::Text, 10}, {"ACCOUNT_NAME", FieldType::Text, 10}});
    data.AppendRow({"10A", "abc", "name"});
    data.First();
    TAccountInfo account;
    EXPECT_THROW(account.LoadFromDataSet(data), EConvertError);
    EXPECT_EQ(account.STATE, "10A");       // set before the failure
    EXPECT_EQ(account.ACCOUNT_NAME, "");  // never reached

    DataSet badDate({{"REG_DT", FieldType::Date}});
    badDate.AppendRow({"not a date"});
    badDate.First();
    // Text that is not a date, in a date column, throws FormatError rather than EConvertError.
    EXPECT_THROW(account.LoadFromDataSet(badDate), FormatError);
}

TEST(Entities, SetPropValueConvertsToTheKindOrRefuses)
{
    struct Case {
        const char* property;
        Variant value;
        Variant expected;  // NULL: the conversion must fail
    };
    // Integer properties accept digits with spaces around them and whole doubles such as 12.0, and
    // they refuse 2.5, "1.5", empty text and trailing letters; the int64 minimum parses exactly.
    // SEQ_NBR is 32-bit, so 3000000000 is refused. BALANCE refuses a comma as the decimal mark. A
    // text property takes a number's text, and NULL becomes an empty text.
    const Case cases[] = {
        {"ACCOUNTID", Variant(" 42 "), Variant(std::int64_t{42})},
        {"ACCOUNTID", Variant(12.0), Variant(std::int64_t{12})},
        {"ACCOUNTID", Variant(2.5), Variant()},
        {"ACCOUNTID", Variant("-9223372036854775808"), Variant(std::numeric_limits<std::int64_t>::min())},
        {"ACCOUNTID", Variant("1.5"), Variant()},
        {"ACCOUNTID", Variant(""), Variant()},
        {"ACCOUNTID", Variant("12abc"), Variant()},
        {"SEQ_NBR", Variant(std::int64_t{3000000000}), Variant()},
        {"SEQ_NBR", Variant("-5"), Variant(std::int32_t{-5})},
        {"BALANCE", Variant("1234.56"), Variant(1234.56)},
        {"BALANCE", Variant("1,5"), Variant()},
        {"BALANCE", Variant(std::int32_t{3}), Variant(3.0)},
        {"ACCOUNT_NAME", Variant(std::int32_t{17}), Variant("17")},
        {"ACCOUNT_NAME", Variant(), Variant("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " <- " + c.value.AsString());
        TAccountInfo account;
        // A NULL expected value marks a case that must throw.
        if (c.expected.IsNull()) {
            EXPECT_THROW(account.SetPropValue(c.property, c.value), EConvertError);
        } else {
            account.SetPropValue(c.property, c.value);
            EXPECT_EQ(account.GetPropValue(c.property), c.expected);
        }
    }
    TAccountInfo account;
    // An unknown name throws, and so does reading a list property as a scalar.
    EXPECT_THROW(account.SetPropValue("NO_SUCH_COLUMN", Variant(1)), EConvertError);
    EXPECT_THROW(account.GetPropValue("LST_ACCOUNTEXTINFO"), EConvertError);
}

// Every scalar property of every class takes a distinct value through the table and
// gives it back; a copy made through the table alone equals the original.
TEST(Entities, PropertyTablesRoundTripEveryScalarProperty)
{
    for (auto& entity : OneOfEachClass()) {
        SCOPED_TRACE(entity->ClassName());
        const TPropTable& table = entity->Properties();
        // In each of the ten classes the table starts with the base properties STATE, UPDATE_CHECK
        // and RECORD_SOURCE, in that order.
        ASSERT_GE(table.size(), 4u);
        EXPECT_EQ(table[0].name, "STATE");
        EXPECT_EQ(table[1].name, "UPDATE_CHECK");
        EXPECT_EQ(table[2].name, "RECORD_SOURCE");

        std::set<std::string> names;
        int n = 0;
        for (const TPropInfo& property : table) {
            EXPECT_TRUE(names.insert(property.name).second) << property.name;
            ++n;
            switch (property.kind) {
            // Int64 values above the 32-bit range show that nothing is truncated. The running
            // number n gives each property its own value.
            case TPropKind::Int64: property.set(*entity, Variant(std::int64_t{5000000000} + n)); break;
            case TPropKind::Int32: property.set(*entity, Variant(std::int32_t{-n})); break;
            case TPropKind::Double: property.set(*entity, Variant(n + 0.25)); break;
            case TPropKind::Text: property.set(*entity, Variant("t'" + std::to_string(n))); break;
            // Each list property gets one line named after the property's index in the table.
            case TPropKind::StringList: property.list(*entity)->Add(std::to_string(n) + "=v"); break;
            default: break;
            }
        }

        std::unique_ptr<TZrBaseClass> copy = entity->NewOfSameClass();
        EXPECT_STREQ(copy->ClassName(), entity->ClassName());
        for (const TPropInfo& property : table) {
            // The copy is built only through the table's getters and setters, with each list
            // assigned whole.
            if (property.IsScalar()) property.set(*copy, property.get(*entity));
            if (property.kind == TPropKind::StringList) property.list(*copy)->Assign(*property.list(*entity));
        }
        std::unique_ptr<TZrBaseClass> fresh = entity->NewOfSameClass();
        n = 0;
        for (const TPropInfo& property : table) {
            ++n;
            SCOPED_TRACE(property.name);
            if (property.IsScalar()) {
                EXPECT_EQ(copy->GetPropValue(property.name), entity->GetPropValue(property.name));
                // Each value must also differ from a fresh object's, which proves the setter
                // reached a real field.
                EXPECT_NE(property.get(*copy), property.get(*fresh));
            }
            if (property.kind == TPropKind::StringList) {
                EXPECT_EQ(property.list(*copy)->Values(std::to_string(n)), "v");
            }
        }
    }
    // FindProperty matches names without regard to case.
    EXPECT_NE(TAccountInfo().FindProperty("account_spec_id"), nullptr);
    EXPECT_EQ(TFTSSearchInfo().FindProperty("FTSInfo")->kind, TPropKind::Text);
    // Prod is an owned object, not a scalar, so the round trip above skips it.
    EXPECT_EQ(TDeal().FindProperty("Prod")->kind, TPropKind::OwnedObject);
}

TEST(Entities, AccountAssignToCopiesStoredValuesAndSharesTheArrays)
{
    int freed = 0;
    auto source = std::make_unique<TAccountInfo>();
    source->ACCOUNTID = 11;
    source->ACCOUNT_NAME = "wallet";
    source->STATE = "10A";
    source->UPDATE_CHECK = "uc";
    source->REG_DT = "2010-03-05";
    source->BALANCE = 99.5;
    source->DEAL_ID = 4;
    source->SEQ_NBR = 1;
    source->CONTRACT_NAME = "source owner";
    source->RECORD_SOURCE = -1;
    source->LST_ACCOUNTEXTINFO.Add("62=12");
    source->AddProductInfo(Counted(30, &freed));

    TAccountInfo dest;
    dest.SEQ_NBR = 7;
    dest.CONTRACT_NAME = "dest owner";
    dest.LST_ACCOUNTEXTINFO.Add("63=月");
    source->AssignTo(dest);

    EXPECT_EQ(dest.ACCOUNTID, 11);
    EXPECT_EQ(dest.ACCOUNT_NAME, "wallet");
    EXPECT_EQ(dest.STATE, "10A");
    EXPECT_EQ(dest.UPDATE_CHECK, "uc");
    EXPECT_EQ(dest.REG_DT, "2010-03-05");
    EXPECT_EQ(dest.BALANCE, 99.5);
    EXPECT_EQ(dest.DEAL_ID, 4);
    // SEQ_NBR, CONTRACT_NAME and RECORD_SOURCE are not copied. The target keeps its 7 and its
    // owner name, and RECORD_SOURCE stays 0 instead of taking the source's -1.
    EXPECT_EQ(dest.SEQ_NBR, 7);
    EXPECT_EQ(dest.CONTRACT_NAME, "dest owner");
    EXPECT_EQ(dest.RECORD_SOURCE, 0);
    // The extension list is replaced, not merged, so the line named 63 is gone.
    EXPECT_EQ(dest.LST_ACCOUNTEXTINFO, (TStringList{"62=12"}));

    // Shared arrays: a change through one account shows through the other, and the
    // objects outlive the account that put them there.
    dest.AddProductInfo(Counted(31, &freed));
    EXPECT_EQ(source->GetProductCount(), 2);
    source.reset();
    // Destroying the source freed nothing, because dest still holds the shared array.
    EXPECT_EQ(freed, 0);
    ASSERT_NE(dest.GetProductById(31), nullptr);
    EXPECT_EQ(dest.GetProductById(30)->PRODID, 30);
    dest.SetArrProdInfoLength(0);
    // Shrinking dest's array to zero frees both products.
    EXPECT_EQ(freed, 2);
}

TEST(Entities, DealContractAndProductAssignToCopyTheirLists)
{
    TDeal deal;
    deal.DEAL_ID = 5;
    deal.CASH_CHANGE = -12.5;
    deal.ACCOUNT_NAME = "joined";
    deal.SEQ_NBR = 3;
    deal.LST_DEALEXTINFO.Add("17=WSXF");
    deal.Prod->PROD_CODE = "600000";
    TDeal dealCopy;
    dealCopy.UPDATE_SEQ_NBR = 1;
    deal.AssignTo(dealCopy);
    EXPECT_EQ(dealCopy.DEAL_ID, 5);
    EXPECT_EQ(dealCopy.CASH_CHANGE, -12.5);
    // Joined names and SEQ_NBR are not copied, and UPDATE_SEQ_NBR keeps the target's 1.
    EXPECT_EQ(dealCopy.ACCOUNT_NAME, "");
    EXPECT_EQ(dealCopy.SEQ_NBR, 0);
    EXPECT_EQ(dealCopy.UPDATE_SEQ_NBR, 1);
    // The owned product's contents are not copied either, so the target's product keeps an empty
    // code.
    EXPECT_EQ(dealCopy.Prod->PROD_CODE, "");
    EXPECT_EQ(dealCopy.LST_DEALEXTINFO.Values("17"), "WSXF");

    TContractInfo person;
    person.CONTRACT_NAME = "Wang";
    person.STATE = "10A";
    person.IS_HIDE = 1;
    TContractInfo personCopy;
    person.AssignTo(personCopy);
    EXPECT_EQ(personCopy.CONTRACT_NAME, "Wang");
    EXPECT_EQ(personCopy.IS_HIDE, 1);
    // A person copy carries IS_HIDE but not STATE.
    EXPECT_EQ(personCopy.STATE, "");

    int freed = 0;
    TPROD prod;
    prod.PROD_CODE = "000001";
    prod.STATE = "10X";
    prod.LST_PRODEXTINFO.Add("1=a");
    prod.LST_PROD_SPEC_ID.Add("13");
    prod.SUB_ARRPRODINFO.push_back(Counted(2, &freed));
    TPROD prodCopy;
    prod.AssignTo(prodCopy);
    EXPECT_EQ(prodCopy.PROD_CODE, "000001");
    // A product copy does carry STATE and both lists, but not its sub-products.
    EXPECT_EQ(prodCopy.STATE, "10X");
    EXPECT_EQ(prodCopy.LST_PRODEXTINFO.Lines(), prod.LST_PRODEXTINFO.Lines());
    EXPECT_EQ(prodCopy.LST_PROD_SPEC_ID.Lines(), prod.LST_PROD_SPEC_ID.Lines());
    EXPECT_TRUE(prodCopy.SUB_ARRPRODINFO.empty());
}

TEST(Entities, AssignToRefusesWithTheClassNames)
{
    for (auto& entity : OneOfEachClass()) {
        std::unique_ptr<TZrBaseClass> same = entity->NewOfSameClass();
        const std::string name = entity->ClassName();
        // Only these four classes copy; each other class throws EConvertError even when the target
        // is of its own class.
        const bool copies = name == "TAccountInfo" || name == "TDeal" || name == "TContractInfo" || name == "TPROD";
        if (copies) {
            EXPECT_NO_THROW(entity->AssignTo(*same)) << name;
            continue;
        }
        try {
            entity->AssignTo(*same);
            ADD_FAILURE() << name << " copied";
        } catch (const EConvertError& error) {
            // The message names the source class first and then the target class.
            EXPECT_EQ(std::string(error.what()), "Cannot assign a " + name + " to a " + name);
        }
    }
    TDeal deal;
    TPROD prod;
    try {
        deal.AssignTo(prod);
        ADD_FAILURE() << "a deal was copied into a product";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a TDeal to a TPROD");
    }
}

TEST(Entities, ArraysOwnTheirObjects)
{
    int freed = 0;
    TAccountInfo account;
    EXPECT_EQ(account.IndexOfSubAccount(1), -1);
    EXPECT_EQ(account.GetSubAccountById(1), nullptr);

    account.AddProductInfo(Counted(10, &freed));
    account.AddProductInfo(Counted(20, &freed));
    account.AddProductInfo(Counted(-1, &freed));
    // Index 5 is past the end and -1 is before the start; both deletes are ignored and free
    // nothing.
    account.DelProductInfo(5);
    account.DelProductInfo(-1);
    EXPECT_EQ(account.GetProductCount(), 3);
    EXPECT_EQ(freed, 0);

    EXPECT_EQ(account.IndexOfProduct(-1), 2);  // 32-bit -1 matches the 64-bit -1
    // Deleting index 0 frees product 10 and closes the gap, so product 20 moves to index 0.
    account.DelProductInfo(0);
    EXPECT_EQ(freed, 1);
    ASSERT_EQ(account.GetProductCount(), 2);
    EXPECT_EQ(account.ARR_PRODINFO()[0]->PRODID, 20);
    EXPECT_EQ(account.ARR_PRODINFO()[1]->PRODID, -1);
    EXPECT_EQ(account.IndexOfProduct(20), 0);
    EXPECT_EQ(account.GetProductById(10), nullptr);

    // Growing leaves empty slots that lookups pass over and deletes ignore.
    account.SetArrProdInfoLength(4);
    EXPECT_EQ(account.GetProductCount(), 4);
    EXPECT_EQ(account.IndexOfProduct(99), -1);
    // Index 3 holds an empty slot, so deleting it changes neither the count nor the freed counter.
    account.DelProductInfo(3);
    EXPECT_EQ(account.GetProductCount(), 4);
    // Shortening frees the objects it drops.
    account.SetArrProdInfoLength(1);
    // Length 1 keeps product 20 and frees the product with id -1; the two empty slots free
    // nothing, so the counter goes from 1 to 2.
    EXPECT_EQ(freed, 2);

    auto sub = std::make_unique<TAccountInfo>();
    sub->ACCOUNTID = 40;
    account.AddSubAccountInfo(std::move(sub));
    auto rela = std::make_unique<TAccountRela>();
    rela->RELA_ID = 3;
    account.AddAccountRela(std::move(rela));
    auto person = std::make_unique<TContractInfo>();
    person->CONTRACT_ID = 9;
    account.AddContractInfo(std::move(person));
    EXPECT_EQ(account.GetSubAccountById(40)->ACCOUNTID, 40);
    EXPECT_EQ(account.IndexOfAccountRela(3), 0);
    EXPECT_EQ(account.GetContractById(9)->CONTRACT_ID, 9);
    // FreeSubAccountInfo empties the sub-account array.
    account.FreeSubAccountInfo();
    EXPECT_EQ(account.GetSubAccountCount(), 0);

    {
        TAccountInfo holder;
        holder.AddProductInfo(Counted(1, &freed));
        holder.ARR_PRODINFO_STOCKHOLDER().push_back(Counted(2, &freed));
        holder.ARR_UPACCOUNTINFO().push_back(std::make_unique<TAccountInfo>());
    }
    // Leaving the scope frees the product and the stockholder product, so the counter goes from 2
    // to 4. The up account is freed too, but it is not counted.
    EXPECT_EQ(freed, 4);
}

TEST(Entities, MovingAnEntityTakesItsOwnedObjectsAlong)
{
    int freed = 0;
    TAccountInfo account;
    account.ACCOUNTID = 5;
    account.AddProductInfo(Counted(1, &freed));
    // The move takes the product array along, and no product is freed.
    TAccountInfo moved(std::move(account));
    EXPECT_EQ(moved.ACCOUNTID, 5);
    EXPECT_EQ(moved.GetProductCount(), 1);

    TDeal deal;
    deal.Prod = Counted(2, &freed);
    TDeal movedDeal(std::move(deal));
    EXPECT_EQ(movedDeal.Prod->PRODID, 2);
    // ClearDeal gives the moved-from deal a fresh product, so its Prod can be used again.
    deal.ClearDeal();
    EXPECT_EQ(deal.Prod->PRODID, -1);
    // Product 2 lives on in movedDeal, so nothing has been freed.
    EXPECT_EQ(freed, 0);
}

TEST(Entities, ClearDealResetsTheTransactionButKeepsItsOrderAndSource)
{
    TDeal deal;
    deal.DEAL_ID = 3;
    deal.ACCOUNTID = 4;
    deal.SUB_DEAL_ID = 5;
    deal.DEAL_TYPE = "121";
    deal.AMOUNT = 100;
    deal.RATE = 2.5;
    deal.DEAL_DATE = "2010-03-05";
    deal.UPDATE_SEQ_NBR = 1;
    deal.SEQ_NBR = 7;
    deal.SRC_OBJ_TYPE = "DEAL";
    deal.SRC_OBJ_ID = "9";
    deal.ACCOUNT_NAME = "joined";
    deal.STATE = "10A";
    deal.UPDATE_CHECK = "uc";
    deal.RECORD_SOURCE = -1;
    deal.LST_DEALEXTINFO.Add("17=WSXF");
    deal.Prod->PRODID = 12;

    // ClearDeal resets the transaction fields to their defaults and replaces Prod with a fresh
    // product.
    deal.ClearDeal();
    EXPECT_EQ(deal.DEAL_ID, 0);
    EXPECT_EQ(deal.ACCOUNTID, 0);
    EXPECT_EQ(deal.SUB_DEAL_ID, 0);
    EXPECT_EQ(deal.DEAL_TYPE, "");
    EXPECT_EQ(deal.AMOUNT, 0);
    EXPECT_EQ(deal.RATE, 0);
    EXPECT_EQ(deal.DEAL_DATE, "1900-01-01");
    EXPECT_EQ(deal.STATE_DATE, "1900-01-01");
    EXPECT_EQ(deal.UPDATE_SEQ_NBR, kMaxUpdateSeqNbr);
    EXPECT_TRUE(deal.LST_DEALEXTINFO.IsEmpty());
    ASSERT_NE(deal.Prod, nullptr);
    EXPECT_EQ(deal.Prod->PRODID, -1);

    // The order number, the source, the joined name and the base fields survive ClearDeal.
    EXPECT_EQ(deal.SEQ_NBR, 7);
    EXPECT_EQ(deal.SRC_OBJ_TYPE, "DEAL");
    EXPECT_EQ(deal.SRC_OBJ_ID, "9");
    EXPECT_EQ(deal.ACCOUNT_NAME, "joined");
    EXPECT_EQ(deal.STATE, "10A");
    EXPECT_EQ(deal.UPDATE_CHECK, "uc");
    EXPECT_EQ(deal.RECORD_SOURCE, -1);
}

TEST(StringList, LooksValuesUpByTheFirstMatchingName)
{
    TStringList list{"62=12", "note", "63=月", "62=99", "A=x=y"};
    // Values returns the first line named 62 and ignores 62=99. It matches "a" without regard to
    // case, splits at the first equals sign only, and gives an empty text for a line that has no
    // equals sign.
    EXPECT_EQ(list.Values("62"), "12");
    EXPECT_EQ(list.Values("a"), "x=y");
    EXPECT_EQ(list.Values("note"), "");
    EXPECT_EQ(list.IndexOfName("63"), 2);
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.ValueFromIndex(2), "月");

    // SetValues replaces the first matching line, appends a missing name at the end, and removes a
    // line when the new value is empty.
    list.SetValues("62", "13");
    list.SetValues("999", "0000-00-00");
    list.SetValues("63", "");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"62=13", "note", "62=99", "A=x=y", "999=0000-00-00"}));
    // After these edits the list holds five lines, so index 5 is out of range.
    EXPECT_THROW(list.Strings(5), std::out_of_range);
}

}  // namespace
