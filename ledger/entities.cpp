#include "ledger/entities.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "common/dataset.h"
#include "common/format.h"

namespace {

// Gives the type name used in conversion error messages. Date and DateTime are both reported as
// "Date", and a type outside the switch is reported as "Unknown".
const char* VariantTypeName(const Variant& value)
{
    switch (value.Type()) {
    case VariantType::Null: return "Null";
    case VariantType::Bool: return "Boolean";
    case VariantType::Int32: return "Integer";
    case VariantType::Int64: return "Int64";
    case VariantType::Double: return "Double";
    case VariantType::Text: return "String";
    case VariantType::Date:
    case VariantType::DateTime: return "Date";
    case VariantType::Blob: return "Array of Byte";
    }
    return "Unknown";
}

// Always throws EConvertError naming the source variant type, the target kind and the property.
// Because it is [[noreturn]], the converters can end on this call without a return statement.
[[noreturn]] void ConversionError(const Variant& value, const char* kind, const std::string& property)
{
    throw EConvertError("Could not convert variant of type (" + std::string(VariantTypeName(value)) +
                        ") into type (" + kind + ") for property " + property);
}

// Strips spaces, tabs, CR and LF from both ends, and gives an empty text when nothing else
// remains. Example: "  12 \n" has first = 2 and last non-blank = 3, so substr(2, 3 - 2 + 1) gives
// "12".
std::string TrimmedAscii(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reads a whole text as a finite number; false when any of it is not part of one.
bool ParseNumber(const std::string& text, double& number)
{
    std::string trimmed = TrimmedAscii(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // std::from_chars accepts a leading '-' but not '+', so one '+' is skipped here. A text of
    // only "+", or one that is blank, then fails.
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    // Requiring stop == end rejects trailing garbage, so "12abc" fails. from_chars also reads
    // "inf" and "nan", and isfinite then rejects them.
    auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end && std::isfinite(number);
}

// Uses the same trimming and '+' handling as ParseNumber, but reads base 10 only. A value beyond
// the 64-bit range gives result_out_of_range, so the parse fails and the caller falls back to
// ParseNumber.
bool ParseInteger(const std::string& text, std::int64_t& number)
{
    std::string trimmed = TrimmedAscii(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end;
}

// A whole number within the 64-bit range, else a conversion error: a fraction arriving
// for an identifier would silently point a row at the wrong parent.
std::int64_t WholeNumber(double number, const Variant& value, const char* kind, const std::string& property)
{
    // -2^63 is exactly representable and is the smallest value allowed. The upper test excludes
    // 2^63 itself, which is one past INT64_MAX. Example: 2.5 gives trunc 2, which differs from
    // 2.5, so it is a conversion error. A NaN or an infinity is refused before any comparison.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
        ConversionError(value, kind, property);
    return static_cast<std::int64_t>(number);
}

// Null, Bool, Int32 and Int64 go straight to AsInt64. Double, Date and DateTime go through
// AsDouble, and their value must be a whole number. A Blob, or text that reads as no number, ends
// in a conversion error.
std::int64_t ToInt64(const Variant& value, const std::string& property)
{
    switch (value.Type()) {
    case VariantType::Null:
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Int64: return value.AsInt64();
    case VariantType::Double:
    case VariantType::Date:
    case VariantType::DateTime: return WholeNumber(value.AsDouble(), value, "Int64", property);
    case VariantType::Text: {
        std::int64_t whole = 0;
        if (ParseInteger(value.AsString(), whole)) return whole;
        double number = 0;
        // Reached when the text is not a plain integer. Example: for "3.0", ParseInteger stops at
        // '.', so stop differs from end; ParseNumber then gives 3.0 and WholeNumber gives 3. For
        // "3.5", WholeNumber throws.
        if (ParseNumber(value.AsString(), number)) return WholeNumber(number, value, "Int64", property);
        break;
    }
    case VariantType::Blob: break;
    }
    ConversionError(value, "Int64", property);
}

// Narrows after the full 64-bit conversion, so range is checked instead of truncated. Example:
// "3000000000" parses as an Int64 but is above 2147483647, so it throws with the kind "Integer".
std::int32_t ToInt32(const Variant& value, const std::string& property)
{
    std::int64_t whole = ToInt64(value, property);
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
        ConversionError(value, "Integer", property);
    return static_cast<std::int32_t>(whole);
}

// Text must read wholly as a finite number, and a Blob always fails. Every other type goes to
// AsDouble with no whole-number or range test.
double ToDouble(const Variant& value, const std::string& property)
{
    switch (value.Type()) {
    case VariantType::Text: {
        double number = 0;
        if (ParseNumber(value.AsString(), number)) return number;
        break;
    }
    case VariantType::Blob: break;
    default: return value.AsDouble();
    }
    ConversionError(value, "Double", property);
}

std::string ToText(const Variant& value)
{
    // The Blob's bytes become the characters of the text one for one, with no decoding. Every
    // other type goes through AsString.
    if (value.Type() == VariantType::Blob) {
        const Blob& bytes = value.AsBlob();
        return std::string(bytes.begin(), bytes.end());
    }
    return value.AsString();
}

// Property table entries built from member pointers of class C.
template <class C>
TPropInfo Prop(const std::string& name, std::int64_t C::*field)
{
    // The getter and setter static_cast the entity to C, so this entry may only be applied to C
    // objects; the class's own Properties table is what ensures this. The setter captures the name
    // so a failed conversion can report it.
    return {name, TPropKind::Int64,
            [field](const TZrBaseClass& e) { return Variant(static_cast<const C&>(e).*field); },
            [field, name](TZrBaseClass& e, const Variant& v) { static_cast<C&>(e).*field = ToInt64(v, name); },
            nullptr};
}

template <class C>
TPropInfo Prop(const std::string& name, std::int32_t C::*field)
{
    // Uses ToInt32, so a value outside the 32-bit range throws instead of wrapping.
    return {name, TPropKind::Int32,
            [field](const TZrBaseClass& e) { return Variant(static_cast<const C&>(e).*field); },
            [field, name](TZrBaseClass& e, const Variant& v) { static_cast<C&>(e).*field = ToInt32(v, name); },
            nullptr};
}

template <class C>
TPropInfo Prop(const std::string& name, double C::*field)
{
    return {name, TPropKind::Double,
            [field](const TZrBaseClass& e) { return Variant(static_cast<const C&>(e).*field); },
            [field, name](TZrBaseClass& e, const Variant& v) { static_cast<C&>(e).*field = ToDouble(v, name); },
            nullptr};
}

template <class C>
TPropInfo Prop(const std::string& name, std::string C::*field)
{
    // The setter uses ToText, which raises no conversion error of its own, so any variant type can
    // be assigned to a text property.
    return {name, TPropKind::Text,
            [field](const TZrBaseClass& e) { return Variant(static_cast<const C&>(e).*field); },
            [field](TZrBaseClass& e, const Variant& v) { static_cast<C&>(e).*field = ToText(v); }, nullptr};
}

template <class C>
TPropInfo Prop(const std::string& name, TStringList C::*field)
{
    // A string list entry has no get or set. The third slot hands out a pointer to the list
    // itself.
    return {name, TPropKind::StringList, nullptr, nullptr,
            [field](TZrBaseClass& e) { return &(static_cast<C&>(e).*field); }};
}

// Arrays and owned objects are enumerated but not reached through the table.
TPropInfo Marker(const std::string& name, TPropKind kind)
{
    // Leaves all three slots null, so the entry carries only its name and kind.
    return {name, kind, nullptr, nullptr, nullptr};
}

TPropTable BaseProperties()
{
    // These three entries head every table that WithBase builds.
    return {Prop("STATE", &TZrBaseClass::STATE), Prop("UPDATE_CHECK", &TZrBaseClass::UPDATE_CHECK),
            Prop("RECORD_SOURCE", &TZrBaseClass::RECORD_SOURCE)};
}

TPropTable WithBase(std::initializer_list<TPropInfo> own)
{
    // The base entries stay in front. FindProperty returns the first case-insensitive match, so a
    // class entry named like a base entry would never be found.
    TPropTable table = BaseProperties();
    table.insert(table.end(), own.begin(), own.end());
    return table;
}

// Folds only ASCII a to z, so "accountid" matches "ACCOUNTID". Bytes outside that range, including
// multibyte text, must match exactly.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The value a loader assigns for one column, or NULL to leave the property alone.
using ColumnRule = Variant (*)(const FieldDef& field, const Variant& value);

Variant PlainColumnValue(const FieldDef& field, const Variant& value)
{
    // Date and DateTime columns become text. An empty value becomes kNoDateText, and any other
    // value is passed through NormalizeDateStr. Every other column type is passed through
    // unchanged.
    if (field.type == FieldType::Date || field.type == FieldType::DateTime) {
        std::string text = value.AsString();
        return Variant(text.empty() ? std::string(kNoDateText) : NormalizeDateStr(text));
    }
    return value;
}

Variant QuotedColumnValue(const FieldDef& field, const Variant& value)
{
    // Each single quote in a Text column is escaped with a backslash, so "it's" becomes "it\'s".
    // Only Date columns, not DateTime, map empty text to kNoDateText. A non-empty date is kept as
    // written, without normalizing.
    if (field.type == FieldType::Text) return Variant(ReplaceAllText(value.AsString(), "'", "\\'"));
    if (field.type == FieldType::Date) {
        std::string text = value.AsString();
        return Variant(text.empty() ? std::string(kNoDateText) : text);
    }
    return value;
}

void LoadCurrentRow(TZrBaseClass& entity, const DataSet& data, ColumnRule rule)
{
    // Reads only the current row. An empty data set, or one past its end, leaves the entity
    // unchanged.
    if (data.IsEmpty() || data.Eof()) return;
    for (const TPropInfo& property : entity.Properties()) {
        // Non-scalar entries, such as the array and owned-object markers, are never loaded from
        // columns.
        if (!property.IsScalar()) continue;
        int column = data.FindField(property.name);
        if (column < 0) continue;
        const Variant& value = data.Value(column);
        // A NULL column leaves the property at its previous value. Because properties are set one
        // by one, a conversion error partway through leaves the earlier properties already
        // assigned.
        if (value.IsNull()) continue;
        property.set(entity, rule(data.FieldAt(column), value));
    }
}

// Array helpers shared by the array families of TAccountInfo and TPROD.
template <class T>
void SetArrayLength(TArrObjects<T>& array, int length)
{
    // A negative length gives an empty array. Growing appends empty slots, and shrinking drops the
    // trailing entries.
    array.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
}

template <class T>
void DeleteFromArray(TArrObjects<T>& array, int index)
{
    // An out-of-range index, or an empty slot, leaves the array unchanged. Otherwise the entry is
    // erased and every later entry moves down one index.
    if (index < 0 || index >= static_cast<int>(array.size()) || !array[static_cast<std::size_t>(index)]) return;
    array.erase(array.begin() + index);
}

template <class T>
int IndexInArray(const TArrObjects<T>& array, std::int32_t id, std::int64_t T::*identifier)
{
    // Searches linearly and skips empty slots. The first entry whose identifier equals the 32-bit
    // id, widened to 64 bits, wins, and -1 means no match.
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (array[i] && (*array[i]).*identifier == static_cast<std::int64_t>(id)) return static_cast<int>(i);
    }
    return -1;
}

template <class T>
T* FindInArray(const TArrObjects<T>& array, std::int32_t id, std::int64_t T::*identifier)
{
    int index = IndexInArray(array, id, identifier);
    // The pointer stays owned by the array and is null when nothing matches. Erasing or resizing
    // the array can make it dangle.
    return index < 0 ? nullptr : array[static_cast<std::size_t>(index)].get();
}

template <class T>
T& SameClassOrRefuse(const TZrBaseClass& source, TZrBaseClass& dest)
{
    // Uses dynamic_cast, so the destination must be a T or a class derived from T. Anything else
    // throws with the same message shape as AssignError.
    T* target = dynamic_cast<T*>(&dest);
    if (target == nullptr) throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + dest.ClassName());
    return *target;
}

}  // namespace

// ---- TZrBaseClass

TZrBaseClass::TZrBaseClass() : STATE("10A") {}

TZrBaseClass::~TZrBaseClass() = default;

const TPropTable& TZrBaseClass::Properties() const
{
    // Built on the first call and shared by every base object after that. C++ makes this static
    // initialization run once, even under concurrent first calls.
    static const TPropTable table = BaseProperties();
    return table;
}

std::unique_ptr<TZrBaseClass> TZrBaseClass::NewOfSameClass() const
{
    // Each override returns a new default-constructed object of its own class, owned by the
    // caller.
    return std::make_unique<TZrBaseClass>();
}

void TZrBaseClass::AssignTo(TZrBaseClass& Dest) const
{
    // The base class refuses every assignment. Only the overrides that name fields copy anything.
    AssignError(Dest);
}

void TZrBaseClass::AssignError(const TZrBaseClass& Dest) const
{
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + Dest.ClassName());
}

