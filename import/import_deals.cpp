// The transaction stage: each legacy transaction becomes one ledger transaction, or a
// transfer with its incoming half and fee row, or one of the side records (fixed-deposit
// transfers, social-security postings) or investment trades. Accounts are found through
// the account id map the account stage left in qryAccountStd.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/format.h"
#include "import/import_qv.h"
#include "import/legacy_lookup.h"
#include "import/legacy_row_checks.h"
#include "import/side_records.h"
#include "ledger/deals.h"
#include "ledger/entities.h"
#include "storage/zr_database.h"

namespace {

constexpr std::int64_t kOtherIncome = 300107;
constexpr std::int64_t kOtherSpending = 400701;
constexpr std::int64_t kTransferIncome = 300109;
constexpr std::int64_t kTransferSpending = 400702;

// Follow-up codes: the further transactions of transfers and repayments.
constexpr std::int32_t kTransferIn = 1004;
constexpr std::int32_t kTransferFee = 2001;
constexpr std::int32_t kRepaymentIn = 1079;
constexpr std::int32_t kRepaymentFee = 2079;
constexpr std::int32_t kBookedTransferOut = 1080;

// A legacy identifier given as text; false when the text is not a whole 32-bit number.
bool ParseLegacyId(const std::string& text, std::int32_t& id)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    id = static_cast<std::int32_t>(value);
    return true;
}

bool IsInvestKind(std::int64_t kind)
{
    return kind == 13 || kind == 14 || kind == 18;
}

bool IsFixedDepositKind(std::int64_t kind)
{
    return kind >= 27 && kind <= 31;
}

bool IsInsuranceSubKind(std::int64_t kind)
{
    return kind >= 36 && kind <= 43;
}

// "0.00" picture and general floating form of extension values and relation values.
std::string Pic(double value)
{
    return FormatText("%.2f", {value});
}

std::string Gen(double value)
{
    return FormatText("%g", {value});
}

void SetNoFeeTransferLines(TStringList& lines)
{
    lines.Clear();
    lines.AddPair("17", "WSXF");
    lines.AddPair("18", "0.00");
    lines.AddPair("4", "0");
}

void SetTradeFeeLines(TStringList& lines, double commission, double fiscalFee, double transFee, double tackFee)
{
    lines.Clear();
    lines.AddPair("26", Pic(commission));
    lines.AddPair("27", Pic(fiscalFee));
    lines.AddPair("28", Pic(transFee));
    lines.AddPair("29", Pic(tackFee));
}

// The values of the current legacy row that the type rules use.
struct LegacyAmounts {
    double Sum1 = 0;
    double Sum2 = 0;
    double price = 0;
    double FiscalFee = 0;
    double TransFee = 0;
    double Commission = 0;
    double TackFee = 0;
    double TotalFee = 0;
    std::string Commission2;
};

LegacyAmounts ReadLegacyAmounts(const DataSet& deal)
{
    LegacyAmounts row;
    row.Sum1 = deal.AsFloat("Sum1");
    row.Sum2 = deal.AsFloat("Sum2");
    row.price = deal.AsFloat("price");
    row.FiscalFee = deal.AsFloat("FiscalFee");
    row.TransFee = deal.AsFloat("TransFee");
    row.Commission = deal.AsFloat("Commission");
    row.TackFee = deal.AsFloat("TackFee");
    row.TotalFee = deal.AsFloat("TotalFee");
    row.Commission2 = deal.AsString("Commission2");
    return row;
}

// The accounts of one transaction as the account id map gives them.
struct MappedAccounts {
    std::int64_t account1 = 0;  // ledger ACCOUNTID of account 1
    std::int64_t k1 = 0;
    std::int64_t up1 = 0;
    std::int64_t acc2 = 0;  // ledger ACCOUNTID of account 2; 0 when absent or the same
    std::int64_t k2 = 0;
};

// Finds the legacy account `text` in the id map; only accounts the account stage
// imported count, since the others still hold legacy values in the map's columns.
bool LocateMappedAccount(DataSet& accounts, const std::unordered_set<std::int32_t>& mapped,
                         const std::string& text)
{
    std::int32_t id = 0;
    return ParseLegacyId(text, id) && mapped.count(id) != 0 && accounts.Locate("ID", Variant(id));
}

