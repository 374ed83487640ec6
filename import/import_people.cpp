// The people stage: family members and contacts become ledger persons, institutions
// become bank entries of the dictionary, and each legacy person row learns its ledger
// identifier (the person id map read by the account stage).
#include <map>
#include <utility>

#include "common/format.h"
#include "import/import_qv.h"
#include "ledger/dictionary.h"
#include "ledger/entities.h"
#include "storage/zr_database.h"

namespace {

// Builds a row filter that keeps rows whose "Type" text equals one of the given codes. The codes
// are copied into a vector the lambda owns, because the initializer_list's array ends with this
// call. A data set without a Type column keeps no rows.
DataSet::Filter TypeFilter(std::initializer_list<const char*> types)
{
    std::vector<std::string> wanted(types.begin(), types.end());
    return [wanted](const DataSet& data, int row) {
        const int column = data.FindField("Type");
        if (column < 0)
            return false;
        const std::string type = data.ValueAt(row, column).AsString();
        for (const std::string& one : wanted)
            if (type == one)
                return true;
        return false;
    };
}

// Keeps snapshot rows whose CONTRACT_TYPE equals the given text exactly. When that column is
// missing, no rows are kept.
DataSet::Filter ContractTypeFilter(const std::string& contractType)
{
    return [contractType](const DataSet& data, int row) {
        const int column = data.FindField("CONTRACT_TYPE");
        return column >= 0 && data.ValueAt(row, column).AsString() == contractType;
    };
}

// Type "1" becomes OTHER and any other code becomes HOME; Sex "1" becomes 女 and anything else 男.
// Every field is assigned or cleared because the caller reuses one TContractInfo for all rows, so
// nothing carries over from the previous row.
void FillContract(TContractInfo& person, const DataSet& row)
{
    const bool contact = row.AsString("Type") == "1";
    person.CONTRACT_TYPE = contact ? "OTHER" : "HOME";
    person.CONTRACT_NAME = row.AsString("Name");
    person.CONTRACT_BIRTHDAY =
        row.AsString("Birth").empty() ? std::string() : FormatDateYMD(row.AsDateTime("Birth"));
    person.CONTRACT_SEX = row.AsString("Sex") == "1" ? "女" : "男";
    person.CONTRACT_SUBTYPE.clear();
    person.CONTRACT_INCOME = 0;
    person.CONTRACT_PHONE = row.AsString("Connect");
    person.CONTRACT_MOBILE.clear();
    person.CONTRACT_EMAIL.clear();
    person.CONTRACT_MSN.clear();
    person.CONTRACT_ADDR = row.AsString("Address");
}

}  // namespace

bool TImportQv::ImportPeople()
{
    // On every exit, exceptions from SendProgress included, the destructor frees AProc and lifts
    // the Type filter that the two stages leave on qryPerson.
    struct Cleanup {
        TImportQv& engine;
        ~Cleanup()
        {
            FreeProcResult(engine.AProc);
            engine.qryPerson.ClearFilter();
        }
    } cleanup{*this};

    if (qryPerson.IsEmpty())
        return false;
    // Each stage sets its own Type filter, so the order only decides which persons are written
    // first.
    ImportFamilyAndContacts();
    ImportInstitutions();
    return true;
}

