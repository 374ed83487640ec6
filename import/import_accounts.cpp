// The account stage: each legacy standard account becomes a ledger account, or an
// account with one sub-account, and its legacy row learns which ledger account received
// it (the account id map read by the transaction stage).
#include <string>

#include "common/format.h"
#include "import/import_qv.h"
#include "import/legacy_lookup.h"
#include "ledger/accounts.h"
#include "ledger/entities.h"

namespace {

// The name of the currency an account without a known currency is booked in (RMB).
constexpr const char* kRmbName = "人民币";

// Kind of a deposit account by the legacy deposit Type, or 0 for a type not imported.
std::int64_t DepositKind(std::int32_t type)
{
    switch (type) {
    case 0:
    case 5:
        return 27;
    case 1:
        return 28;
    case 2:
        return 31;
    case 3:
        return 30;
    case 4:
        return 29;
    default:
        return 0;
    }
}

struct InsuranceSubAccount {
    std::int64_t kind;
    const char* name;  // nullptr: the account's own name
};

InsuranceSubAccount InsuranceSub(std::int32_t insureType)
{
    switch (insureType) {
    case 10: return {38, "养老保险"};
    case 11: return {40, "工伤保险"};
    case 12: return {42, "失业保险"};
    case 13: return {39, "医疗保险"};
    case 14: return {41, "生育保险"};
    case 15: return {43, "住房公积金"};
    default: break;
    }
    const bool group37 = (insureType >= 7 && insureType <= 9) || (insureType >= 16 && insureType <= 21);
    return {group37 ? 37 : 36, nullptr};
}

void AddCreditCardLines(TStringList& lines, const DataSet& card)
{
    const std::string billsCycle = card.AsString("BillsCycle");
    const std::string limited = FormatText("%.2f", {card.AsFloat("Limited")});
    lines.Add("1=" + billsCycle);
    lines.Add("2=" + (card.AsInteger("PayType") == 1 ? card.AsString("PaymentCycle") : billsCycle));
    lines.Add("3=0");
    lines.Add("4=0");
    lines.Add("5=" + limited);
    lines.Add("6=" + limited);
}

void AddDepositTermLines(TStringList& lines, std::int32_t term)
{
    if (term % 12 == 0) {
        lines.AddPair("62", std::to_string(term / 12));
        lines.AddPair("63", "年");
    } else {
        lines.AddPair("62", std::to_string(term));
        lines.AddPair("63", "月");
    }
}

}  // namespace

bool TImportQv::ImportAccounts()
{
    struct Cleanup {
        TImportQv& engine;
        ~Cleanup()
        {
            FreeProcResult(engine.AProc);
            engine.qryAccountStd.ClearFilter();
        }
    } cleanup{*this};

    if (qryAccountStd.IsEmpty())
        return false;
    int imported = 0;
    for (qryAccountStd.First(); !qryAccountStd.Eof(); qryAccountStd.Next()) {
        SendProgress(0);
        if (FStop)
            break;
        if (MapLegacyAccount(TrimText(qryAccountStd.AsString("AcctType"))))
            ++imported;
    }
    if (imported > 0)
        AddDetailLine("成功导入 " + std::to_string(imported) + " 条账户记录。");
    return true;
}