bool LookUpAccounts(DataSet& accounts, const std::unordered_set<std::int32_t>& mapped,
                    const std::string& account1, const std::string& account2, MappedAccounts& found)
{
    if (!LocateMappedAccount(accounts, mapped, account1))
        return false;
    found.account1 = accounts.AsLargeInt("ACCOUNTID");
    found.k1 = accounts.AsLargeInt("ACCOUNT_SPEC_ID");
    found.up1 = accounts.AsLargeInt("UP_ACCOUNTID");
    if (account2.empty() || account2 == "0" || !LocateMappedAccount(accounts, mapped, account2))
        return true;
    const std::int64_t acc2 = accounts.AsLargeInt("ACCOUNTID");
    if (acc2 != found.account1) {
        found.acc2 = acc2;
        found.k2 = accounts.AsLargeInt("ACCOUNT_SPEC_ID");
    }
    return true;
}

// Category and description from the legacy category: the ledger category of the same
// name (the text after a 【...】 prefix), else the other-income or other-spending one.
// False when the legacy table does not hold the category (other income is then taken).
bool ApplyCategory(DataSet& legacyCategories, const std::unordered_map<std::string, std::int64_t>& subjectIds,
                   const std::string& categoryId, const std::string& description, TDeal& deal)
{
    std::int32_t id = 0;
    RequireLegacyColumns(legacyCategories, "TBCategory", {"ID", "CName", "CType"});
    if (!ParseLegacyId(categoryId, id) || !legacyCategories.Locate("ID", Variant(id))) {
        deal.SUBJECTS = kOtherIncome;
        deal.DEAL_DESC = description;
        return false;
    }
    std::string name = TrimText(legacyCategories.AsString("CName"));
    static const std::string kPrefixEnd = "】";
    const auto prefixEnd = name.find(kPrefixEnd);
    if (prefixEnd != std::string::npos)
        name = TrimText(name.substr(prefixEnd + kPrefixEnd.size()));
    deal.DEAL_DESC = "{" + name + "}" + description;
    const auto subject = subjectIds.find(name);
    if (subject != subjectIds.end())
        deal.SUBJECTS = subject->second;
    else
        deal.SUBJECTS = legacyCategories.AsInteger("CType") == 1 ? kOtherIncome : kOtherSpending;
    return true;
}

// Legacy income (type 1) and spending (type 2) say themselves which way the money went;
// the category only classifies it. A category of the other direction, or none, gives
// way to the other-income or other-spending category.
void ApplyLegacyDirection(std::int32_t type, const std::unordered_set<std::int64_t>& payouts, TDeal& deal)
{
    if (type != 1 && type != 2)
        return;
    const bool spending = type == 2;
    if ((payouts.count(deal.SUBJECTS) != 0) != spending)
        deal.SUBJECTS = spending ? kOtherSpending : kOtherIncome;
}

// Income and spending forms whose direction only their category gives.
bool DirectionFromCategoryOnly(std::int32_t type)
{
    return type == 31 || type == 52 || type == 68 || type == 77;
}

// Income and spending forms (legacy types 1, 2, 31, 52, 68, 77).
void ApplyIncomeSpendingRule(std::int32_t type, const LegacyAmounts& row, std::int64_t k1, TDeal& deal)
{
    if (type == 77)
        deal.CASH_CHANGE = -deal.CASH_CHANGE;
    if (type == 31 || type == 68) {
        deal.CASH_CHANGE = row.Sum2;
        deal.AMOUNT = 0;
    }
    if (k1 == 13) {
        deal.DEAL_TYPE = "123";
    } else if (k1 == 14) {
        deal.DEAL_TYPE = "143";
    } else if (IsInsuranceSubKind(k1)) {
        deal.DEAL_TYPE = "64";
        deal.CASH_CHANGE = type == 1 ? row.Sum1 : -row.Sum1;
    } else {
        deal.DEAL_TYPE = "2";
    }
}

// A transfer without fee: the outgoing half of legacy types 4, 8 and 9.
void ApplyTransferRule(TDeal& deal)
{
    deal.DEAL_TYPE = "6";
    deal.SUBJECTS = kOtherSpending;
    deal.AMOUNT = 0;
    SetNoFeeTransferLines(deal.LST_DEALEXTINFO);
}

