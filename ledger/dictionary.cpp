/*
 * Keeps the MONEY_DICT dictionary, the SYS/FUNCTION switches and contact rows, and converts
 * entities to and from a byte form carried in a Variant. EnableAccountFunction shows the main
 * path. It turns an account kind into a function code through kFunctionKinds, encodes a filter row
 * with EntityToVariant, and passes it to GetMoneyDictListByCondition. That function decodes the
 * row with VariantToMoneyDict and builds the query in DictListQuery. A hidden switch is then
 * written back through SaveMoneyDict, which also sets the STATE of that kind's accounts. Failures
 * become TProcResult objects with iResultId 1, a false return, or an error-log line. No state is
 * kept between calls.
 */
#include "ledger/dictionary.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "common/format.h"
#include "ledger/accounts.h"
#include "storage/zr_database.h"

namespace {

// ExecBySql reports a statement that did not run by its result only; the operations here
// turn that into an exception so that their one failure path covers it.
void RunStatement(const std::string& sql)
{
    if (!ExecBySql(sql))
        throw std::runtime_error("Statement did not run: " + sql);
}

// Records a failure whose message stands in strResult itself.
void SetMessageFailure(TProcResult& result, const std::string& message)
{
    // Only iResultId and strResult change; strSysError keeps whatever text the caller put there.
    result.iResultId = 1;
    result.strResult = message;
}

// ---- Function switches

struct FunctionKind {
    // code is the VAL1 of a SYS/FUNCTION dictionary row; accountKind is the ACCOUNT_SPEC_ID of the
    // accounts that the switch governs.
    const char* code;
    std::int32_t accountKind;
};

// Lookups run in both directions, so each code and each kind appears only once.
// GetTopAccountChildCounts lists the same five kinds (1, 2, 3, 4, 601) in its own SQL, so the two
// lists must change together.
constexpr FunctionKind kFunctionKinds[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 601}};

// The row is identified by TABLE_NAME, COL_NAME, VAL1 and VAL3, so those four columns and COL_DESC
// are never changed here. IS_HIDE is written as a quoted number.
std::string MoneyDictUpdate(const TMoneyDict& row)
{
    return FormatSql(
        "UPDATE MONEY_DICT                             SET                                           "
        "VAL1_DESC = '%s',                         VAL2 = '%s',                              "
        "VAL2_DESC = '%s',                         VAL3_DESC = '%s',                         VAL4 = "
        "'%s',                              VAL4_DESC = '%s',                         COMMON_TYPE = "
        "'%s',                       IS_HIDE = '%d',                           ISSYSTEM = "
        "'%s',                          STATE = '%s',                             STATE_DATE = "
        "'%s',                        UPDATE_CHECK = '%s'                   "
        "WHERE                                         TABLE_NAME = '%s' AND                     "
        "COL_NAME = '%s' AND                       VAL1 = '%s' AND                           VAL3 = "
        "'%s'                             ",
        {row.VAL1_DESC, row.VAL2, row.VAL2_DESC, row.VAL3_DESC, row.VAL4, row.VAL4_DESC, row.COMMON_TYPE,
         row.IS_HIDE, row.ISSYSTEM, row.STATE, row.STATE_DATE, row.UPDATE_CHECK, row.TABLE_NAME, row.COL_NAME,
         row.VAL1, row.VAL3});
}

// VAL1 is not in the condition, so every row of the group that shares TABLE_NAME, COL_NAME and
// VAL3 gets VAL4 = '0'. SaveMoneyDict runs this before the update, so the saved row ends as the
// only one with '1'.
std::string MoneyDictChosenReset(const TMoneyDict& row)
{
    return FormatSql(
        "UPDATE MONEY_DICT                             SET                                           "
        "VAL4 = '0'                            WHERE                                         "
        "TABLE_NAME = '%s' AND                     COL_NAME = '%s' AND                       VAL3 = "
        "'%s'                             ",
        {row.TABLE_NAME, row.COL_NAME, row.VAL3});
}