void TImportQv::ImportFamilyAndContacts()
{
    qryPerson.SetFilter(TypeFilter({"0", "1"}));
    if (qryPerson.IsEmpty())
        return;
    // Read once before the loop, so persons this loop inserts never appear in it.
    DataSet snapshot = GetDataBySql("select * from CONTRACTINFO ");
    // Persons this stage inserted, by type and name: a later legacy row of the same name
    // and type links to the person instead of pointing at nobody.
    std::map<std::pair<std::string, std::string>, std::int32_t> inserted;
    int family = 0;
    int contacts = 0;
    TContractInfo person;
    person.RECORD_SOURCE = -1;
    // A stop leaves the remaining rows without a CONTRACT_ID.
    for (qryPerson.First(); !qryPerson.Eof() && !FStop; qryPerson.Next()) {
        SendProgress(0);
        const bool contact = qryPerson.AsString("Type") == "1";
        const std::string contractType = contact ? "OTHER" : "HOME";
        const std::string name = qryPerson.AsString("Name");
        const std::int32_t legacyId = qryPerson.AsInteger("ID");
        const int storedRow = qryPerson.CurrentRow();
        // The filter is set per row because family members and contacts are matched only against
        // their own type.
        snapshot.SetFilter(ContractTypeFilter(contractType));
        // A name match links the row to the existing person; the counters stay unchanged.
        if (!snapshot.IsEmpty() && snapshot.Locate("CONTRACT_NAME", Variant(name))) {
            const std::int32_t id = snapshot.AsInteger("CONTRACT_ID");
            qryPerson.SetValue("CONTRACT_ID", Variant(id));
            FMappedContracts.insert(legacyId);
            FReport.Linked(LegacyTable::Person, storedRow, {{LedgerRole::Contract, id}},
                           "账簿中已有同名同类型的人员");
            continue;
        }
        FillContract(person, qryPerson);
        // iResultId 0 means the person was added, and its id is then read back from person.
        ResetProcResult(AProc, AddContractInfoByTContract(person));
        if (AProc->iResultId == 0) {
            const auto id = static_cast<std::int32_t>(person.CONTRACT_ID);
            qryPerson.SetValue("CONTRACT_ID", Variant(id));
            FMappedContracts.insert(legacyId);
            inserted[{contractType, name}] = id;
            ++(contact ? contacts : family);
            FReport.Imported(LegacyTable::Person, storedRow, {{LedgerRole::Contract, id}});
        } else {
            // A failed add first falls back to a person inserted earlier in this loop. For
            // example, two Type 0 rows named Li: the first is inserted as 7, the second's add
            // fails, and it links to 7. Otherwise -1 is reported as a duplicate and any other code
            // as a write failure.
            const auto earlier = inserted.find({contractType, name});
            if (earlier != inserted.end()) {
                qryPerson.SetValue("CONTRACT_ID", Variant(earlier->second));
                FMappedContracts.insert(legacyId);
                FReport.Linked(LegacyTable::Person, storedRow, {{LedgerRole::Contract, earlier->second}},
                               "与本次导入的同名同类型人员合并");
            } else if (AProc->iResultId == -1) {
                FReport.Skipped(LegacyTable::Person, storedRow, SkipReason::DuplicatePerson);
            } else {
                FReport.Skipped(LegacyTable::Person, storedRow, SkipReason::WriteFailed,
                                FailureMessage(*AProc));
            }
        }
        // Freed per row so the next add starts from a fresh result.
        FreeProcResult(AProc);
    }
    if (family > 0)
        AddDetailLine("成功导入 " + std::to_string(family) + " 条家庭成员记录。");
    if (contacts > 0)
        AddDetailLine("成功导入 " + std::to_string(contacts) + " 条联系人记录。");
}

void TImportQv::ImportInstitutions()
{
    qryPerson.SetFilter(TypeFilter({"2"}));
    if (qryPerson.IsEmpty())
        return;
    // Sorting by length and then by text orders the codes numerically, for example "2", "9", "10".
    // The loop below therefore ends with the largest code, 10. An empty dictionary leaves maxCode
    // 0, so the first new code is 1.
    DataSet snapshot = GetDataBySql(
        "Select * From MONEY_DICT where col_name ='BANK' order by length(VAL1), VAL1 ");
    std::int32_t maxCode = 0;
    for (snapshot.First(); !snapshot.Eof(); snapshot.Next())
        maxCode = snapshot.AsInteger("VAL1");
    int institutions = 0;
    TMoneyDict bank;
    bank.RECORD_SOURCE = -1;
    bank.TABLE_NAME = "SYS";
    bank.COL_NAME = "BANK";
    bank.COL_DESC = "银行";
    bank.ISSYSTEM = "N";
    for (qryPerson.First(); !qryPerson.Eof() && !FStop; qryPerson.Next()) {
        SendProgress(0);
        const std::string name = qryPerson.AsString("Name");
        const std::int32_t legacyId = qryPerson.AsInteger("ID");
        const int storedRow = qryPerson.CurrentRow();
        // Matches only against the bank codes read before this loop.
        if (!snapshot.IsEmpty() && snapshot.Locate("VAL1_DESC", Variant(name))) {
            qryPerson.SetValue("DEPART_ID", Variant(snapshot.AsInteger("VAL1")));
            FMappedDeparts.insert(legacyId);
            FReport.Linked(LegacyTable::Person, storedRow, {{LedgerRole::BankCode, snapshot.AsInteger("VAL1")}},
                           "账簿中已有同名机构");
            continue;
        }
        // The code is raised before the write and not taken back on failure. If code 11 fails, the
        // next institution gets 12.
        ++maxCode;
        bank.VAL1 = std::to_string(maxCode);
        bank.VAL1_DESC = name;
        if (AddMoneyDict(bank)) {
            // The legacy row keeps the new bank code in DEPART_ID.
            qryPerson.SetValue("DEPART_ID", Variant(maxCode));
            FMappedDeparts.insert(legacyId);
            ++institutions;
            FReport.Imported(LegacyTable::Person, storedRow, {{LedgerRole::BankCode, maxCode}});
        } else {
            FReport.Skipped(LegacyTable::Person, storedRow, SkipReason::WriteFailed,
                            "机构代码 " + std::to_string(maxCode) + " 未能写入");
        }
    }
    if (institutions > 0)
        AddDetailLine("成功导入 " + std::to_string(institutions) + " 条机构记录。");
}