// Books the incoming half of a transfer on account 2 with account 1 as its other account.
// Without an account 2 the incoming half has no account to land on (a transaction on no
// account would vanish from the ledger's view): what stays is the money leaving account
// 1, booked there in `spending`.
void BookOnAccount2(const MappedAccounts& accounts, std::int64_t spending, TDeal& deal)
{
    if (accounts.acc2 <= 0) {
        deal.SUBJECTS = spending;
        return;
    }
    deal.ACCOUNT_REAL = accounts.account1;
    deal.ACCOUNTID = accounts.acc2;
}

void ApplyDepositInterestLines(const LegacyAmounts& row, TStringList& lines)
{
    const std::int32_t months = static_cast<std::int32_t>(std::lround(row.Commission));
    if (months > 0) {
        if (months % 12 == 0) {
            lines.AddPair("23", std::to_string(months / 12));
            lines.AddPair("24", "年");
        } else {
            lines.AddPair("23", std::to_string(months));
            lines.AddPair("24", "月");
        }
    }
    lines.AddPair("25", row.Commission2);
}

// The rule of a legacy type or follow-up code other than the social-security types;
// false when the type has no rule or the account kind fits none.
bool ApplyTypeRule(std::int32_t type, const LegacyAmounts& row, const MappedAccounts& accounts, TDeal& deal)
{
    const std::int64_t k1 = accounts.k1;
    switch (type) {
    case 1: case 2: case 31: case 52: case 68: case 77:
        ApplyIncomeSpendingRule(type, row, k1, deal);
        return true;
    case 4:
        ApplyTransferRule(deal);
        return true;
    case 8: case 9:
        if (!IsFixedDepositKind(k1) && !IsFixedDepositKind(accounts.k2)) {
            ApplyTransferRule(deal);
            return true;
        }
        if (type == 8) {
            deal.DEAL_TYPE = "23";
            deal.SUBJECTS = kOtherIncome;
            BookOnAccount2(accounts, kOtherSpending, deal);
        } else {
            deal.DEAL_TYPE = "24";
            deal.SUBJECTS = kOtherSpending;
        }
        return true;
    case 13: case 63:
        deal.DEAL_TYPE = "121";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = type == 63 ? -row.Sum2 : row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.INVEST = deal.CASH_CHANGE - row.TotalFee;
        SetTradeFeeLines(deal.LST_DEALEXTINFO, type == 63 ? row.TotalFee : row.Commission, row.FiscalFee,
                         row.TransFee, row.TackFee);
        return true;
    case 14:
        deal.DEAL_TYPE = "122";
        deal.AMOUNT = -row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.INVEST = deal.CASH_CHANGE + row.TotalFee;
        SetTradeFeeLines(deal.LST_DEALEXTINFO, row.Commission, row.FiscalFee, row.TransFee, row.TackFee);
        return true;
    case 15:
        deal.DEAL_TYPE = "126";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.LST_DEALEXTINFO = TStringList{"36=" + Pic(deal.AMOUNT), "44=-1", "45=10",
                                           "46=" + Pic(deal.AMOUNT), "47=0", "48=0.00"};
        return true;
    case 16:
        deal.DEAL_TYPE = "127";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        deal.INVEST = deal.CASH_CHANGE;
        deal.ACCOUNT_REAL = 0;
        deal.LST_DEALEXTINFO = TStringList{"36=" + Pic(deal.AMOUNT), "37=10"};
        return true;
    case 18:
        deal.DEAL_TYPE = "126";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.LST_DEALEXTINFO =
            TStringList{"36=" + Pic(deal.CASH_CHANGE), "38=-1", "39=10", "40=" + Pic(deal.CASH_CHANGE),
                        "41=0", "42=0.00", "43=" + Pic(deal.CASH_CHANGE)};
        return true;
    case 29: case 62:
        deal.DEAL_TYPE = "141";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = type == 62 ? -row.Sum2 : row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.INVEST = deal.CASH_CHANGE - row.TotalFee;
        deal.Prod->DIVIDENDS = "201";
        deal.LST_DEALEXTINFO = TStringList{"1=" + Gen(type == 62 ? row.TotalFee : row.Commission)};
        return true;
    case 30:
        deal.DEAL_TYPE = "142";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        deal.ACCOUNT_REAL = 0;
        deal.INVEST = deal.CASH_CHANGE - row.TotalFee;
        deal.LST_DEALEXTINFO = TStringList{"1=" + Gen(row.Commission)};
        return true;
    case 32:
        deal.DEAL_TYPE = k1 == 14 ? "145" : "125";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = row.Sum2;
        return true;
    case 69: case 76:
        deal.DEAL_TYPE = k1 == 14 ? "144" : "124";
        deal.AMOUNT = row.Sum1;
        deal.CASH_CHANGE = 0;
        return true;
    case 71:
        deal.DEAL_TYPE = "31";
        deal.SUBJECTS = kOtherIncome;
        deal.CASH_CHANGE = row.Sum1 + row.Sum2;
        deal.TAX = deal.CASH_CHANGE;
        deal.FEE = 0;
        deal.INVEST = row.Sum2;
        ApplyDepositInterestLines(row, deal.LST_DEALEXTINFO);
        return true;
    case 72:
        if (k1 == 13 || k1 == 14) {
            // An adjustment of the account's cash: its sign says which way, as on a bank.
            deal.DEAL_TYPE = k1 == 13 ? "123" : "143";
            deal.SUBJECTS = row.Sum1 < 0 ? kOtherSpending : kOtherIncome;
        } else if (IsInsuranceSubKind(k1)) {
            deal.DEAL_TYPE = "64";
            deal.CASH_CHANGE = row.Sum1;
        } else {
            deal.DEAL_TYPE = "25";
            deal.SUBJECTS = row.Sum1 < 0 ? kOtherSpending : kOtherIncome;
        }
        return true;
    case 79:
        deal.DEAL_TYPE = "27";
        deal.SUBJECTS = kOtherSpending;
        return true;
    case 80:
        deal.DEAL_TYPE = "15";
        deal.SUBJECTS = kTransferIncome;
        BookOnAccount2(accounts, kTransferSpending, deal);
        return true;
    case kTransferIn:
        deal.DEAL_TYPE = "5";
        deal.SUBJECTS = kOtherIncome;
        SetNoFeeTransferLines(deal.LST_DEALEXTINFO);
        return true;
    case kTransferFee:
        deal.DEAL_TYPE = "30";
        deal.SUBJECTS = kOtherSpending;
        deal.CASH_CHANGE = 0;
        SetNoFeeTransferLines(deal.LST_DEALEXTINFO);
        return true;
    case kRepaymentIn:
        deal.DEAL_TYPE = "27";
        deal.SUBJECTS = kOtherIncome;
        return true;
    case kRepaymentFee:
        deal.DEAL_TYPE = "28";
        deal.SUBJECTS = kOtherSpending;
        deal.CASH_CHANGE = 0;
        return true;
    case kBookedTransferOut:
        deal.DEAL_TYPE = "15";
        deal.SUBJECTS = kTransferSpending;
        return true;
    default:
        return false;
    }
}