// A switch with IS_HIDE 0 and VAL1 "5" gives STATE = '10A' WHERE ACCOUNT_SPEC_ID = 601. Any
// non-zero IS_HIDE gives '10H' instead.
std::string FunctionAccountStates(const TMoneyDict& row)
{
    return FormatSql(" UPDATE                                        ACCOUNTINFO                               "
                     "SET STATE = '%s'                          WHERE ACCOUNT_SPEC_ID = %d                 ",
                     {HideFlagToState(row.IS_HIDE), FunctionCodeToAccountSpec(row.VAL1)});
}

// Writes all 17 columns, COL_DESC included. SaveMoneyDict uses it when the lookup found no row.
std::string MoneyDictInsert(const TMoneyDict& row)
{
    return FormatSql(
        "INSERT INTO MONEY_DICT                         "
        "(                                              TABLE_NAME ,                                 "
        "COL_NAME ,                                   COL_DESC ,                                   "
        "VAL1 ,                                       VAL1_DESC ,                                  "
        "VAL2 ,                                       VAL2_DESC ,                                  "
        "VAL3 ,                                       VAL3_DESC ,                                  "
        "VAL4 ,                                       VAL4_DESC ,                                  "
        "COMMON_TYPE ,                                IS_HIDE ,                                    "
        "ISSYSTEM ,                                   STATE ,                                      "
        "STATE_DATE ,                                 UPDATE_CHECK                               "
        ")                                          VALUES                                         "
        "(                                              '%s' ,                                     "
        "'%s' ,                                     '%s' ,                                     '%s' "
        ",                                     '%s' ,                                     '%s' "
        ",                                     '%s' ,                                     '%s' "
        ",                                     '%s' ,                                     '%s' "
        ",                                     '%s' ,                                     '%s' "
        ",                                     '%d' ,                                     '%s' "
        ",                                     '%s' ,                                     '%s' "
        ",                                     '%s'                                     ) "
        ";                                        ",
        {row.TABLE_NAME, row.COL_NAME, row.COL_DESC, row.VAL1, row.VAL1_DESC, row.VAL2, row.VAL2_DESC, row.VAL3,
         row.VAL3_DESC, row.VAL4, row.VAL4_DESC, row.COMMON_TYPE, row.IS_HIDE, row.ISSYSTEM, row.STATE,
         row.STATE_DATE, row.UPDATE_CHECK});
}

// ---- Dictionary query

// The text fields of the filter row, in the order their conditions are appended.
struct DictFilter {
    // A pattern with one %s slot. field points to the TMoneyDict member that fills it.
    const char* condition;
    std::string TMoneyDict::*field;
};

// Each non-empty field adds one equality, in this order. Empty fields add no condition, so an
// empty text can never be matched this way.
const DictFilter kDictFilters[] = {
    {" AND TABLE_NAME = '%s'", &TMoneyDict::TABLE_NAME}, {" AND COL_NAME = '%s'", &TMoneyDict::COL_NAME},
    {" AND COL_DESC = '%s'", &TMoneyDict::COL_DESC},     {" AND VAL1 = '%s'", &TMoneyDict::VAL1},
    {" AND VAL2 = '%s'", &TMoneyDict::VAL2},             {" AND VAL3 = '%s'", &TMoneyDict::VAL3},
    {" AND VAL4 = '%s'", &TMoneyDict::VAL4},             {" AND VAL1_DESC = '%s'", &TMoneyDict::VAL1_DESC},
    {" AND VAL2_DESC = '%s'", &TMoneyDict::VAL2_DESC},   {" AND VAL3_DESC = '%s'", &TMoneyDict::VAL3_DESC},
    {" AND VAL4_DESC = '%s'", &TMoneyDict::VAL4_DESC},
};

// True only for rows of table SYS whose COL_NAME is the given list name.
bool IsList(const TMoneyDict& f, const char* colName)
{
    return f.TABLE_NAME == "SYS" && f.COL_NAME == colName;
}

// For a MONEY_TYPE list the value excludes a VAL1_DESC, and for other lists it excludes a VAL1.
// For ROLE, "1" drops rows whose VAL2 is "2" and "2" drops rows whose VAL2 is "1"; any other value
// adds nothing.
std::string ExclusionCondition(const TMoneyDict& f, const std::string& exclusion)
{
    if (IsList(f, "MONEY_TYPE")) return FormatSql(" AND VAL1_DESC <> '%s'", {exclusion});
    if (IsList(f, "ROLE")) {
        if (exclusion == "1") return FormatSql(" AND VAL2 <> '%s'", {"2"});
        if (exclusion == "2") return FormatSql(" AND VAL2 <> '%s'", {"1"});
        return std::string();
    }
    return FormatSql(" AND VAL1 <> '%s'", {exclusion});
}