void TZrBaseClass::LoadFromDataSet(const DataSet& ADataSet)
{
    // Converts blank dates to kNoDateText and normalizes the rest.
    LoadCurrentRow(*this, ADataSet, PlainColumnValue);
}

void TZrBaseClass::LoadFromDataSetReplaceQuotes(const DataSet& ADataSet)
{
    // Escapes single quotes in text columns and leaves dates unnormalized.
    LoadCurrentRow(*this, ADataSet, QuotedColumnValue);
}

const TPropInfo* TZrBaseClass::FindProperty(const std::string& name) const
{
    // Searches linearly in table order and ignores ASCII case. The returned pointer refers into a
    // static table, so it stays valid for the life of the program.
    for (const TPropInfo& property : Properties()) {
        if (SameNameIgnoringCase(property.name, name)) return &property;
    }
    return nullptr;
}

Variant TZrBaseClass::GetPropValue(const std::string& name) const
{
    const TPropInfo* property = FindProperty(name);
    // Throws EConvertError for an unknown name and for an entry that is not scalar.
    if (property == nullptr || !property->IsScalar())
        throw EConvertError(std::string(ClassName()) + " has no value property " + name);
    return property->get(*this);
}

void TZrBaseClass::SetPropValue(const std::string& name, const Variant& value)
{
    const TPropInfo* property = FindProperty(name);
    if (property == nullptr || !property->IsScalar())
        throw EConvertError(std::string(ClassName()) + " has no value property " + name);
    // Conversion failures inside the setter surface here as EConvertError, and the property keeps
    // its old value.
    property->set(*this, value);
}

