// The entity classes: one class per ledger table, whose upper-case properties carry the
// table's column names. Operations and import stages pass ledger rows around as these
// objects; entities hold values only and never run SQL.
//
// Ownership: an entity owns its string lists, its owned object (TDeal::Prod) and the
// objects in its arrays; an object put into an array or into Prod belongs to the entity
// from then on. After TAccountInfo::AssignTo the two accounts share the same six arrays
// (the array objects are held jointly and freed once, when the last account holding
// them goes).
//
// Errors: AssignTo between unsuitable classes and a value that cannot take a property's
// kind throw EConvertError; the loaders pass on FormatError from NormalizeDateStr.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/variant.h"
#include "ledger/string_list.h"

class DataSet;

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "1900-01-01": the text that stands for no date in the entities' defaults.
inline constexpr const char* kNoDateText = "1900-01-01";
// Default of TDeal::UPDATE_SEQ_NBR: the largest 64-bit value.
inline constexpr std::int64_t kMaxUpdateSeqNbr = std::numeric_limits<std::int64_t>::max();

enum class TPropKind { Int64, Int32, Double, Text, StringList, ObjectArray, OwnedObject };

class TZrBaseClass;

// One property of an entity class. `get` and `set` exist for the scalar kinds (Int64,
// Int32, Double, Text): `get` returns the value as a Variant of the property's kind, `set`
// converts a Variant to the kind (NULL reads as 0 or ""; a text that is not a number of
// the kind, a fraction for an integer kind or a value out of the kind's range throws
// EConvertError). `list` exists for string lists. Accessors must be called with an object
// of the class whose table holds the property.
struct TPropInfo {
    std::string name;
    TPropKind kind;
    std::function<Variant(const TZrBaseClass&)> get;
    std::function<void(TZrBaseClass&, const Variant&)> set;
    std::function<TStringList*(TZrBaseClass&)> list;

    bool IsScalar() const { return kind <= TPropKind::Text; }
};

// The properties of a class in declaration order, the base's three first.
using TPropTable = std::vector<TPropInfo>;

template <class T>
using TArrObjects = std::vector<std::unique_ptr<T>>;

class TZrBaseClass {
public:
    // A bare base object: STATE "10A", UPDATE_CHECK empty, RECORD_SOURCE 0.
    TZrBaseClass();
    virtual ~TZrBaseClass();
    TZrBaseClass(const TZrBaseClass&) = delete;
    TZrBaseClass& operator=(const TZrBaseClass&) = delete;

    std::string STATE;
    std::string UPDATE_CHECK;
    // 0 for rows treated as made by the user; any other value suppresses the parent
    // relation and the removal marks of account saves.
    std::int32_t RECORD_SOURCE = 0;

    virtual const char* ClassName() const { return "TZrBaseClass"; }
    virtual const TPropTable& Properties() const;
    // A new object of this object's class with its constructor defaults.
    virtual std::unique_ptr<TZrBaseClass> NewOfSameClass() const;

    // Copies this object's values into `Dest`. Only TAccountInfo, TDeal, TContractInfo
    // and TPROD copy, and only into an object of their own class; everything else throws
    // EConvertError "Cannot assign a <this class> to a <Dest's class>".
    virtual void AssignTo(TZrBaseClass& Dest) const;

    // Fills the scalar properties from the current row of `ADataSet`: columns are matched
    // by name ignoring case, a missing column or a NULL value leaves the property as it
    // is, date and date-time columns arrive as "yyyy-mm-dd" text ("1900-01-01" for an
    // empty value). An empty data set, or one whose cursor is past the last row, changes
    // nothing. The cursor does not move. Throws EConvertError or FormatError; properties
    // set before the failing one keep their new values.
    virtual void LoadFromDataSet(const DataSet& ADataSet);
    // The same walk, except that text columns arrive with every "'" replaced by "\'",
    // date columns arrive as their text without normalisation, and date-time columns are
    // converted like any other value.
    virtual void LoadFromDataSetReplaceQuotes(const DataSet& ADataSet);