std::string DictListQuery(const TMoneyDict& f, const TConditionArray& conditions)
{
    // Bank rows are joined to their USEFUL_INFO entry only so they can be ordered by its
    // UPDATE_DT.
    bool banks = IsList(f, "BANK");
    std::string sql =
        "SELECT A.TABLE_NAME, A.COL_NAME, A.COL_DESC, A.VAL1, A.VAL1_DESC, A.VAL2, A.VAL2_DESC, "
        "A.VAL3, A.VAL3_DESC, A.VAL4, A.VAL4_DESC,  A.COMMON_TYPE, A.IS_HIDE, A.ISSYSTEM, A.STATE, "
        "A.STATE_DATE, A.UPDATE_CHECK  FROM MONEY_DICT A ";
    if (banks) sql += " LEFT JOIN USEFUL_INFO U ON U.OBJ_TYPE = 'BANK' AND A.VAL1 = U.OBJ_ID ";
    // WHERE 1=1 lets every later condition start with AND, whichever of them are present.
    sql += " WHERE 1=1 ";
    // conditions[1], when present and non-empty, is the exclusion value. It comes before the field
    // filters.
    if (conditions.size() >= 2) {
        std::string exclusion = conditions[1].AsString();
        if (!exclusion.empty()) sql += ExclusionCondition(f, exclusion);
    }
    for (const DictFilter& filter : kDictFilters)
        if (!(f.*filter.field).empty()) sql += FormatSql(filter.condition, {f.*filter.field});
    // A non-empty conditions[2] appends SYS rows whose VAL2_DESC names this list's COL_NAME. That
    // SELECT takes none of the field filters or the exclusion.
    if (conditions.size() >= 3 && !conditions[2].AsString().empty()) {
        // Codes of other lists come with a prefix, so that they cannot pass for this list's codes.
        std::string prefix = NewGuidStr().substr(0, 10);
        sql += FormatSql(" UNION  SELECT  TABLE_NAME, COL_NAME, COL_DESC, '%s' || VAL1  as VAL1, VAL1_DESC, VAL2, "
                         "VAL2_DESC, VAL3, VAL3_DESC, VAL4, VAL4_DESC, COMMON_TYPE, IS_HIDE, ISSYSTEM, STATE, "
                         "STATE_DATE, UPDATE_CHECK  FROM MONEY_DICT   WHERE TABLE_NAME = 'SYS' AND VAL2_DESC = '%s'",
                         {prefix, f.COL_NAME});
    }
    // Only bank lists get an ORDER BY, most recently updated first. Other lists come in the order
    // the ledger returns them.
    if (banks) sql += " ORDER BY U.UPDATE_DT DESC ";
    return sql;
}

// ---- Persons

bool ContactExists(const TContractInfo& person)
{
    // Counts contacts with the same name and type; any other fields are not compared.
    DataSet rows = GetDataBySql(FormatSql(
        "SELECT COUNT(CONTRACT_ID) AS IDNUM FROM CONTRACTINFO WHERE CONTRACT_NAME = '%s' AND CONTRACT_TYPE = '%s'",
        {person.CONTRACT_NAME, person.CONTRACT_TYPE}));
    rows.First();
    // The Eof check covers a query that returned no row, which counts as no contact.
    return !rows.Eof() && rows.AsInteger("IDNUM") > 0;
}

