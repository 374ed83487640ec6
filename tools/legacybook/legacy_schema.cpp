// The tables of a legacy account book as the import reads them (see
// docs/legacy-book.md for what each column means).
#include <strings.h>

#include "tools/legacybook/legacy_book.h"

namespace legacybook {
namespace {

// Compares with strcasecmp, which ignores letter case byte by byte, so "tbperson" and "TBPerson"
// count as the same name while any other difference, spacing included, does not.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Moves the column list into the new table and leaves its rows empty. Every table of the schema is
// built this way and so carries no data.
Table MakeTable(const std::string& name, std::vector<Column> columns)
{
    Table table;
    table.name = name;
    table.columns = std::move(columns);
    return table;
}

}  // namespace

// Scans the columns in order and returns the first case-insensitive match, so if a table held both
// "ID" and "id" only the earlier one would be found. The index is the column's position, which is
// also the position of that column's Variant in each row, e.g. 2 for "Type" in TBPerson.
int Table::ColumnIndex(const std::string& column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, column)) return static_cast<int>(i);
    return -1;
}

// Scans in table order and returns a pointer into the tables vector. The pointer stays valid only
// while that vector is not resized, since adding or erasing tables can reallocate it.
Table* Book::Find(const std::string& name)
{
    for (Table& table : tables)
        if (SameName(table.name, name)) return &table;
    return nullptr;
}

// Runs the same scan as the non-const overload, for callers that hold the book read-only.
const Table* Book::Find(const std::string& name) const
{
    for (const Table& table : tables)
        if (SameName(table.name, name)) return &table;
    return nullptr;
}

// Builds a new book on each call, so a caller may fill the rows of the returned copy without
// touching later calls. Text columns give their maximum character count, and every other type
// leaves size at 0.
Book LegacySchema()
{
    using T = ColumnType;
    Book book;
    // Each brace list fills Column in field order (name, type, size). For example, {"Name",
    // T::Text, 50} is a Text of at most 50 characters, while {"ID", T::Long} keeps the default
    // size 0.
    book.tables = {
        MakeTable("TBPerson", {{"ID", T::Long},
                               {"Name", T::Text, 50},
                               {"Type", T::Byte},
                               {"Birth", T::DateTime},
                               {"Sex", T::Byte},
                               {"Address", T::Text, 255},
                               {"Connect", T::Text, 100},
                               {"Icon", T::Integer},
                               {"BirthType", T::Byte},
                               {"HideFlag", T::Long}}),
        MakeTable("TBCurrency", {{"ID", T::Long}, {"EnglishAbbr", T::Text, 10}, {"ChineseName", T::Text, 20}}),
        MakeTable("TBSecurities", {{"TransObjID", T::Long},
                                   {"SecuType", T::Byte},
                                   {"SecuCode", T::Text, 20},
                                   {"SecuName", T::Text, 50}}),
        MakeTable("TBOpenFund", {{"TransObjID", T::Long}, {"Code", T::Text, 20}, {"FundName", T::Text, 50}}),
        MakeTable("TBAcctType", {{"ID", T::Long}, {"Name", T::Text, 50}}),
        MakeTable("TBStdAcct", {{"ID", T::Long},
                                {"Name", T::Text, 50},
                                {"AcctType", T::Long},
                                {"CurrType", T::Long},
                                {"Description", T::Text, 255},
                                {"Owner", T::Long}}),
        MakeTable("TBAcctDetail", {{"AcctID", T::Long},
                                   {"InstitutionID", T::Long},
                                   {"AcctNo", T::Text, 50},
                                   {"CardNo", T::Text, 50},
                                   {"ClientNo", T::Text, 50},
                                   {"Rate", T::Double},
                                   {"Contact", T::Text, 50},
                                   {"Tele", T::Text, 50},
                                   {"IsOnline", T::Boolean},
                                   {"GroupID", T::Long},
                                   {"BankID", T::Long},
                                   {"Password", T::Text, 50},
                                   {"Note", T::Memo}}),
        MakeTable("TBDepositAcct", {{"AcctID", T::Long},
                                    {"Type", T::Byte},
                                    {"BeginDate", T::DateTime},
                                    {"DepositNo", T::Text, 50},
                                    {"YRate", T::Long},
                                    {"RemindFlag", T::Byte},
                                    {"Term", T::Integer}}),
        MakeTable("TBCreditCardAcct", {{"AcctID", T::Long},
                                       {"BillsCycle", T::Byte},
                                       {"PayType", T::Byte},
                                       {"PaymentCycle", T::Byte},
                                       {"Limited", T::Currency}}),
        MakeTable("TBInsure", {{"AcctID", T::Long}, {"InsureType", T::Integer}}),
        MakeTable("TBInsureAcctInfo", {{"AcctID", T::Long}, {"PolicyNo", T::Text, 50}, {"Premium", T::Currency}}),
        MakeTable("TBCategory", {{"ID", T::Long}, {"CName", T::Text, 50}, {"CType", T::Byte}}),
        MakeTable("TBTransaction", {{"ID", T::Long},
                                    {"AcctNo1", T::Long},
                                    {"AcctNo2", T::Long},
                                    {"TDate", T::DateTime},
                                    {"TransType", T::Integer},
                                    {"CategoryID", T::Long},
                                    {"Sum1", T::Currency},
                                    {"Sum2", T::Currency},
                                    {"price", T::Double},
                                    {"Description", T::Text, 255},
                                    {"AssetID1", T::Long},
                                    {"FiscalFee", T::Currency},
                                    {"TransFee", T::Currency},
                                    {"Commission", T::Currency},
                                    {"Commission2", T::Double},
                                    {"TackFee", T::Currency},
                                    {"TotalFee", T::Currency}}),
    };
    // Returns the thirteen tables, each with columns and no rows; Find locates any of them by name
    // regardless of case.
    return book;
}

}  // namespace legacybook