// ---- TPROD

void TPROD::SetSUB_ARRPRODINFOLength(int iLength)
{
    // A negative length empties the array.
    SetArrayLength(SUB_ARRPRODINFO, iLength);
}

const TPropTable& TPROD::Properties() const
{
    // SUB_ARRPRODINFO is listed by name only, with no accessors, so loading and property access by
    // name never reach it.
    static const TPropTable table = WithBase({
        Prop("PRODID", &TPROD::PRODID),
        Prop("ACCOUNTID", &TPROD::ACCOUNTID),
        Prop("PROD_SPEC_ID", &TPROD::PROD_SPEC_ID),
        Prop("PAY_ACCOUNTID", &TPROD::PAY_ACCOUNTID),
        Prop("INSURANT_ID", &TPROD::INSURANT_ID),
        Prop("DEBTOR", &TPROD::DEBTOR),
        Prop("DEBTEE", &TPROD::DEBTEE),
        Prop("ACTOR", &TPROD::ACTOR),
        Prop("CAUTIONER", &TPROD::CAUTIONER),
        Prop("PROD_NAME", &TPROD::PROD_NAME),
        Prop("PROD_CODE", &TPROD::PROD_CODE),
        Prop("PROD_DESC", &TPROD::PROD_DESC),
        Prop("STATISTICS", &TPROD::STATISTICS),
        Prop("PAY_TYPE", &TPROD::PAY_TYPE),
        Prop("LENDING_TYPE", &TPROD::LENDING_TYPE),
        Prop("MONEY_TYPE", &TPROD::MONEY_TYPE),
        Prop("DIVIDENDS", &TPROD::DIVIDENDS),
        Prop("BALANCE", &TPROD::BALANCE),
        Prop("COST", &TPROD::COST),
        Prop("LOT", &TPROD::LOT),
        Prop("UNIT_PRICE", &TPROD::UNIT_PRICE),
        Prop("POUNDAGE", &TPROD::POUNDAGE),
        Prop("PRIZE", &TPROD::PRIZE),
        Prop("PAYMENT", &TPROD::PAYMENT),
        Prop("EACH_MONEY", &TPROD::EACH_MONEY),
        Prop("BYE_MONEY", &TPROD::BYE_MONEY),
        Prop("LENDING_MONEY", &TPROD::LENDING_MONEY),
        Prop("PAY_YEARS", &TPROD::PAY_YEARS),
        Prop("MATURITY_ALERT", &TPROD::MATURITY_ALERT),
        Prop("USE_DT", &TPROD::USE_DT),
        Prop("BUY_DT", &TPROD::BUY_DT),
        Prop("MATURITY", &TPROD::MATURITY),
        Prop("REG_DT", &TPROD::REG_DT),
        Prop("EFF_DT", &TPROD::EFF_DT),
        Prop("PAY_BEGIN", &TPROD::PAY_BEGIN),
        Prop("STATE_DATE", &TPROD::STATE_DATE),
        Prop("LST_PRODEXTINFO", &TPROD::LST_PRODEXTINFO),
        Prop("LST_PROD_SPEC_ID", &TPROD::LST_PROD_SPEC_ID),
        Marker("SUB_ARRPRODINFO", TPropKind::ObjectArray),
        Prop("DEAL_ID", &TPROD::DEAL_ID),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TPROD::NewOfSameClass() const
{
    return std::make_unique<TPROD>();
}

void TPROD::AssignTo(TZrBaseClass& Dest) const
{
    // Copies every TPROD property except SUB_ARRPRODINFO and RECORD_SOURCE, which keep their
    // values on the destination.
    TPROD& d = SameClassOrRefuse<TPROD>(*this, Dest);
    d.PRODID = PRODID;
    d.ACCOUNTID = ACCOUNTID;
    d.PROD_SPEC_ID = PROD_SPEC_ID;
    d.PAY_ACCOUNTID = PAY_ACCOUNTID;
    d.INSURANT_ID = INSURANT_ID;
    d.DEBTOR = DEBTOR;
    d.DEBTEE = DEBTEE;
    d.ACTOR = ACTOR;
    d.CAUTIONER = CAUTIONER;
    d.PROD_NAME = PROD_NAME;
    d.PROD_CODE = PROD_CODE;
    d.PROD_DESC = PROD_DESC;
    d.STATISTICS = STATISTICS;
    d.PAY_TYPE = PAY_TYPE;
    d.LENDING_TYPE = LENDING_TYPE;
    d.MONEY_TYPE = MONEY_TYPE;
    d.DIVIDENDS = DIVIDENDS;
    d.BALANCE = BALANCE;
    d.COST = COST;
    d.LOT = LOT;
    d.UNIT_PRICE = UNIT_PRICE;
    d.POUNDAGE = POUNDAGE;
    d.PRIZE = PRIZE;
    d.PAYMENT = PAYMENT;
    d.EACH_MONEY = EACH_MONEY;
    d.BYE_MONEY = BYE_MONEY;
    d.LENDING_MONEY = LENDING_MONEY;
    d.PAY_YEARS = PAY_YEARS;
    d.MATURITY_ALERT = MATURITY_ALERT;
    d.USE_DT = USE_DT;
    d.BUY_DT = BUY_DT;
    d.MATURITY = MATURITY;
    d.REG_DT = REG_DT;
    d.EFF_DT = EFF_DT;
    d.PAY_BEGIN = PAY_BEGIN;
    d.STATE = STATE;
    d.STATE_DATE = STATE_DATE;
    d.UPDATE_CHECK = UPDATE_CHECK;
    d.DEAL_ID = DEAL_ID;
    // The string lists are filled through Assign, rather than the destination taking the source's
    // list objects.
    d.LST_PROD_SPEC_ID.Assign(LST_PROD_SPEC_ID);
    d.LST_PRODEXTINFO.Assign(LST_PRODEXTINFO);
}

// ---- TContractInfo

const TPropTable& TContractInfo::Properties() const
{
    static const TPropTable table = WithBase({
        Prop("CONTRACT_ID", &TContractInfo::CONTRACT_ID),
        Prop("DEPART_ID", &TContractInfo::DEPART_ID),
        Prop("CONTRACT_NAME", &TContractInfo::CONTRACT_NAME),
        Prop("CONTRACT_TYPE", &TContractInfo::CONTRACT_TYPE),
        Prop("CONTRACT_SUBTYPE", &TContractInfo::CONTRACT_SUBTYPE),
        Prop("CONTRACT_SEX", &TContractInfo::CONTRACT_SEX),
        Prop("CONTRACT_BIRTHDAY", &TContractInfo::CONTRACT_BIRTHDAY),
        Prop("INCOME_TYPE", &TContractInfo::INCOME_TYPE),
        Prop("CONTRACT_INCOME", &TContractInfo::CONTRACT_INCOME),
        Prop("CONTRACT_ADDR", &TContractInfo::CONTRACT_ADDR),
        Prop("CONTRACT_PHONE", &TContractInfo::CONTRACT_PHONE),
        Prop("CONTRACT_MOBILE", &TContractInfo::CONTRACT_MOBILE),
        Prop("CONTRACT_QQ", &TContractInfo::CONTRACT_QQ),
        Prop("CONTRACT_WEB", &TContractInfo::CONTRACT_WEB),
        Prop("CONTRACT_EMAIL", &TContractInfo::CONTRACT_EMAIL),
        Prop("CONTRACT_MSN", &TContractInfo::CONTRACT_MSN),
        Prop("IS_HIDE", &TContractInfo::IS_HIDE),
        Prop("LST_CONTRACTINFO", &TContractInfo::LST_CONTRACTINFO),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TContractInfo::NewOfSameClass() const
{
    return std::make_unique<TContractInfo>();
}

void TContractInfo::AssignTo(TZrBaseClass& Dest) const
{
    // Copies every own property and UPDATE_CHECK. STATE and RECORD_SOURCE stay as they were on the
    // destination.
    TContractInfo& d = SameClassOrRefuse<TContractInfo>(*this, Dest);
    d.CONTRACT_ID = CONTRACT_ID;
    d.DEPART_ID = DEPART_ID;
    d.CONTRACT_NAME = CONTRACT_NAME;
    d.CONTRACT_TYPE = CONTRACT_TYPE;
    d.CONTRACT_SUBTYPE = CONTRACT_SUBTYPE;
    d.CONTRACT_SEX = CONTRACT_SEX;
    d.CONTRACT_BIRTHDAY = CONTRACT_BIRTHDAY;
    d.INCOME_TYPE = INCOME_TYPE;
    d.CONTRACT_INCOME = CONTRACT_INCOME;
    d.CONTRACT_ADDR = CONTRACT_ADDR;
    d.CONTRACT_PHONE = CONTRACT_PHONE;
    d.CONTRACT_MOBILE = CONTRACT_MOBILE;
    d.CONTRACT_QQ = CONTRACT_QQ;
    d.CONTRACT_WEB = CONTRACT_WEB;
    d.CONTRACT_EMAIL = CONTRACT_EMAIL;
    d.CONTRACT_MSN = CONTRACT_MSN;
    d.IS_HIDE = IS_HIDE;
    d.UPDATE_CHECK = UPDATE_CHECK;
    d.LST_CONTRACTINFO.Assign(LST_CONTRACTINFO);
}

// ---- TAccountRela

const TPropTable& TAccountRela::Properties() const
{
    // Identifiers for a link between two accounts, ACCOUNTID_A and ACCOUNTID_B, together with the
    // link's kind. IndexOfAccountRela searches by RELA_ID.
    static const TPropTable table = WithBase({
        Prop("RELA_ID", &TAccountRela::RELA_ID),
        Prop("ACCOUNT_REAL_SPEC_ID", &TAccountRela::ACCOUNT_REAL_SPEC_ID),
        Prop("ACCOUNTID_A", &TAccountRela::ACCOUNTID_A),
        Prop("ACCOUNTID_B", &TAccountRela::ACCOUNTID_B),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TAccountRela::NewOfSameClass() const
{
    return std::make_unique<TAccountRela>();
}

// ---- TAccountInfo

// The six arrays, held jointly by the accounts that AssignTo made share them.
struct TAccountInfo::Arrays {
    TArrObjects<TAccountInfo> up;
    TArrObjects<TAccountInfo> sub;
    TArrObjects<TAccountRela> rela;
    TArrObjects<TPROD> prod;
    TArrObjects<TPROD> prodStockHolder;
    TArrObjects<TContractInfo> contact;

    ~Arrays()
    {
        // Empties the arrays in declaration order, the reverse of the order the members would
        // otherwise be destroyed in.
        up.clear();
        sub.clear();
        rela.clear();
        prod.clear();
        prodStockHolder.clear();
        contact.clear();
    }
};

// Each new account starts with its own empty set of arrays. It shares them only after AssignTo.
TAccountInfo::TAccountInfo() : TZrBaseClass(EmptyState{}), arrays_(std::make_shared<Arrays>()) {}

// A moved-from account holds no Arrays, so none of its array members may be called afterwards.
TAccountInfo::TAccountInfo(TAccountInfo&& other) noexcept = default;

TAccountInfo::~TAccountInfo() = default;

// These return references into the shared Arrays. A change made through one account shows in every
// account that shares them through AssignTo.
TArrObjects<TAccountInfo>& TAccountInfo::ARR_UPACCOUNTINFO() { return arrays_->up; }
TArrObjects<TAccountInfo>& TAccountInfo::ARR_SUBACCOUNTINFO() { return arrays_->sub; }
TArrObjects<TAccountRela>& TAccountInfo::ARR_ACCOUNT_RELA() { return arrays_->rela; }
TArrObjects<TPROD>& TAccountInfo::ARR_PRODINFO() { return arrays_->prod; }
TArrObjects<TPROD>& TAccountInfo::ARR_PRODINFO_STOCKHOLDER() { return arrays_->prodStockHolder; }
TArrObjects<TContractInfo>& TAccountInfo::ARR_CONTACTINFO() { return arrays_->contact; }
const TArrObjects<TAccountInfo>& TAccountInfo::ARR_UPACCOUNTINFO() const { return arrays_->up; }
const TArrObjects<TAccountInfo>& TAccountInfo::ARR_SUBACCOUNTINFO() const { return arrays_->sub; }
const TArrObjects<TAccountRela>& TAccountInfo::ARR_ACCOUNT_RELA() const { return arrays_->rela; }
const TArrObjects<TPROD>& TAccountInfo::ARR_PRODINFO() const { return arrays_->prod; }
const TArrObjects<TPROD>& TAccountInfo::ARR_PRODINFO_STOCKHOLDER() const { return arrays_->prodStockHolder; }
const TArrObjects<TContractInfo>& TAccountInfo::ARR_CONTACTINFO() const { return arrays_->contact; }

// Like SetArrayLength, each setter treats a negative length as 0 and leaves new slots empty.
void TAccountInfo::SetArrUpAccountInfoLength(int iLength) { SetArrayLength(arrays_->up, iLength); }
void TAccountInfo::SetArrSubAccountInfoLength(int iLength) { SetArrayLength(arrays_->sub, iLength); }
void TAccountInfo::SetArrAccountRelaLength(int iLength) { SetArrayLength(arrays_->rela, iLength); }
void TAccountInfo::SetArrProdInfoLength(int iLength) { SetArrayLength(arrays_->prod, iLength); }
void TAccountInfo::SetArrProdInfo_StockHolderLength(int iLength) { SetArrayLength(arrays_->prodStockHolder, iLength); }
void TAccountInfo::SetArrContactInfoLength(int iLength) { SetArrayLength(arrays_->contact, iLength); }

// The count includes empty slots left by growing the array.
int TAccountInfo::GetSubAccountCount() const { return static_cast<int>(arrays_->sub.size()); }

void TAccountInfo::AddSubAccountInfo(std::unique_ptr<TAccountInfo> accountInfo)
{
    // Takes ownership and appends to the end. An account whose ACCOUNTID is already present is
    // still added, and lookups then find the first one.
    arrays_->sub.push_back(std::move(accountInfo));
}

void TAccountInfo::DelSubAccountInfo(int index) { DeleteFromArray(arrays_->sub, index); }

// Matches on the child's ACCOUNTID. Empty slots are skipped, and -1 means no match.
int TAccountInfo::IndexOfSubAccount(std::int32_t subAccountId) const
{
    return IndexInArray(arrays_->sub, subAccountId, &TAccountInfo::ACCOUNTID);
}

TAccountInfo* TAccountInfo::GetSubAccountById(std::int32_t subAccountId) const
{
    return FindInArray(arrays_->sub, subAccountId, &TAccountInfo::ACCOUNTID);
}

// Empties only the sub-account array, and it does so for every account sharing it.
void TAccountInfo::FreeSubAccountInfo() { arrays_->sub.clear(); }

int TAccountInfo::GetAccountRelaCount() const { return static_cast<int>(arrays_->rela.size()); }

void TAccountInfo::AddAccountRela(std::unique_ptr<TAccountRela> AccountRela)
{
    arrays_->rela.push_back(std::move(AccountRela));
}

void TAccountInfo::DelAccountRela(int index) { DeleteFromArray(arrays_->rela, index); }

int TAccountInfo::IndexOfAccountRela(std::int32_t AccountRelaId) const
{
    // Matches on RELA_ID.
    return IndexInArray(arrays_->rela, AccountRelaId, &TAccountRela::RELA_ID);
}

TAccountRela* TAccountInfo::GetAccountRelaById(std::int32_t AccountRelaId) const
{
    return FindInArray(arrays_->rela, AccountRelaId, &TAccountRela::RELA_ID);
}

int TAccountInfo::GetProductCount() const { return static_cast<int>(arrays_->prod.size()); }

void TAccountInfo::AddProductInfo(std::unique_ptr<TPROD> productInfo)
{
    arrays_->prod.push_back(std::move(productInfo));
}

void TAccountInfo::DelProductInfo(int index) { DeleteFromArray(arrays_->prod, index); }

int TAccountInfo::IndexOfProduct(std::int32_t productId) const
{
    // Searches ARR_PRODINFO only. The stockholder products have no add, find or delete helpers
    // here.
    return IndexInArray(arrays_->prod, productId, &TPROD::PRODID);
}

TPROD* TAccountInfo::GetProductById(std::int32_t productId) const
{
    return FindInArray(arrays_->prod, productId, &TPROD::PRODID);
}

int TAccountInfo::GetContractCount() const { return static_cast<int>(arrays_->contact.size()); }

void TAccountInfo::AddContractInfo(std::unique_ptr<TContractInfo> contractInfo)
{
    arrays_->contact.push_back(std::move(contractInfo));
}

void TAccountInfo::DelContractInfo(int index) { DeleteFromArray(arrays_->contact, index); }

int TAccountInfo::IndexOfContract(std::int32_t contractId) const
{
    // Matches on CONTRACT_ID, not on CONTACT_ID.
    return IndexInArray(arrays_->contact, contractId, &TContractInfo::CONTRACT_ID);
}

TContractInfo* TAccountInfo::GetContractById(std::int32_t contractId) const
{
    return FindInArray(arrays_->contact, contractId, &TContractInfo::CONTRACT_ID);
}

const TPropTable& TAccountInfo::Properties() const
{
    // The six array markers make the arrays visible by name, but loaders and property access by
    // name skip them.
    static const TPropTable table = WithBase({
        Prop("ACCOUNTID", &TAccountInfo::ACCOUNTID),
        Prop("ACCOUNT_SPEC_ID", &TAccountInfo::ACCOUNT_SPEC_ID),
        Prop("CONTACT_ID", &TAccountInfo::CONTACT_ID),
        Prop("CONTRACT_NAME", &TAccountInfo::CONTRACT_NAME),
        Prop("DEPART_ID", &TAccountInfo::DEPART_ID),
        Prop("DEPART_NAME", &TAccountInfo::DEPART_NAME),
        Prop("ALERT_DT", &TAccountInfo::ALERT_DT),
        Prop("ACCOUNT_NAME", &TAccountInfo::ACCOUNT_NAME),
        Prop("MONEY_TYPE", &TAccountInfo::MONEY_TYPE),
        Prop("ACCOUNT_DESC", &TAccountInfo::ACCOUNT_DESC),
        Prop("STATISTICS", &TAccountInfo::STATISTICS),
        Prop("BUSINESS_TYPE", &TAccountInfo::BUSINESS_TYPE),
        Prop("IS_AUTO_DEPOSIT", &TAccountInfo::IS_AUTO_DEPOSIT),
        Prop("REG_DT", &TAccountInfo::REG_DT),
        Prop("STATE_DATE", &TAccountInfo::STATE_DATE),
        Prop("END_DATE", &TAccountInfo::END_DATE),
        Prop("BUSINESS_BEGIN_DT", &TAccountInfo::BUSINESS_BEGIN_DT),
        Prop("BUSINESS_DATE", &TAccountInfo::BUSINESS_DATE),
        Prop("BALANCE", &TAccountInfo::BALANCE),
        Prop("ACCOUNT_CODE", &TAccountInfo::ACCOUNT_CODE),
        Prop("BUSINESS_MONEY", &TAccountInfo::BUSINESS_MONEY),
        Prop("YEAR_RATE", &TAccountInfo::YEAR_RATE),
        Prop("RATE_TAX", &TAccountInfo::RATE_TAX),
        Prop("UP_ACCOUNTID", &TAccountInfo::UP_ACCOUNTID),
        Prop("SUB_ACCOUNTID", &TAccountInfo::SUB_ACCOUNTID),
        Prop("LST_ACCOUNTEXTINFO", &TAccountInfo::LST_ACCOUNTEXTINFO),
        Marker("ARR_UPACCOUNTINFO", TPropKind::ObjectArray),
        Marker("ARR_SUBACCOUNTINFO", TPropKind::ObjectArray),
        Marker("ARR_ACCOUNT_RELA", TPropKind::ObjectArray),
        Marker("ARR_PRODINFO", TPropKind::ObjectArray),
        Marker("ARR_PRODINFO_STOCKHOLDER", TPropKind::ObjectArray),
        Marker("ARR_CONTACTINFO", TPropKind::ObjectArray),
        Prop("DEAL_ID", &TAccountInfo::DEAL_ID),
        Prop("PRODID", &TAccountInfo::PRODID),
        Prop("LAST_JZ_DATE", &TAccountInfo::LAST_JZ_DATE),
        Prop("UP_ACCOUNT_SPEC_ID", &TAccountInfo::UP_ACCOUNT_SPEC_ID),
        Prop("TREE_ORDER", &TAccountInfo::TREE_ORDER),
        Prop("SHOW_LEVEL", &TAccountInfo::SHOW_LEVEL),
        Prop("SEQ_NBR", &TAccountInfo::SEQ_NBR),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TAccountInfo::NewOfSameClass() const
{
    return std::make_unique<TAccountInfo>();
}

void TAccountInfo::AssignTo(TZrBaseClass& Dest) const
{
    // Leaves CONTRACT_NAME, DEPART_NAME, LAST_JZ_DATE, UP_ACCOUNT_SPEC_ID, TREE_ORDER, SHOW_LEVEL,
    // SEQ_NBR and RECORD_SOURCE as they were on the destination.
    TAccountInfo& d = SameClassOrRefuse<TAccountInfo>(*this, Dest);
    d.ACCOUNTID = ACCOUNTID;
    d.ACCOUNT_SPEC_ID = ACCOUNT_SPEC_ID;
    d.CONTACT_ID = CONTACT_ID;
    d.DEPART_ID = DEPART_ID;
    d.ALERT_DT = ALERT_DT;
    d.ACCOUNT_NAME = ACCOUNT_NAME;
    d.MONEY_TYPE = MONEY_TYPE;
    d.ACCOUNT_DESC = ACCOUNT_DESC;
    d.STATISTICS = STATISTICS;
    d.BUSINESS_TYPE = BUSINESS_TYPE;
    d.IS_AUTO_DEPOSIT = IS_AUTO_DEPOSIT;
    d.STATE = STATE;
    d.REG_DT = REG_DT;
    d.STATE_DATE = STATE_DATE;
    d.END_DATE = END_DATE;
    d.BUSINESS_BEGIN_DT = BUSINESS_BEGIN_DT;
    d.BUSINESS_DATE = BUSINESS_DATE;
    d.BALANCE = BALANCE;
    d.ACCOUNT_CODE = ACCOUNT_CODE;
    d.BUSINESS_MONEY = BUSINESS_MONEY;
    d.YEAR_RATE = YEAR_RATE;
    d.RATE_TAX = RATE_TAX;
    d.UPDATE_CHECK = UPDATE_CHECK;
    d.UP_ACCOUNTID = UP_ACCOUNTID;
    d.SUB_ACCOUNTID = SUB_ACCOUNTID;
    d.LST_ACCOUNTEXTINFO.Assign(LST_ACCOUNTEXTINFO);
    // The destination gives up its own arrays and shares the source's. Afterwards an
    // AddSubAccountInfo on either account appears on both, and the arrays live until the last
    // sharing account is destroyed.
    d.arrays_ = arrays_;
    d.DEAL_ID = DEAL_ID;
    d.PRODID = PRODID;
}

// ---- TDeal

TDeal::TDeal() : TZrBaseClass(EmptyState{}), Prod(std::make_unique<TPROD>()) {}

// A moved-from deal has no Prod object.
TDeal::TDeal(TDeal&& other) noexcept = default;

TDeal::~TDeal() = default;

void TDeal::ClearDeal()
{
    // Resets identifiers, codes, amounts and the extension list. Both dates become kNoDateText and
    // UPDATE_SEQ_NBR becomes kMaxUpdateSeqNbr. The *_NAME display fields, STATE, UPDATE_CHECK,
    // SEQ_NBR, SRC_OBJ_TYPE, SRC_OBJ_ID and RECORD_SOURCE keep their values.
    DEAL_ID = 0;
    ACCOUNTID = 0;
    PRODID = 0;
    ACCOUNT_REAL = 0;
    SUBJECTS = 0;
    SUB_DEAL_ID = 0;
    TRUCK.clear();
    MONEY_TYPE.clear();
    DEAL_TYPE.clear();
    DEAL_CODE.clear();
    DEAL_DESC.clear();
    AMOUNT = 0;
    CASH_CHANGE = 0;
    CASH = 0;
    PRICE = 0;
    TAX = 0;
    FEE = 0;
    INVEST = 0;
    RECOVER = 0;
    RATE = 0;
    DEAL_DATE = kNoDateText;
    STATE_DATE = kNoDateText;
    UPDATE_SEQ_NBR = kMaxUpdateSeqNbr;
    LST_DEALEXTINFO.Clear();
    // Replaces the product with a fresh default one, so Prod is never left null after a clear.
    Prod = std::make_unique<TPROD>();
}

const TPropTable& TDeal::Properties() const
{
    // Prod is an owned-object marker, so the product's own fields are never loaded from the deal's
    // columns through this table.
    static const TPropTable table = WithBase({
        Prop("DEAL_ID", &TDeal::DEAL_ID),
        Prop("ACCOUNTID", &TDeal::ACCOUNTID),
        Prop("ACCOUNT_NAME", &TDeal::ACCOUNT_NAME),
        Prop("PRODID", &TDeal::PRODID),
        Prop("PROD_NAME", &TDeal::PROD_NAME),
        Prop("ACCOUNT_REAL", &TDeal::ACCOUNT_REAL),
        Prop("ACCOUNT_REAL_NAME", &TDeal::ACCOUNT_REAL_NAME),
        Prop("TRUCK", &TDeal::TRUCK),
        Prop("MONEY_TYPE", &TDeal::MONEY_TYPE),
        Prop("MONEY_TYPE_NAME", &TDeal::MONEY_TYPE_NAME),
        Prop("DEAL_TYPE", &TDeal::DEAL_TYPE),
        Prop("DEAL_TYPE_NAME", &TDeal::DEAL_TYPE_NAME),
        Prop("DEAL_CODE", &TDeal::DEAL_CODE),
        Prop("DEAL_DESC", &TDeal::DEAL_DESC),
        Prop("SUBJECTS", &TDeal::SUBJECTS),
        Prop("SUBJECTS_NAME", &TDeal::SUBJECTS_NAME),
        Prop("AMOUNT", &TDeal::AMOUNT),
        Prop("CASH_CHANGE", &TDeal::CASH_CHANGE),
        Prop("CASH", &TDeal::CASH),
        Prop("PRICE", &TDeal::PRICE),
        Prop("TAX", &TDeal::TAX),
        Prop("FEE", &TDeal::FEE),
        Prop("INVEST", &TDeal::INVEST),
        Prop("RECOVER", &TDeal::RECOVER),
        Prop("RATE", &TDeal::RATE),
        Prop("DEAL_DATE", &TDeal::DEAL_DATE),
        Prop("STATE_DATE", &TDeal::STATE_DATE),
        Prop("LST_DEALEXTINFO", &TDeal::LST_DEALEXTINFO),
        Prop("UPDATE_SEQ_NBR", &TDeal::UPDATE_SEQ_NBR),
        Prop("SEQ_NBR", &TDeal::SEQ_NBR),
        Marker("Prod", TPropKind::OwnedObject),
        Prop("SUB_DEAL_ID", &TDeal::SUB_DEAL_ID),
        Prop("SRC_OBJ_TYPE", &TDeal::SRC_OBJ_TYPE),
        Prop("SRC_OBJ_ID", &TDeal::SRC_OBJ_ID),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TDeal::NewOfSameClass() const
{
    return std::make_unique<TDeal>();
}

void TDeal::AssignTo(TZrBaseClass& Dest) const
{
    // Leaves the *_NAME display fields, UPDATE_SEQ_NBR, SEQ_NBR, SUB_DEAL_ID, SRC_OBJ_TYPE,
    // SRC_OBJ_ID, RECORD_SOURCE and the Prod object as they were on the destination.
    TDeal& d = SameClassOrRefuse<TDeal>(*this, Dest);
    d.DEAL_ID = DEAL_ID;
    d.ACCOUNTID = ACCOUNTID;
    d.PRODID = PRODID;
    d.ACCOUNT_REAL = ACCOUNT_REAL;
    d.TRUCK = TRUCK;
    d.MONEY_TYPE = MONEY_TYPE;
    d.DEAL_TYPE = DEAL_TYPE;
    d.DEAL_CODE = DEAL_CODE;
    d.DEAL_DESC = DEAL_DESC;
    d.SUBJECTS = SUBJECTS;
    d.AMOUNT = AMOUNT;
    d.CASH_CHANGE = CASH_CHANGE;
    d.CASH = CASH;
    d.PRICE = PRICE;
    d.TAX = TAX;
    d.FEE = FEE;
    d.INVEST = INVEST;
    d.RECOVER = RECOVER;
    d.RATE = RATE;
    d.DEAL_DATE = DEAL_DATE;
    d.STATE = STATE;
    d.STATE_DATE = STATE_DATE;
    d.UPDATE_CHECK = UPDATE_CHECK;
    d.LST_DEALEXTINFO.Assign(LST_DEALEXTINFO);
}

// ---- TMoneyDict

const TPropTable& TMoneyDict::Properties() const
{
    // Columns are matched to these names, so a loaded dictionary row fills only the fields listed
    // here plus the three base ones.
    static const TPropTable table = WithBase({
        Prop("TABLE_NAME", &TMoneyDict::TABLE_NAME),
        Prop("COL_NAME", &TMoneyDict::COL_NAME),
        Prop("COL_DESC", &TMoneyDict::COL_DESC),
        Prop("VAL1", &TMoneyDict::VAL1),
        Prop("VAL1_DESC", &TMoneyDict::VAL1_DESC),
        Prop("VAL2", &TMoneyDict::VAL2),
        Prop("VAL2_DESC", &TMoneyDict::VAL2_DESC),
        Prop("VAL3", &TMoneyDict::VAL3),
        Prop("VAL3_DESC", &TMoneyDict::VAL3_DESC),
        Prop("VAL4", &TMoneyDict::VAL4),
        Prop("VAL4_DESC", &TMoneyDict::VAL4_DESC),
        Prop("COMMON_TYPE", &TMoneyDict::COMMON_TYPE),
        Prop("IS_HIDE", &TMoneyDict::IS_HIDE),
        Prop("ISSYSTEM", &TMoneyDict::ISSYSTEM),
        Prop("STATE_DATE", &TMoneyDict::STATE_DATE),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TMoneyDict::NewOfSameClass() const
{
    return std::make_unique<TMoneyDict>();
}

// ---- TDealRela

const TPropTable& TDealRela::Properties() const
{
    // All the fields of a deal link, after the base entries.
    static const TPropTable table = WithBase({
        Prop("DEAL_RELA_ID", &TDealRela::DEAL_RELA_ID),
        Prop("DEAL_ID", &TDealRela::DEAL_ID),
        Prop("RELA_TYPE", &TDealRela::RELA_TYPE),
        Prop("OBJ_TYPE", &TDealRela::OBJ_TYPE),
        Prop("OBJ_ID", &TDealRela::OBJ_ID),
        Prop("VAL", &TDealRela::VAL),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TDealRela::NewOfSameClass() const
{
    return std::make_unique<TDealRela>();
}

// ---- TAccountProdRela

const TPropTable& TAccountProdRela::Properties() const
{
    // The fields of an account and product link, after the base entries.
    static const TPropTable table = WithBase({
        Prop("RELA_ID", &TAccountProdRela::RELA_ID),
        Prop("PRODID", &TAccountProdRela::PRODID),
        Prop("ACCOUNTID", &TAccountProdRela::ACCOUNTID),
        Prop("RELA_TYPE", &TAccountProdRela::RELA_TYPE),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TAccountProdRela::NewOfSameClass() const
{
    return std::make_unique<TAccountProdRela>();
}

// ---- TFTSSearchInfo

const TPropTable& TFTSSearchInfo::Properties() const
{
    // The names are in mixed case. Because FindProperty ignores ASCII case, a request for
    // "ACCOUNTID" still finds AccountID.
    static const TPropTable table = WithBase({
        Prop("AccountID", &TFTSSearchInfo::AccountID),
        Prop("DealID", &TFTSSearchInfo::DealID),
        Prop("UpdateTime", &TFTSSearchInfo::UpdateTime),
        Prop("FTSInfo", &TFTSSearchInfo::FTSInfo),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TFTSSearchInfo::NewOfSameClass() const
{
    return std::make_unique<TFTSSearchInfo>();
}

// ---- TTableColInfo

const TPropTable& TTableColInfo::Properties() const
{
    // The column-information fields, after the base entries.
    static const TPropTable table = WithBase({
        Prop("TABLE_NAME", &TTableColInfo::TABLE_NAME),
        Prop("KEY_ID", &TTableColInfo::KEY_ID),
        Prop("UPDATE_STATE", &TTableColInfo::UPDATE_STATE),
        Prop("COL_VERSION", &TTableColInfo::COL_VERSION),
    });
    return table;
}

std::unique_ptr<TZrBaseClass> TTableColInfo::NewOfSameClass() const
{
    return std::make_unique<TTableColInfo>();
}