// The birthday travels as an argument, never inside the pattern, so that no character of
// it can be taken for a directive.
std::string ContactInsert(const TContractInfo& person)
{
    // Without a birthday the pattern holds the literal null instead of a '%s' slot, and the
    // birthday is left out of args. Slots and arguments stay in step at 16, or 17 with a birthday.
    bool noBirthday = person.CONTRACT_BIRTHDAY.empty();
    std::string pattern =
        std::string("INSERT INTO CONTRACTINFO (  DEPART_ID, CONTRACT_NAME, CONTRACT_TYPE, CONTRACT_SUBTYPE, "
                    "CONTRACT_SEX, CONTRACT_BIRTHDAY, INCOME_TYPE, CONTRACT_INCOME, CONTRACT_ADDR,  "
                    "CONTRACT_PHONE, CONTRACT_MOBILE, CONTRACT_QQ, CONTRACT_WEB, CONTRACT_EMAIL, CONTRACT_MSN, "
                    "UPDATE_CHECK, IS_HIDE  ) VALUES (%d, '%s', '%s', '%s', '%s', ") +
        (noBirthday ? " null " : "'%s'") + ", '%s', %f, '%s', " + "'%s', '%s', %d, '%s', '%s', '%s', '%s', %d)";
    FormatArgs args{person.DEPART_ID, person.CONTRACT_NAME, person.CONTRACT_TYPE, person.CONTRACT_SUBTYPE,
                    person.CONTRACT_SEX};
    if (!noBirthday) args.emplace_back(person.CONTRACT_BIRTHDAY);
    // The remaining eleven arguments follow in the order of their slots after the birthday: income
    // type (%s), income (%f), then addresses and phones, CONTRACT_QQ as %d, and IS_HIDE as %d.
    for (FormatArg arg : {FormatArg(person.INCOME_TYPE), FormatArg(person.CONTRACT_INCOME),
                          FormatArg(person.CONTRACT_ADDR), FormatArg(person.CONTRACT_PHONE),
                          FormatArg(person.CONTRACT_MOBILE), FormatArg(person.CONTRACT_QQ),
                          FormatArg(person.CONTRACT_WEB), FormatArg(person.CONTRACT_EMAIL),
                          FormatArg(person.CONTRACT_MSN), FormatArg(person.UPDATE_CHECK), FormatArg(person.IS_HIDE)})
        args.push_back(arg);
    return FormatSql(pattern, args);
}

// ---- Byte form: a magic text, the class name, then every scalar and string-list property
// as name, kind and value. Integers and doubles are 8 little-endian bytes, texts a 4-byte
// length and their bytes, string lists a 4-byte count and their lines.

constexpr char kByteFormMagic[] = "QVENT1";

// Writes the low `bytes` bytes, least significant first, and drops any higher bits. Writing 0x0102
// with 4 bytes gives 02 01 00 00. bytes must be at most 8.
void WriteUInt(TMemoryStream& stream, std::uint64_t value, int bytes)
{
    std::uint8_t buffer[8];
    for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<std::uint8_t>(value >> (8 * i));
    stream.Write(buffer, bytes);
}

// The inverse of WriteUInt. A stream with too few bytes left throws from TMemoryStream::Read.
std::uint64_t ReadUInt(TMemoryStream& stream, int bytes)
{
    std::uint8_t buffer[8];
    stream.Read(buffer, bytes);
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{buffer[i]} << (8 * i);
    return value;
}

void WriteText(TMemoryStream& stream, const std::string& text)
{
    WriteUInt(stream, text.size(), 4);
    stream.Write(text.data(), text.size());
}

std::string ReadText(TMemoryStream& stream)
{
    // The string is sized from the 4-byte length first. Read then throws if fewer bytes remain
    // than that length claims.
    std::string text(ReadUInt(stream, 4), '\0');
    stream.Read(text.data(), text.size());
    return text;
}

// Object arrays and owned objects are left out of the byte form, both in the count and in the
// entries.
bool IsStreamed(TPropKind kind)
{
    return kind != TPropKind::ObjectArray && kind != TPropKind::OwnedObject;
}