// A further transaction of a legacy row, linked to its main transaction.
struct FollowUp {
    bool exchanged;  // booked on AcctNo2 with AcctNo1 as the other account
    std::int32_t code;
    const char* relaType;
    bool amountAsVal;  // VAL: the follow-up's CASH_CHANGE, else `val`
    const char* val;
};

bool IsSocialSecurityType(std::int32_t type)
{
    return type == 46 || type == 47 || type == 48 || type == 92;
}

// The DEAL_TYPE of a social-security posting by legacy type and account kind; "" when
// the kind fits none.
std::string SocialSecurityDealType(std::int32_t type, std::int64_t k1)
{
    if (k1 == 36 || k1 == 37) {
        switch (type) {
        case 46: return "52";
        case 47: return "56";
        case 48: return "54";
        default: return "53";
        }
    }
    if (k1 < 38 || k1 > 43)
        return "";
    if (type == 46)
        return "59";
    if (type == 47)
        return "66";
    if (k1 == 38 || k1 == 42)
        return "60";
    if (k1 == 43)
        return "62";
    return "61";
}

// A posting with the accounts, amount and texts of the work transaction.
void CopyPosting(const TDeal& deal, TDeal& posting, bool withInvest)
{
    posting.ACCOUNTID = deal.ACCOUNTID;
    posting.ACCOUNT_REAL = deal.ACCOUNT_REAL;
    posting.CASH_CHANGE = deal.CASH_CHANGE;
    if (withInvest) {
        posting.INVEST = deal.CASH_CHANGE;
        posting.RECOVER = 0;
    }
    posting.MONEY_TYPE = deal.MONEY_TYPE;
    posting.DEAL_DESC = deal.DEAL_DESC;
    posting.DEAL_DATE = deal.DEAL_DATE;
}