    // The property named `name` (ASCII case-insensitive), or nullptr.
    const TPropInfo* FindProperty(const std::string& name) const;
    // Reads or sets a scalar property by name; throws EConvertError for an unknown name,
    // a property that is not scalar, or a value that does not convert.
    Variant GetPropValue(const std::string& name) const;
    void SetPropValue(const std::string& name, const Variant& value);

protected:
    // Descendants start with STATE empty.
    struct EmptyState {};
    explicit TZrBaseClass(EmptyState) {}
    // Descendants may be moved (e.g. returned by value), never copied: copying goes
    // through AssignTo.
    TZrBaseClass(TZrBaseClass&&) = default;

    // Throws the refusal of AssignTo for `Dest`.
    [[noreturn]] void AssignError(const TZrBaseClass& Dest) const;
};

// One product (PROD).
class TPROD : public TZrBaseClass {
public:
    TPROD() : TZrBaseClass(EmptyState{}) {}

    std::int64_t PRODID = -1;
    std::int64_t ACCOUNTID = -1;
    std::int64_t PROD_SPEC_ID = -1;
    std::int64_t PAY_ACCOUNTID = -1;
    std::int64_t INSURANT_ID = -1;
    std::int64_t DEBTOR = -1;
    std::int64_t DEBTEE = -1;
    std::int64_t ACTOR = -1;
    std::int64_t CAUTIONER = -1;
    std::string PROD_NAME;
    std::string PROD_CODE;
    std::string PROD_DESC;
    std::string STATISTICS;
    std::string PAY_TYPE;
    std::string LENDING_TYPE;
    std::string MONEY_TYPE;
    std::string DIVIDENDS;
    double BALANCE = 0;
    double COST = 0;
    double LOT = 0;
    double UNIT_PRICE = 0;
    double POUNDAGE = 0;
    double PRIZE = 0;
    double PAYMENT = 0;
    double EACH_MONEY = 0;
    double BYE_MONEY = 0;
    double LENDING_MONEY = 0;
    std::int64_t PAY_YEARS = -1;
    std::int64_t MATURITY_ALERT = -1;
    std::int64_t USE_DT = -1;
    std::string BUY_DT;
    std::string MATURITY;
    std::string REG_DT;
    std::string EFF_DT;
    std::string PAY_BEGIN;
    std::string STATE_DATE;
    TStringList LST_PRODEXTINFO;   // lines PROD_EXT_SPEC_ID=VAL
    TStringList LST_PROD_SPEC_ID;  // carried only
    TArrObjects<TPROD> SUB_ARRPRODINFO;
    std::int64_t DEAL_ID = -1;

    // Grows with empty slots for the caller to fill, or shortens, freeing the objects of
    // the dropped slots.
    void SetSUB_ARRPRODINFOLength(int iLength);

    const char* ClassName() const override { return "TPROD"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
    // Copies PRODID to PAY_BEGIN, STATE, STATE_DATE, UPDATE_CHECK, DEAL_ID and the lines of
    // both lists; not SUB_ARRPRODINFO nor RECORD_SOURCE.
    void AssignTo(TZrBaseClass& Dest) const override;
};

// One person (CONTRACTINFO).
class TContractInfo : public TZrBaseClass {
public:
    TContractInfo() : TZrBaseClass(EmptyState{}) {}

    std::int64_t CONTRACT_ID = -1;
    std::int64_t DEPART_ID = 0;
    std::string CONTRACT_NAME;
    std::string CONTRACT_TYPE;
    std::string CONTRACT_SUBTYPE;
    std::string CONTRACT_SEX;
    std::string CONTRACT_BIRTHDAY;
    std::string INCOME_TYPE;
    double CONTRACT_INCOME = 0;
    std::string CONTRACT_ADDR;
    std::string CONTRACT_PHONE;
    std::string CONTRACT_MOBILE;
    std::int64_t CONTRACT_QQ = 0;
    std::string CONTRACT_WEB;
    std::string CONTRACT_EMAIL;
    std::string CONTRACT_MSN;
    std::int64_t IS_HIDE = 0;
    TStringList LST_CONTRACTINFO;  // carried only