void WriteProperties(const TZrBaseClass& entity, TMemoryStream& stream)
{
    // sizeof - 1 leaves out the terminating NUL, so six magic bytes are written and read.
    stream.Write(kByteFormMagic, sizeof kByteFormMagic - 1);
    WriteText(stream, entity.ClassName());
    const TPropTable& properties = entity.Properties();
    // The count is found in a first pass, so the reader knows how many entries follow before it
    // reads any.
    std::uint64_t count = 0;
    for (const TPropInfo& prop : properties) count += IsStreamed(prop.kind) ? 1 : 0;
    WriteUInt(stream, count, 4);
    for (const TPropInfo& prop : properties) {
        if (!IsStreamed(prop.kind)) continue;
        WriteText(stream, prop.name);
        WriteUInt(stream, static_cast<std::uint64_t>(prop.kind), 1);
        switch (prop.kind) {
        case TPropKind::Int64:
        case TPropKind::Int32:
            // Int32 values are widened and stored in 8 bytes like Int64. A negative value such as
            // -1 becomes eight 0xFF bytes.
            WriteUInt(stream, static_cast<std::uint64_t>(prop.get(entity).AsInt64()), 8);
            break;
        case TPropKind::Double: {
            double value = prop.get(entity).AsDouble();
            std::uint64_t bits;
            // The double's bit pattern is copied unchanged into an integer, so the value comes
            // back exactly.
            std::memcpy(&bits, &value, sizeof bits);
            WriteUInt(stream, bits, 8);
            break;
        }
        case TPropKind::Text:
            WriteText(stream, prop.get(entity).AsString());
            break;
        case TPropKind::StringList: {
            // The accessor is not const, but only reads here.
            const TStringList& lines = *prop.list(const_cast<TZrBaseClass&>(entity));
            WriteUInt(stream, lines.Count(), 4);
            for (const std::string& line : lines) WriteText(stream, line);
            break;
        }
        default:
            break;
        }
    }
}

void ReadProperties(TMemoryStream& stream, TZrBaseClass& entity)
{
    // Any other leading bytes stop the read before a property is touched.
    char magic[sizeof kByteFormMagic - 1];
    stream.Read(magic, sizeof magic);
    if (std::memcmp(magic, kByteFormMagic, sizeof magic) != 0)
        throw std::runtime_error("Not the byte form of an entity");
    std::string className = ReadText(stream);
    // The class name must match exactly; no base or related class is accepted.
    if (className != entity.ClassName())
        throw std::runtime_error("The byte form of a " + className + " cannot fill a " + entity.ClassName());
    std::uint64_t count = ReadUInt(stream, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string name = ReadText(stream);
        auto kind = static_cast<TPropKind>(ReadUInt(stream, 1));
        // Properties are found by name, so their order in the stream does not matter. Entity
        // properties that are missing from the stream keep their current values.
        const TPropInfo* prop = entity.FindProperty(name);
        if (prop == nullptr || prop->kind != kind)
            throw std::runtime_error("Error reading " + className + "." + name + ": no such property");
        switch (kind) {
        case TPropKind::Int64:
            prop->set(entity, Variant(static_cast<std::int64_t>(ReadUInt(stream, 8))));
            break;
        case TPropKind::Int32:
            // Reverses the widening in WriteProperties: eight 0xFF bytes give -1 again.
            prop->set(entity, Variant(static_cast<std::int32_t>(static_cast<std::int64_t>(ReadUInt(stream, 8)))));
            break;
        case TPropKind::Double: {
            std::uint64_t bits = ReadUInt(stream, 8);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            prop->set(entity, Variant(value));
            break;
        }
        case TPropKind::Text:
            prop->set(entity, Variant(ReadText(stream)));
            break;
        case TPropKind::StringList: {
            // The list is cleared first, so the stored lines replace the entity's lines rather
            // than being added to them.
            TStringList& lines = *prop->list(entity);
            lines.Clear();
            for (std::uint64_t n = ReadUInt(stream, 4); n > 0; --n) lines.Add(ReadText(stream));
            break;
        }
        default:
            throw std::runtime_error("Error reading " + className + "." + name + ": property kind not streamed");
        }
    }
}

// Entities of these four classes are streamed from a copy made with AssignTo; the others are
// streamed directly.
bool CopiedBeforeStreaming(const TZrBaseClass& entity)
{
    const std::string name = entity.ClassName();
    return name == "TAccountInfo" || name == "TDeal" || name == "TPROD" || name == "TContractInfo";
}

}  // namespace

void TMemoryStream::Write(const void* data, std::size_t size)
{
    // The buffer grows only as far as the end of this write. Bytes already past the position are
    // overwritten, not shifted.
    if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
    if (size > 0) std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
}

void TMemoryStream::Read(void* data, std::size_t size)
{
    // Written as size against the bytes remaining, which avoids computing position_ + size. A
    // short read throws and leaves the position unchanged.
    if (size > bytes_.size() - position_) throw std::runtime_error("Stream read error");
    if (size > 0) std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
}