// Fills the social-security pair for legacy types 46, 47, 48 and 92; the work
// transaction only gets the DEAL_TYPE, which routes it. False when the kind fits none.
bool FillSocialSecurityPair(std::int32_t type, const MappedAccounts& accounts, TDeal& deal,
                            TSocialSecurityPair& pair)
{
    const std::string dealType = SocialSecurityDealType(type, accounts.k1);
    if (dealType.empty())
        return false;
    TDeal& master = pair.master;
    master.DEAL_TYPE = dealType;
    if (dealType == "59") {
        master.ACCOUNTID = accounts.up1;
        master.MONEY_TYPE = deal.MONEY_TYPE;
        master.DEAL_DATE = deal.DEAL_DATE;
        master.DEAL_DESC = deal.DEAL_DESC;
        CopyPosting(deal, pair.detail, true);
    } else {
        const bool subAccount = accounts.k1 >= 38;
        CopyPosting(deal, master, subAccount);
    }
    deal.DEAL_TYPE = dealType;
    return true;
}

bool IsSocialSecurityDealType(const std::string& dealType)
{
    static const char* const kTypes[] = {"52", "53", "54", "56", "59", "60", "61", "62", "66"};
    for (const char* type : kTypes)
        if (dealType == type)
            return true;
    return false;
}

// DEAL_TYPE of the cash side of an investment trade that names a second account; ""
// for a trade without one.
std::string CashSideDealType(const std::string& dealType)
{
    if (dealType == "121" || dealType == "127")
        return "111";
    if (dealType == "122" || dealType == "126")
        return "112";
    if (dealType == "141")
        return "131";
    if (dealType == "142")
        return "132";
    return "";
}

std::string SecurityMarketPrefix(std::int32_t secuType)
{
    switch (secuType) {
    case 1: case 3: case 5: case 7: return "SZ";
    case 2: case 4: case 6: case 8: return "SH";
    case 9: return "HK";
    default: return "";
    }
}

// Ledger categories by SUBJECT_NAME (the first row of a name wins), and the spending
// ("Payout") ones.
void LoadSubjects(std::unordered_map<std::string, std::int64_t>& ids, std::unordered_set<std::int64_t>& payouts)
{
    DataSet subjects = GetDataBySql("select * from SUBJECT ");
    ids.reserve(static_cast<std::size_t>(subjects.RecordCount()));
    for (subjects.First(); !subjects.Eof(); subjects.Next()) {
        ids.emplace(subjects.AsString("SUBJECT_NAME"), subjects.AsLargeInt("SUBJECT_ID"));
        if (subjects.AsString("SUBJECT_TYPE") == "Payout")
            payouts.insert(subjects.AsLargeInt("SUBJECT_ID"));
    }
}

// The report's word on a transfer whose other account was not imported.
std::string OtherHalfWithoutAccount(const std::string& legacyAccount)
{
    if (legacyAccount.empty() || legacyAccount == "0")
        return "交易没有对方账户，只记本方一半";
    return "对方账户 " + legacyAccount + " 不在新账簿中（未导入），只记本方一半";
}

// Transactions that move cash only (transfer halves and their fee rows, repayments,
// booked transfers): on an investment account they are booked as on any account.
bool IsCashMovementType(const std::string& dealType)
{
    static const char* const kTypes[] = {"5", "6", "30", "15", "27", "28"};
    for (const char* type : kTypes)
        if (dealType == type)
            return true;
    return false;
}

}  // namespace

struct TImportQv::DealStage {
    std::unordered_map<std::string, std::int64_t> subjectIds;
    std::unordered_set<std::int64_t> payoutSubjects;
    std::unique_ptr<TDeal> work;                  // the current row's work transaction
    std::unique_ptr<TSocialSecurityPair> social;  // refilled for each posting
    LegacyAmounts row;                            // amounts of the current legacy row
    std::int32_t written = 0;                     // transactions written and counted
    // The last MapLegacyDeal call: the type it worked on, what it wrote, or why nothing.
    std::int32_t transType = 0;
    std::vector<LedgerRef> writtenDeals;
    SkipReason failure = SkipReason::None;
    std::string failureDetail;
    std::vector<std::string> notes;  // what the report says about the last call's row
};