    const char* ClassName() const override { return "TContractInfo"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
    // Copies CONTRACT_ID to IS_HIDE, UPDATE_CHECK and the lines of LST_CONTRACTINFO; not
    // STATE nor RECORD_SOURCE.
    void AssignTo(TZrBaseClass& Dest) const override;
};

// A typed relation from account A to account B (ACCOUNT_RELA).
class TAccountRela : public TZrBaseClass {
public:
    TAccountRela() : TZrBaseClass(EmptyState{}) {}

    std::int64_t RELA_ID = 0;
    std::int64_t ACCOUNT_REAL_SPEC_ID = 0;
    std::int64_t ACCOUNTID_A = 0;
    std::int64_t ACCOUNTID_B = 0;

    const char* ClassName() const override { return "TAccountRela"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};

// One account (ACCOUNTINFO) with its extension values and six arrays of related objects.
// Array methods take 32-bit identifiers, compared with each object's 64-bit identifier;
// indexes are zero-based; empty slots are skipped by lookups.
class TAccountInfo : public TZrBaseClass {
public:
    TAccountInfo();
    // A moved-from account may only be destroyed.
    TAccountInfo(TAccountInfo&& other) noexcept;
    ~TAccountInfo() override;

    std::int64_t ACCOUNTID = 0;
    std::int64_t ACCOUNT_SPEC_ID = 0;
    std::int64_t CONTACT_ID = 0;
    std::string CONTRACT_NAME;  // joined in by queries, not written
    std::int64_t DEPART_ID = 0;
    std::string DEPART_NAME;  // joined in by queries, not written
    std::int64_t ALERT_DT = 0;
    std::string ACCOUNT_NAME;
    std::string MONEY_TYPE;
    std::string ACCOUNT_DESC;
    std::string STATISTICS = "1";
    std::string BUSINESS_TYPE;
    std::string IS_AUTO_DEPOSIT;
    std::string REG_DT = kNoDateText;
    std::string STATE_DATE = kNoDateText;
    std::string END_DATE = kNoDateText;
    std::string BUSINESS_BEGIN_DT = kNoDateText;
    std::string BUSINESS_DATE = kNoDateText;
    double BALANCE = 0;
    std::string ACCOUNT_CODE;
    double BUSINESS_MONEY = 0;
    double YEAR_RATE = 0;
    double RATE_TAX = 0;
    std::int64_t UP_ACCOUNTID = 0;
    std::int64_t SUB_ACCOUNTID = 0;
    TStringList LST_ACCOUNTEXTINFO;  // lines ACCOUNT_EXT_SPEC_ID=VAL
    std::int64_t DEAL_ID = -1;
    std::int64_t PRODID = -1;
    std::string LAST_JZ_DATE;
    std::int32_t UP_ACCOUNT_SPEC_ID = -1;
    std::int32_t TREE_ORDER = 0;
    std::int32_t SHOW_LEVEL = 0;
    std::int32_t SEQ_NBR = 0;  // display order; 0 lets the account save use the new id

    TArrObjects<TAccountInfo>& ARR_UPACCOUNTINFO();
    TArrObjects<TAccountInfo>& ARR_SUBACCOUNTINFO();
    TArrObjects<TAccountRela>& ARR_ACCOUNT_RELA();
    TArrObjects<TPROD>& ARR_PRODINFO();
    TArrObjects<TPROD>& ARR_PRODINFO_STOCKHOLDER();
    TArrObjects<TContractInfo>& ARR_CONTACTINFO();
    const TArrObjects<TAccountInfo>& ARR_UPACCOUNTINFO() const;
    const TArrObjects<TAccountInfo>& ARR_SUBACCOUNTINFO() const;
    const TArrObjects<TAccountRela>& ARR_ACCOUNT_RELA() const;
    const TArrObjects<TPROD>& ARR_PRODINFO() const;
    const TArrObjects<TPROD>& ARR_PRODINFO_STOCKHOLDER() const;
    const TArrObjects<TContractInfo>& ARR_CONTACTINFO() const;