// Unlike MoneyDictInsert, IS_HIDE goes in unquoted. A failure is logged with the statement, which
// is empty if formatting itself threw, and gives false.
bool AddMoneyDict(const TMoneyDict& row)
{
    std::string sql;
    try {
        sql = FormatSql("INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, VAL2, VAL2_DESC, "
                        "VAL3, VAL3_DESC, VAL4, VAL4_DESC,  COMMON_TYPE, IS_HIDE, ISSYSTEM, STATE, STATE_DATE, "
                        "UPDATE_CHECK)  VALUES ('%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', "
                        "'%s', %d, '%s', '%s', '%s', '%s')",
                        {row.TABLE_NAME, row.COL_NAME, row.COL_DESC, row.VAL1, row.VAL1_DESC, row.VAL2, row.VAL2_DESC,
                         row.VAL3, row.VAL3_DESC, row.VAL4, row.VAL4_DESC, row.COMMON_TYPE, row.IS_HIDE,
                         row.ISSYSTEM, row.STATE, row.STATE_DATE, row.UPDATE_CHECK});
        RunStatement(sql);
        return true;
    } catch (const std::exception& error) {
        WriteErrorLog(sql + error.what());
        return false;
    }
}

TProcResultPtr SaveMoneyDict(const TMoneyDict& row)
{
    DataSet existing;
    // The lookup always searches SYS/FUNCTION rows by VAL1 and VAL3, whatever row.TABLE_NAME
    // holds. A failed lookup is returned as it is.
    TProcResultPtr lookup = GetFunctionDictRows(&row, existing);
    if (!lookup->Succeeded()) return lookup;

    auto result = std::make_unique<TProcResult>();
    std::string batch;
    try {
        // An existing row gives one batch of up to three statements joined by " ;" and run by a
        // single ExecBySql: account states, the optional VAL4 reset, then the update.
        if (!existing.IsEmpty()) {
            batch = MoneyDictUpdate(row);
            if (row.VAL4 == "1") batch = MoneyDictChosenReset(row) + " ;" + batch;
            batch = FunctionAccountStates(row) + " ;" + batch;
        } else {
            batch = MoneyDictInsert(row);
        }
        // The failure message carries the whole batch.
        if (!ExecBySql(batch)) {
            SetProcFailure(*result, "Statement did not run: " + batch);
            return result;
        }
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetMessageFailure(*result, error.what());
    }
    return result;
}

// A null row, or empty VAL1 and VAL3, returns every SYS/FUNCTION row, sorted by VAL1 and then
// VAL2.
TProcResultPtr GetFunctionDictRows(const TMoneyDict* row, DataSet& packet)
{
    auto result = std::make_unique<TProcResult>();
    try {
        std::string sql = FormatSql(
            "SELECT                                         *                                          "
            "FROM                                           MONEY_DICT                                 "
            "WHERE                                          TABLE_NAME = '%s' AND                      "
            "COL_NAME = '%s'                          ",
            {"SYS", "FUNCTION"});
        if (row != nullptr) {
            if (!row->VAL1.empty()) sql += FormatSql(" AND VAL1 = '%s' ", {row->VAL1});
            if (!row->VAL3.empty()) sql += FormatSql(" AND VAL3 = '%s' ", {row->VAL3});
        }
        sql += " Order by VAL1, VAL2";
        packet = GetDataBySql(sql);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetMessageFailure(*result, error.what());
    }
    return result;
}

TProcResultPtr GetMoneyDictListByCondition(DataSet& packet, const TConditionArray& conditions)
{
    auto result = std::make_unique<TProcResult>();
    // strSysError names this function before any step runs. The log line on failure appends it to
    // the statement, which is empty when decoding the filter failed.
    result->strSysError = std::string(kTextFunction) + kTextGetMoneyDictListByCondition;
    std::string sql;
    try {
        if (conditions.empty()) throw std::runtime_error("The condition array holds no dictionary row");
        TMoneyDict f;
        // conditions[0] must hold the byte form of a TMoneyDict written by EntityToVariant; any
        // other content throws from ReadProperties.
        VariantToMoneyDict(conditions[0], f);
        sql = DictListQuery(f, conditions);
        packet = GetDataBySql(sql);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
        WriteErrorLog(sql + result->strSysError);
    }
    return result;
}