bool TImportQv::ImportDeals()
{
    struct Cleanup {
        TImportQv& engine;
        ~Cleanup() { FreeProcResult(engine.AProc); }
    } cleanup{*this};

    if (qryDeal.IsEmpty())
        return false;
    DealStage stage;
    LoadSubjects(stage.subjectIds, stage.payoutSubjects);
    for (qryDeal.First(); !qryDeal.Eof(); qryDeal.Next()) {
        SendProgress(0);
        if (FStop)
            break;
        ImportLegacyDeal(stage);
    }
    if (stage.written > 0)
        AddDetailLine("成功导入 " + std::to_string(stage.written) + " 条交易记录。");
    return true;
}

// The current legacy row: its main transaction, then the follow-ups of its type, each
// linked to the main transaction.
void TImportQv::ImportLegacyDeal(DealStage& stage)
{
    const std::string acctNo1 = TrimText(qryDeal.AsString("AcctNo1"));
    const std::string acctNo2 = TrimText(qryDeal.AsString("AcctNo2"));
    const std::int32_t transType = qryDeal.AsInteger("TransType");
    stage.row = ReadLegacyAmounts(qryDeal);
    stage.work = std::make_unique<TDeal>();
    TDeal& deal = *stage.work;

    const int storedRow = qryDeal.CurrentRow();
    if (const auto fault = CheckLegacyDealRow(qryDeal)) {
        FReport.Skipped(LegacyTable::Transaction, storedRow, fault->reason, fault->detail);
        return;
    }
    if (!MapLegacyDeal(stage, acctNo1, acctNo2, transType)) {
        if (stage.failure == SkipReason::AccountNotMapped && ImportIncomingHalfOnly(stage, acctNo1, acctNo2, transType))
            return;
        FReport.Skipped(LegacyTable::Transaction, storedRow, stage.failure, stage.failureDetail);
        return;
    }
    FReport.Imported(LegacyTable::Transaction, storedRow, stage.writtenDeals);
    for (std::string& note : stage.notes)
        FReport.AddNote(LegacyTable::Transaction, storedRow, std::move(note));
    if (deal.DEAL_TYPE == "23" || deal.DEAL_TYPE == "24")
        return;
    const auto mainId = static_cast<std::int32_t>(deal.DEAL_ID);

    static const FollowUp kTransfer[] = {{true, kTransferIn, "ZZ", true, ""},
                                         {false, kTransferFee, "ZZSXF", false, "0.00"}};
    static const FollowUp kRepayment[] = {{true, kRepaymentIn, "TXCR", false, ""},
                                          {false, kRepaymentFee, "TXSXF", false, ""}};
    static const FollowUp kBookedTransfer[] = {{false, kBookedTransferOut, "TXCR", false, ""}};
    const FollowUp* followUps = nullptr;
    int count = 0;
    switch (transType) {
    case 4: case 8: case 9:
        followUps = kTransfer;
        count = 2;
        break;
    case 79:
        followUps = kRepayment;
        count = 2;
        break;
    case 80:
        // Without a second account the payer's half was the one written.
        if (deal.ACCOUNT_REAL <= 0)
            return;
        followUps = kBookedTransfer;
        count = 1;
        break;
    default:
        return;
    }
    for (int i = 0; i < count; ++i) {
        const FollowUp& followUp = followUps[i];
        deal.ClearDeal();
        const bool written = followUp.exchanged ? MapLegacyDeal(stage, acctNo2, acctNo1, followUp.code)
                                                : MapLegacyDeal(stage, acctNo1, acctNo2, followUp.code);
        if (written) {
            AddDealRela(static_cast<std::int32_t>(deal.DEAL_ID), mainId, followUp.relaType, "DEAL",
                        followUp.amountAsVal ? Gen(deal.CASH_CHANGE) : followUp.val);
            for (const LedgerRef& ref : stage.writtenDeals)
                FReport.AddRef(LegacyTable::Transaction, storedRow, {LedgerRole::FollowUp, ref.id});
        } else if (stage.failure == SkipReason::AccountNotMapped) {
            FReport.AddNote(LegacyTable::Transaction, storedRow,
                            OtherHalfWithoutAccount(stage.failureDetail));
        } else {
            FReport.AddNote(LegacyTable::Transaction, storedRow,
                            "后续交易 " + std::to_string(followUp.code) + " 未写入：" +
                                SkipReasonText(stage.failure, stage.failureDetail));
        }
    }
}