// Imports the current legacy account; true when it was imported (and counted).
bool TImportQv::MapLegacyAccount(const std::string& acctType)
{
    TAccountInfo account;
    const std::int32_t legacyId = qryAccountStd.AsInteger("ID");
    const int storedRow = qryAccountStd.CurrentRow();
    std::int32_t insureType = 0;

    if (acctType == "1" || acctType == "2") {
        account.ACCOUNT_SPEC_ID = acctType == "1" ? 5 : 6;
        account.UP_ACCOUNTID = 1;
    } else if (acctType == "3") {
        account.ACCOUNT_SPEC_ID = 8;
        account.UP_ACCOUNTID = 1;
        account.REG_DT = "2000-01-01";
        account.BUSINESS_BEGIN_DT = "2000-01-01";
        account.END_DATE = "2022-12-31";
        if (LocateLegacyRow(qryAccountCreditCard, "TBCreditCardAcct", "AcctID", Variant(legacyId),
                            {"BillsCycle", "PayType", "PaymentCycle", "Limited"}))
            AddCreditCardLines(account.LST_ACCOUNTEXTINFO, qryAccountCreditCard);
    } else if (acctType == "5") {
        if (!LocateLegacyRow(qryAccountDeposit, "TBDepositAcct", "AcctID", Variant(legacyId),
                             {"Type", "BeginDate", "DepositNo", "YRate", "RemindFlag", "Term"})) {
            FReport.Skipped(LegacyTable::Account, storedRow, SkipReason::DepositDetailMissing);
            return false;
        }
        const std::int64_t kind = DepositKind(qryAccountDeposit.AsInteger("Type"));
        if (kind == 0) {
            FReport.Skipped(LegacyTable::Account, storedRow, SkipReason::DepositType,
                            qryAccountDeposit.AsString("Type"));
            return false;
        }
        account.ACCOUNT_SPEC_ID = kind;
        account.UP_ACCOUNTID = 1;
        // Rendered as it stands: a missing date reads as day zero, 1899-12-30.
        account.REG_DT = FormatDateTimeYMDHMS(qryAccountDeposit.AsDateTime("BeginDate")).substr(0, 10);
        account.YEAR_RATE = RoundFloat(2, qryAccountDeposit.AsFloat("YRate") / 1000000);
        account.RATE_TAX = 0;
        account.IS_AUTO_DEPOSIT = qryAccountDeposit.AsString("RemindFlag");
        const std::int32_t term = qryAccountDeposit.AsInteger("Term");
        if (term > 0)
            AddDepositTermLines(account.LST_ACCOUNTEXTINFO, term);
    } else if (acctType == "8" || acctType == "10") {
        account.ACCOUNT_SPEC_ID = acctType == "8" ? 13 : 14;
        account.UP_ACCOUNTID = 2;
    } else if (acctType == "13") {
        if (!LocateLegacyRow(qryAccountInsure, "TBInsure", "AcctID", Variant(legacyId), {"InsureType"})) {
            FReport.Skipped(LegacyTable::Account, storedRow, SkipReason::InsuranceDetailMissing);
            return false;
        }
        insureType = qryAccountInsure.AsInteger("InsureType");
        account.ACCOUNT_SPEC_ID = insureType >= 10 && insureType <= 15 ? 26 : 25;
        account.UP_ACCOUNTID = 4;
    } else {
        FReport.Skipped(LegacyTable::Account, storedRow, SkipReason::AccountType, acctType);
        return false;
    }

    account.ACCOUNT_NAME = qryAccountStd.AsString("Name");
    account.ACCOUNT_DESC = qryAccountStd.AsString("Description");
    account.ACCOUNT_CODE = qryAccountStd.AsString("CardNo");
    if (acctType == "5") {
        // A deposit's own number identifies it at the bank; the card number of the
        // standard row is usually empty for deposits.
        const std::string depositNo = TrimText(qryAccountDeposit.AsString("DepositNo"));
        if (!depositNo.empty())
            account.ACCOUNT_CODE = depositNo;
    }
    account.STATISTICS = "1";
    const bool currencyFound = LocateLegacyRow(qryCurrency, "TBCurrency", "ID", qryAccountStd.Value("CurrType"),
                                               {"EnglishAbbr", "ChineseName"});
    account.MONEY_TYPE = currencyFound ? qryCurrency.AsString("EnglishAbbr") : "RMB";
    // A card sub-account is named after the card's own currency; an unknown currency is
    // booked as RMB and named so, never after the row an earlier look-up left current.
    const std::string currencyName = currencyFound ? qryCurrency.AsString("ChineseName") : kRmbName;
    account.CONTACT_ID = MappedPerson(qryAccountStd.AsInteger("Owner"), "CONTRACT_ID", FMappedContracts);
    account.DEPART_ID = MappedPerson(qryAccountStd.AsInteger("InstitutionID"), "DEPART_ID", FMappedDeparts);

    ResetProcResult(AProc, AddAccountInfo(account));
    if (AProc->iResultId != 0) {
        FReport.Skipped(LegacyTable::Account, storedRow, SkipReason::WriteFailed,
                        FailureMessage(*AProc));
        FreeProcResult(AProc);
        return false;
    }
    FReport.Imported(LegacyTable::Account, storedRow, {{LedgerRole::Account, account.ACCOUNTID}});

    // The account the legacy row is mapped to: the sub-account when one is written, else
    // the account itself. A sub-account whose insert failed has an identifier but no row,
    // and transactions must never be booked on it.
    const std::int64_t mainId = account.ACCOUNTID;
    const std::int64_t mainKind = account.ACCOUNT_SPEC_ID;
    const std::int64_t mainParent = account.UP_ACCOUNTID;
    if (acctType == "3") {
        account.ACCOUNT_SPEC_ID = 35;
        account.UP_ACCOUNTID = account.ACCOUNTID;
        account.ACCOUNT_NAME = currencyName;
        FreeProcResult(AProc);
        ResetProcResult(AProc, AddAccountInfo(account));
    } else if (acctType == "13") {
        const InsuranceSubAccount sub = InsuranceSub(insureType);
        account.UP_ACCOUNTID = account.ACCOUNTID;
        account.ACCOUNT_SPEC_ID = sub.kind;
        if (sub.name)
            account.ACCOUNT_NAME = sub.name;
        FreeProcResult(AProc);
        ResetProcResult(AProc, AddAccountInfo(account));
    }
    if (acctType == "3" || acctType == "13") {
        if (AProc->iResultId == 0)
            FReport.AddRef(LegacyTable::Account, storedRow, {LedgerRole::SubAccount, account.ACCOUNTID});
        else
            FReport.AddNote(LegacyTable::Account, storedRow, "子账户写入失败：" + FailureMessage(*AProc));
    }
    if (AProc->iResultId != 0) {
        account.ACCOUNTID = mainId;
        account.ACCOUNT_SPEC_ID = mainKind;
        account.UP_ACCOUNTID = mainParent;
    }

    qryAccountStd.SetValue("ACCOUNTID", Variant(static_cast<std::int32_t>(account.ACCOUNTID)));
    qryAccountStd.SetValue("ACCOUNT_SPEC_ID", Variant(static_cast<std::int32_t>(account.ACCOUNT_SPEC_ID)));
    qryAccountStd.SetValue("UP_ACCOUNTID", Variant(static_cast<std::int32_t>(account.UP_ACCOUNTID)));
    FMappedAccounts.insert(legacyId);
    FreeProcResult(AProc);
    return true;
}

// The ledger identifier a legacy person or institution received, read from the person
// id map column `column`; 0 when the person is unknown or got no identifier of that
// kind (`mapped` holds the legacy IDs that did).
std::int64_t TImportQv::MappedPerson(std::int32_t legacyId, const char* column,
                                     const std::unordered_set<std::int32_t>& mapped)
{
    if (mapped.count(legacyId) == 0 || !LocateLegacyRow(qryPerson, "TBPerson", "ID", Variant(legacyId), {column}))
        return 0;
    return qryPerson.AsInteger(column);
}