    // Length changes grow with empty slots for the caller to fill, or shorten, freeing
    // the objects of the dropped slots.
    void SetArrUpAccountInfoLength(int iLength);
    void SetArrSubAccountInfoLength(int iLength);
    void SetArrAccountRelaLength(int iLength);
    void SetArrProdInfoLength(int iLength);
    void SetArrProdInfo_StockHolderLength(int iLength);
    void SetArrContactInfoLength(int iLength);

    // Sub-accounts, compared by ACCOUNTID. Add takes ownership; Delete frees the object
    // and closes the gap, and does nothing for an index out of range or an empty slot.
    int GetSubAccountCount() const;
    void AddSubAccountInfo(std::unique_ptr<TAccountInfo> accountInfo);
    void DelSubAccountInfo(int index);
    int IndexOfSubAccount(std::int32_t subAccountId) const;
    TAccountInfo* GetSubAccountById(std::int32_t subAccountId) const;
    // Frees every sub-account and empties the array.
    void FreeSubAccountInfo();

    // Account relations, compared by RELA_ID.
    int GetAccountRelaCount() const;
    void AddAccountRela(std::unique_ptr<TAccountRela> AccountRela);
    void DelAccountRela(int index);
    int IndexOfAccountRela(std::int32_t AccountRelaId) const;
    TAccountRela* GetAccountRelaById(std::int32_t AccountRelaId) const;

    // Products, compared by PRODID.
    int GetProductCount() const;
    void AddProductInfo(std::unique_ptr<TPROD> productInfo);
    void DelProductInfo(int index);
    int IndexOfProduct(std::int32_t productId) const;
    TPROD* GetProductById(std::int32_t productId) const;

    // Persons, compared by CONTRACT_ID.
    int GetContractCount() const;
    void AddContractInfo(std::unique_ptr<TContractInfo> contractInfo);
    void DelContractInfo(int index);
    int IndexOfContract(std::int32_t contractId) const;
    TContractInfo* GetContractById(std::int32_t contractId) const;

    const char* ClassName() const override { return "TAccountInfo"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
    // Copies the stored values, STATE, UPDATE_CHECK, DEAL_ID, PRODID and the extension
    // lines, and makes Dest share this account's six arrays. Not copied: CONTRACT_NAME,
    // DEPART_NAME, LAST_JZ_DATE, UP_ACCOUNT_SPEC_ID, TREE_ORDER, SHOW_LEVEL, SEQ_NBR,
    // RECORD_SOURCE.
    void AssignTo(TZrBaseClass& Dest) const override;

private:
    struct Arrays;
    std::shared_ptr<Arrays> arrays_;
};

// One transaction (DEAL), carrying its product in Prod.
class TDeal : public TZrBaseClass {
public:
    TDeal();
    // A moved-from transaction has no Prod; it may be destroyed or reused after ClearDeal.
    TDeal(TDeal&& other) noexcept;
    ~TDeal() override;

    std::int64_t DEAL_ID = 0;
    std::int64_t ACCOUNTID = 0;
    std::string ACCOUNT_NAME;  // joined in, not written
    std::int64_t PRODID = 0;
    std::string PROD_NAME;  // joined in, not written
    std::int64_t ACCOUNT_REAL = 0;
    std::string ACCOUNT_REAL_NAME;  // joined in, not written
    std::string TRUCK;
    std::string MONEY_TYPE;
    std::string MONEY_TYPE_NAME;  // joined in, not written
    std::string DEAL_TYPE;
    std::string DEAL_TYPE_NAME;  // joined in, not written
    std::string DEAL_CODE;
    std::string DEAL_DESC;
    std::int64_t SUBJECTS = 0;
    std::string SUBJECTS_NAME;  // joined in, not written
    double AMOUNT = 0;
    double CASH_CHANGE = 0;
    double CASH = 0;
    double PRICE = 0;
    double TAX = 0;
    double FEE = 0;
    double INVEST = 0;
    double RECOVER = 0;
    double RATE = 0;
    std::string DEAL_DATE = kNoDateText;
    std::string STATE_DATE = kNoDateText;
    TStringList LST_DEALEXTINFO;  // lines DEAL_SPEC_ID=VAL
    std::int64_t UPDATE_SEQ_NBR = kMaxUpdateSeqNbr;
    std::int64_t SEQ_NBR = 0;
    std::unique_ptr<TPROD> Prod;  // never null after construction or ClearDeal
    std::int64_t SUB_DEAL_ID = 0;
    std::string SRC_OBJ_TYPE;
    std::string SRC_OBJ_ID;