// A transfer or repayment out of an account that was not imported (a debt, say) into one
// that was: the incoming half is booked on its own, so the money that arrives is not
// lost; the report says that the other half has no account in the ledger. False when
// the row is no such transfer or its receiving account was not imported either.
bool TImportQv::ImportIncomingHalfOnly(DealStage& stage, const std::string& acctNo1, const std::string& acctNo2,
                                       std::int32_t transType)
{
    std::int32_t incoming = 0;
    if (transType == 4 || transType == 8 || transType == 9)
        incoming = kTransferIn;
    else if (transType == 79)
        incoming = kRepaymentIn;
    else
        return false;
    const std::string missing = stage.failureDetail;
    stage.work->ClearDeal();
    if (!MapLegacyDeal(stage, acctNo2, acctNo1, incoming)) {
        stage.failure = SkipReason::AccountNotMapped;
        stage.failureDetail = missing;
        return false;
    }
    const int storedRow = qryDeal.CurrentRow();
    FReport.Imported(LegacyTable::Transaction, storedRow, stage.writtenDeals);
    FReport.AddNote(LegacyTable::Transaction, storedRow,
                    OtherHalfWithoutAccount(missing));
    return true;
}

// Fills the work transaction from the current legacy row for `transType` (a legacy type
// or a follow-up code) and writes it; true when it was written and counted.
bool TImportQv::MapLegacyDeal(DealStage& stage, const std::string& account1, const std::string& account2,
                              std::int32_t transType)
{
    TDeal& deal = *stage.work;
    stage.transType = transType;
    stage.writtenDeals.clear();
    stage.failure = SkipReason::None;
    stage.failureDetail.clear();
    stage.notes.clear();
    MappedAccounts accounts;
    if (!LookUpAccounts(qryAccountStd, FMappedAccounts, account1, account2, accounts)) {
        stage.failure = SkipReason::AccountNotMapped;
        stage.failureDetail = account1;
        return false;
    }
    deal.ACCOUNTID = accounts.account1;
    if (accounts.acc2 > 0)
        deal.ACCOUNT_REAL = accounts.acc2;

    const LegacyAmounts& row = stage.row;
    deal.DEAL_DATE = NormalizeDateStr(qryDeal.AsString("TDate"));
    deal.CASH_CHANGE = RoundFloat(2, std::fabs(row.Sum1));
    if (row.price > 0)
        deal.PRICE = row.price;
    if (row.Sum2 > 0)
        deal.AMOUNT = row.Sum2;
    deal.MONEY_TYPE = "RMB";
    const std::string categoryId = TrimText(qryDeal.AsString("CategoryID"));
    const bool categoryFound =
        ApplyCategory(qrySubject, stage.subjectIds, categoryId, qryDeal.AsString("Description"), deal);
    ApplyLegacyDirection(transType, stage.payoutSubjects, deal);
    if (!categoryFound && DirectionFromCategoryOnly(transType))
        stage.notes.push_back("警告：类别 " + categoryId + " 不在旧账簿类别表中，无从判断收支方向，按其他收入(300107)记账");

    if (IsSocialSecurityType(transType)) {
        stage.social = std::make_unique<TSocialSecurityPair>();
        if (!FillSocialSecurityPair(transType, accounts, deal, *stage.social)) {
            stage.failure = SkipReason::KindNotFitting;
            stage.failureDetail = std::to_string(transType) + "/" + std::to_string(accounts.k1);
            return false;
        }
    } else if (!ApplyTypeRule(transType, row, accounts, deal)) {
        stage.failure = SkipReason::NoDealRule;
        stage.failureDetail = std::to_string(transType);
        return false;
    }
    return RouteLegacyDeal(stage, accounts.acc2, accounts.k1);
}