// "5" gives 601; a code that is not in the table gives -1.
std::int32_t FunctionCodeToAccountSpec(const std::string& code)
{
    for (const FunctionKind& function : kFunctionKinds)
        if (code == function.code) return function.accountKind;
    return -1;
}

std::string HideFlagToState(std::int64_t isHide)
{
    // Any non-zero flag counts as hidden.
    return isHide != 0 ? "10H" : "10A";
}

TProcResultPtr AddContractInfoByTContract(TContractInfo& person)
{
    auto result = std::make_unique<TProcResult>();
    result->strSysError = std::string(kTextFunction) + kTextAddContractInfoByTContract;
    std::string sql;
    try {
        // A duplicate returns without SetProcSuccess or SetProcFailure; only strResult is set, to
        // kTextContactExists.
        if (ContactExists(person)) {
            result->strResult = kTextContactExists;
            return result;
        }
        sql = ContactInsert(person);
        RunStatement(sql);
        // The new ID is read back as the highest CONTRACT_ID, which is correct only while nobody
        // else inserts contacts in between.
        person.CONTRACT_ID = GetMaxId("CONTRACTINFO", "CONTRACT_ID");
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
        WriteErrorLog(sql + result->strSysError);
    }
    return result;
}

bool GetTopAccountChildCounts(DataSet& packet)
{
    // For each account of the five function kinds, counts its kRelaParent relations whose child
    // account is in state '10A'. The function does not catch, and it returns true whatever the
    // query gives.
    packet = GetDataBySql(FormatText(
        "select accountid, account_spec_id, (select count(*) from account_rela r  where "
        "r.accountid_b=a.accountid and r.ACCOUNT_REAL_SPEC_ID=%d and  exists(select 1 from "
        "accountinfo where r.accountid_a=accountid and state='%s')) as child_cnt  from accountinfo a "
        "where a.account_spec_id in(%d,%d,%d,%d,%d) ",
        {kRelaParent, "10A", 1, 2, 3, 4, 601}));
    return true;
}

TProcResultPtr GetCenterAccount(DataSet& packet, std::int64_t accountId)
{
    auto result = std::make_unique<TProcResult>();
    try {
        // Walks up to two kRelaParent links. The center is the account itself when its spec's
        // UP_ACCOUNT_SPEC_ID is 100, otherwise the parent when the parent's is 100, otherwise the
        // grandparent. The indexed slots reuse the same three arguments.
        packet = GetDataBySql(FormatText(
            "SELECT CASE WHEN ASP.UP_ACCOUNT_SPEC_ID=%0:d THEN A.ACCOUNT_SPEC_ID   WHEN "
            "UPASP.UP_ACCOUNT_SPEC_ID=%0:d THEN UPA.ACCOUNT_SPEC_ID  ELSE UPUPA.ACCOUNT_SPEC_ID END AS "
            "CENTER_ACCOUNT_SPEC_ID,  CASE WHEN ASP.UP_ACCOUNT_SPEC_ID=%0:d THEN A.ACCOUNTID   WHEN "
            "UPASP.UP_ACCOUNT_SPEC_ID=%0:d THEN UPA.ACCOUNTID  ELSE UPUPA.ACCOUNTID END AS "
            "CENTER_ACCOUNTID,  CASE WHEN ASP.UP_ACCOUNT_SPEC_ID=%0:d THEN A.ACCOUNT_NAME  WHEN "
            "UPASP.UP_ACCOUNT_SPEC_ID=%0:d THEN UPA.ACCOUNT_NAME   ELSE UPUPA.ACCOUNT_NAME END AS "
            "CENTER_ACCOUNT_NAME  FROM ACCOUNTINFO A                                           LEFT JOIN "
            "ACCOUNT_SPEC ASP ON ASP.ACCOUNT_SPEC_ID=A.ACCOUNT_SPEC_ID  LEFT JOIN ACCOUNT_RELA RA ON "
            "(RA.ACCOUNTID_A=A.ACCOUNTID AND RA.ACCOUNT_REAL_SPEC_ID=%1:d)    LEFT JOIN ACCOUNTINFO UPA "
            "ON UPA.ACCOUNTID=RA.ACCOUNTID_B  LEFT JOIN ACCOUNT_SPEC UPASP ON "
            "UPASP.ACCOUNT_SPEC_ID=UPA.ACCOUNT_SPEC_ID  LEFT JOIN ACCOUNT_RELA UPRA ON "
            "(UPRA.ACCOUNTID_A=RA.ACCOUNTID_B AND UPRA.ACCOUNT_REAL_SPEC_ID=%1:d)   LEFT JOIN "
            "ACCOUNTINFO UPUPA ON UPUPA.ACCOUNTID=UPRA.ACCOUNTID_B  LEFT JOIN ACCOUNT_SPEC UPUPUPASP ON "
            "UPUPUPASP.ACCOUNT_SPEC_ID=UPUPA.ACCOUNT_SPEC_ID WHERE A.ACCOUNTID=%2:d ",
            {100, kRelaParent, accountId}));
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetMessageFailure(*result, error.what());
    }
    return result;
}