    // Resets the transaction for reuse: identifiers, codes, amounts and dates back to
    // their defaults, a new empty extension list and a new TPROD. Leaves the six name
    // fields, SEQ_NBR, SRC_OBJ_TYPE, SRC_OBJ_ID, STATE, UPDATE_CHECK and RECORD_SOURCE.
    void ClearDeal();

    const char* ClassName() const override { return "TDeal"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
    // Copies identifiers, codes, the nine amounts, DEAL_DATE, STATE, STATE_DATE,
    // UPDATE_CHECK and the extension lines; not the name fields, UPDATE_SEQ_NBR, SEQ_NBR,
    // Prod, SUB_DEAL_ID, SRC_OBJ_TYPE, SRC_OBJ_ID nor RECORD_SOURCE.
    void AssignTo(TZrBaseClass& Dest) const override;
};

// One dictionary row (MONEY_DICT).
class TMoneyDict : public TZrBaseClass {
public:
    TMoneyDict() : TZrBaseClass(EmptyState{}) {}

    std::string TABLE_NAME;
    std::string COL_NAME;
    std::string COL_DESC;
    std::string VAL1;
    std::string VAL1_DESC;
    std::string VAL2;
    std::string VAL2_DESC;
    std::string VAL3;
    std::string VAL3_DESC;
    std::string VAL4;
    std::string VAL4_DESC;
    std::string COMMON_TYPE;
    std::int64_t IS_HIDE = 0;
    std::string ISSYSTEM = "N";
    std::string STATE_DATE;

    const char* ClassName() const override { return "TMoneyDict"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};

// A relation of a secondary transaction to its main one (DEAL_RELA).
class TDealRela : public TZrBaseClass {
public:
    TDealRela() : TZrBaseClass(EmptyState{}) {}

    std::int64_t DEAL_RELA_ID = 0;
    std::int64_t DEAL_ID = 0;
    std::string RELA_TYPE;
    std::string OBJ_TYPE;
    std::int64_t OBJ_ID = 0;
    std::string VAL;

    const char* ClassName() const override { return "TDealRela"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};

// A relation of a product and an account (ACCOUNT_PROD_RELA).
class TAccountProdRela : public TZrBaseClass {
public:
    TAccountProdRela() : TZrBaseClass(EmptyState{}) {}

    std::int64_t RELA_ID = 0;
    std::int64_t PRODID = 0;
    std::int64_t ACCOUNTID = 0;
    std::string RELA_TYPE;

    const char* ClassName() const override { return "TAccountProdRela"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};

// The search text of an account or a transaction (SEARCH_INFO).
class TFTSSearchInfo : public TZrBaseClass {
public:
    TFTSSearchInfo() : TZrBaseClass(EmptyState{}) {}

    std::int64_t AccountID = 0;
    std::int64_t DealID = 0;
    std::string UpdateTime;
    std::string FTSInfo;

    const char* ClassName() const override { return "TFTSSearchInfo"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};

// One change-tracking row (TABLE_COL_INFO).
class TTableColInfo : public TZrBaseClass {
public:
    TTableColInfo() : TZrBaseClass(EmptyState{}) {}

    std::string TABLE_NAME;
    std::string KEY_ID;
    std::string UPDATE_STATE;
    std::string COL_VERSION;

    const char* ClassName() const override { return "TTableColInfo"; }
    const TPropTable& Properties() const override;
    std::unique_ptr<TZrBaseClass> NewOfSameClass() const override;
};