// A transaction of a securities or fund account. Cash movements (transfer halves, fees,
// repayments) and income or spending that names a second account are booked as on any
// other account. Everything else goes through the trade import with its holding; a trade
// paid from or into another account also writes its cash side, with the counter-entry
// on that account.
void TImportQv::RouteInvestDeal(DealStage& stage, std::int64_t acc2, TProcResultPtr& result,
                                std::vector<LedgerRef>& dealIds)
{
    TDeal& deal = *stage.work;
    const bool cashOnly = deal.DEAL_TYPE == "123" || deal.DEAL_TYPE == "143";
    if (IsCashMovementType(deal.DEAL_TYPE) || (cashOnly && acc2 > 0)) {
        result = AddDealInfo(deal);
        dealIds = {{LedgerRole::Deal, deal.DEAL_ID}};
        return;
    }
    const std::string cashType = acc2 > 0 ? CashSideDealType(deal.DEAL_TYPE) : std::string();
    // The trade stays in its own account; the other account sees only the cash side.
    deal.ACCOUNT_REAL = 0;
    result = ImportInvestDeal(deal);
    dealIds = {{LedgerRole::Deal, deal.DEAL_ID}};
    if (result->iResultId != 0 || cashType.empty())
        return;
    TDeal cash;
    cash.DEAL_DATE = deal.DEAL_DATE;
    cash.ACCOUNTID = deal.ACCOUNTID;
    cash.DEAL_DESC = deal.DEAL_DESC;
    cash.ACCOUNT_REAL = acc2;
    cash.INVEST = stage.row.Sum2;
    cash.LST_DEALEXTINFO = TStringList{"17=WSXF", "18=0.00"};
    cash.DEAL_TYPE = cashType;
    const TProcResultPtr cashResult = ImportInvestDeal(cash);
    if (cashResult->iResultId == 0)
        dealIds.push_back({LedgerRole::FollowUp, cash.DEAL_ID});
    else
        stage.notes.push_back("现金方交易未写入：" + FailureMessage(*cashResult));
}

// Hands the work transaction to the operation that fits it and counts it when written.
bool TImportQv::RouteLegacyDeal(DealStage& stage, std::int64_t acc2, std::int64_t k1)
{
    TDeal& deal = *stage.work;
    FillSecurityCode(deal);
    TProcResultPtr result;
    std::vector<LedgerRef> dealIds;
    if (deal.DEAL_TYPE == "23" || deal.DEAL_TYPE == "24") {
        result = AddFetchCashRecord(deal);
        dealIds = {{LedgerRole::Deal, deal.DEAL_ID}};
    } else if (IsInvestKind(k1)) {
        RouteInvestDeal(stage, acc2, result, dealIds);
    } else if (IsSocialSecurityDealType(deal.DEAL_TYPE)) {
        result = AddSocialSecurityRecord(*stage.social);
        if (stage.social->master.DEAL_TYPE == "59")
            dealIds = {{LedgerRole::Master, stage.social->master.DEAL_ID},
                       {LedgerRole::Deal, stage.social->detail.DEAL_ID}};
        else
            dealIds = {{LedgerRole::Deal, stage.social->master.DEAL_ID}};
    } else {
        result = AddDealInfo(deal);
        dealIds = {{LedgerRole::Deal, deal.DEAL_ID}};
    }
    ResetProcResult(AProc, std::move(result));
    const bool written = AProc->iResultId == 0;
    if (written) {
        ++stage.written;
        stage.writtenDeals = std::move(dealIds);
    } else {
        stage.failure = SkipReason::WriteFailed;
        stage.failureDetail = FailureMessage(*AProc);
    }
    FreeProcResult(AProc);
    return written;
}

// DEAL_CODE of a trade: the legacy security with its market prefix, or the fund code.
void TImportQv::FillSecurityCode(TDeal& deal)
{
    const std::string& type = deal.DEAL_TYPE;
    const Variant asset(qryDeal.AsInteger("AssetID1"));
    if (type == "121" || type == "122" || type == "124" || type == "125" || type == "126" || type == "127") {
        if (LocateLegacyRow(qrySecuCode, "TBSecurities", "TransObjID", asset, {"SecuType", "SecuCode"}))
            deal.DEAL_CODE =
                SecurityMarketPrefix(qrySecuCode.AsInteger("SecuType")) + qrySecuCode.AsString("SecuCode");
    } else if (type == "141" || type == "142" || type == "144" || type == "145") {
        if (LocateLegacyRow(qryFundCode, "TBOpenFund", "TransObjID", asset, {"Code"}))
            deal.DEAL_CODE = qryFundCode.AsString("Code");
    }
}