bool EnableAccountFunction(std::int32_t kind, std::int32_t accountId, std::int32_t& number)
{
    // At least one of kind and accountId must be positive. Without a kind, it is taken from the
    // account's center.
    if (kind < 1 && accountId < 1) return false;
    if (kind < 1) {
        DataSet center;
        if (GetCenterAccount(center, accountId)->Succeeded() && !center.IsEmpty()) {
            center.First();
            kind = center.AsInteger("CENTER_ACCOUNT_SPEC_ID");
        }
    }
    std::string code;
    for (const FunctionKind& function : kFunctionKinds)
        if (function.accountKind == kind) code = function.code;
    if (code.empty()) return false;
    // number is set before the dictionary is checked, so it can hold the code even when false is
    // returned.
    number = std::stoi(code);

    TMoneyDict row;
    row.TABLE_NAME = "SYS";
    row.COL_NAME = "FUNCTION";
    row.VAL1 = code;
    Variant filter;
    EntityToVariant(row, filter);
    DataSet entries;
    if (!GetMoneyDictListByCondition(entries, {filter})->Succeeded()) return false;
    entries.First();
    row.LoadFromDataSet(entries);
    // Only a hidden switch is changed; a switch that is already visible gives false.
    if (row.IS_HIDE != 1) return false;
    row.IS_HIDE = 0;
    // Saving with IS_HIDE 0 also sets that kind's accounts to state '10A' through
    // FunctionAccountStates.
    return SaveMoneyDict(row)->Succeeded();
}

bool ApplyFunctionSettings()
{
    DataSet counts;
    GetTopAccountChildCounts(counts);
    bool switchedOn = false;
    if (counts.IsEmpty()) return false;
    for (const FunctionKind& function : kFunctionKinds) {
        // Locate moves the cursor to the kind's row, and child_cnt is read from that row.
        if (!counts.Locate("account_spec_id", Variant(function.accountKind))) continue;
        if (counts.AsInteger("child_cnt") <= 0) continue;
        std::int32_t number = 0;
        // A kind counts only if its switch was actually turned on now.
        if (EnableAccountFunction(function.accountKind, 0, number)) switchedOn = true;
    }
    return switchedOn;
}

void EntityToVariant(const TZrBaseClass& entity, Variant& v)
{
    TMemoryStream stream;
    if (CopiedBeforeStreaming(entity)) {
        std::unique_ptr<TZrBaseClass> copy = entity.NewOfSameClass();
        entity.AssignTo(*copy);
        WriteProperties(*copy, stream);
    } else {
        WriteProperties(entity, stream);
    }
    StreamToVariant(stream, v);
}

void VariantToMoneyDict(const Variant& v, TMoneyDict& row)
{
    TMemoryStream stream;
    VariantToStream(v, stream);
    // Write leaves the position at the end, so it is reset before reading.
    stream.SetPosition(0);
    ReadProperties(stream, row);
}

void StreamToVariant(const TMemoryStream& stream, Variant& v)
{
    // The Variant holds the stream's bytes from start to end, regardless of the current position.
    v = Variant(stream.Bytes());
}

void VariantToStream(const Variant& v, TMemoryStream& stream)
{
    const Blob& bytes = v.AsBlob();
    // Appends at the stream's current position, which is the start for a new stream.
    stream.Write(bytes.data(), bytes.size());
}
