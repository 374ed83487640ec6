/*
 * Runs the product's SQL against one account book or the configuration database through Vexdb,
 * which holds a single open database. A reference-counted TZrDatabase instance remembers the book
 * the caller chose, the book actually open, the transaction state and the first write failure.
 * Each statement passes through Connect, which reopens Vexdb only when another file or key is
 * asked for. GetDataSet turns the current result into a DataSet: it plans columns from declared
 * types, reads all rows, then widens integer columns that met values outside 32 bits. Free
 * functions choose the book and forward to the shared instance.
 */
#include "storage/zr_database.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/format.h"

namespace {

// The shared instance, and the number of Create calls not yet matched by Release.
TZrDatabase* g_shared = nullptr;
std::int32_t g_refCount = 0;

constexpr int kSwitchPauseMs = 10;
constexpr int kTransactionSwitchPauseMs = 1000;

// How the values of one result column are read from the wrapper.
enum class ReadAs { Int32, Double, Text, Blob, Date, DateTime };

// field is the column description handed to the DataSet; readAs chooses which Vexdb getter
// ReadValue calls.
struct ColumnPlan {
    FieldDef field;
    ReadAs readAs = ReadAs::Text;
    // An integer column (declared, or typed by its first row's value) that meets a
    // fraction or a value beyond 32 bits becomes a double column rather than cut it.
    bool widenToDouble = false;
};

std::string OpenErrorMessage(std::int32_t code)
{
    return std::string(kStoragePrefix) + "_Open Error! ErrorCode=" + std::to_string(code);
}

// Only ASCII letters change, so the bytes of multibyte UTF-8 characters pass through untouched.
void UpperAscii(char* text)
{
    for (char* c = text; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    }
}

// Why a ledger cannot take writes, by the primary SQLite result code; empty for the
// errors of a single statement (a constraint, a misspelt column), which leave the file
// able to take the next one.
std::string WriteFailureReason(std::int32_t code)
{
    // Masking reduces an extended SQLite code to its primary code; for example, 266 & 0xff = 10,
    // which gives the I/O reason.
    switch (code & 0xff) {
    case 8:
        return "账簿文件只读 (read-only)";
    case 10:
        return "读写错误 (I/O error)";
    case 11:
    case 26:
        return "账簿文件已损坏 (corrupt)";
    case 13:
        return "磁盘已满 (disk full)";
    case 14:
        return "无法打开账簿文件 (cannot open)";
    default:
        return std::string();
    }
}

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A declared type decides the plan when it is one of six known names, compared after uppercasing;
// for example, "varchar(30)" arrives as "varchar" with length 30 and becomes Text of size 30.
// Otherwise the type of the first row's value decides, which FieldDataType reports before any
// More.
ColumnPlan PlanColumn(const VexdbApi& api, std::int32_t column)
{
    char typeName[101] = {};
    std::int32_t length = 0;
    std::int32_t err = 0;
    api.FieldDeclType(column, typeName, &length, &err);
    ColumnPlan plan;
    plan.field.name = api.FieldName(column, &err);
    UpperAscii(typeName);
    auto set = [&plan](FieldType type, ReadAs readAs, int size = 0) {
        plan.field.type = type;
        plan.field.size = size;
        plan.readAs = readAs;
    };
    auto is = [&typeName](const char* name) { return std::strcmp(typeName, name) == 0; };
    if (is("VARCHAR") || is("CHAR"))
        set(FieldType::Text, ReadAs::Text, length);
    else if (is("DATE"))
        set(FieldType::Date, ReadAs::Date);
    else if (is("DATETIME"))
        set(FieldType::DateTime, ReadAs::DateTime);
    else if (is("INTEGER"))
        set(FieldType::Int32, ReadAs::Int32);
    else if (is("REAL"))
        set(FieldType::Double, ReadAs::Double);
    else if (is("TEXT"))
        set(FieldType::Text, ReadAs::Text, 5000);
    else {
        // Codes 1, 2 and 4 map to integer, float and blob. Text (3) and null (5), which is also
        // what a result without rows gives, become Text of size 100.
        switch (api.FieldDataType(column, &err)) {
        case 1: set(FieldType::Int32, ReadAs::Int32); break;
        case 2: set(FieldType::Double, ReadAs::Double); break;
        case 4: set(FieldType::Blob, ReadAs::Blob); break;
        default: set(FieldType::Text, ReadAs::Text, 100); break;
        }
    }
    return plan;
}

// The text before the first blank, read as a date; 1900-01-01 when it does not parse.
Variant ReadDate(const std::string& text)
{
    double value = 0;
    if (!TryParseDateTime(text.substr(0, text.find(' ')), value))
        value = EncodeDate(1900, 1, 1);
    return Variant::Date(value);
}

Variant ReadDateTime(const std::string& text)
{
    double value = 0;
    if (!TryParseDateTime(text, value))
        value = EncodeDateTime(1900, 1, 1, 0, 0, 0);
    return Variant::DateTime(value);
}

// plan is passed by reference because an Int32 read can mark the column for widening, and
// GetDataSet acts on that mark after all rows are read.
Variant ReadValue(const VexdbApi& api, std::int32_t column, ColumnPlan& plan)
{
    std::int32_t err = 0;
    // NULL is checked first so that it stays a null Variant in every column kind, instead of
    // becoming a getter's default.
    if (api.FieldIsNullById(column, &err))
        return Variant();
    switch (plan.readAs) {
    case ReadAs::Int32: {
        // Reading the value both ways detects loss. A stored 3000000000 or 2.5 cannot equal any
        // 32-bit reading, so the exact double is returned and the column is marked. A stored 42
        // reads the same both ways and stays Int32.
        const std::int32_t value = api.GetLongById(column, &err, 0);
        const double exact = api.GetDoubleById(column, &err, 0.0);
        if (exact != static_cast<double>(value)) {
            plan.widenToDouble = true;
            return Variant(exact);
        }
        return Variant(value);
    }
    case ReadAs::Double: return Variant(api.GetDoubleById(column, &err, 0.0));
    case ReadAs::Text: return Variant(std::string(api.GetById(column, &err, "")));
    case ReadAs::Blob: {
        std::int32_t length = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(api.GetBlobById(column, &length, &err));
        // A null pointer gives an empty Blob instead of a pointer range.
        return bytes != nullptr ? Variant(Blob(bytes, bytes + length)) : Variant(Blob{});
    }
    // The text is copied into the std::string parameter before the next Vexdb call can invalidate
    // the pointer.
    case ReadAs::Date: return ReadDate(api.GetById(column, &err, ""));
    case ReadAs::DateTime: return ReadDateTime(api.GetById(column, &err, ""));
    }
    return Variant();
}

// Runs after all rows are read, so Int32 values read before the first wide one become doubles too.
// Nulls stay null.
void WidenColumn(std::vector<std::vector<Variant>>& rows, std::size_t column)
{
    for (auto& row : rows) {
        if (!row[column].IsNull())
            row[column] = Variant(row[column].AsDouble());
    }
}

TZrDatabase& SharedDatabase()
{
    TZrDatabase* database = TZrDatabase::Shared();
    return database != nullptr ? *database : *TZrDatabase::Create();
}

// The configuration database is never used as a book for these statements. When it is the chosen
// book, or no book is chosen, the last account book stored in it is used instead.
void ChooseAccountBook(const TZrDatabase& database, std::string& path, std::string& password)
{
    if (database.AccountBook() == ConfigDbPath || database.AccountBook().empty()) {
        GetLastAccountBook(path, password);
        return;
    }
    path = database.AccountBook();
    password = database.AccountBookPwd();
}

}  // namespace

TZrDatabase* TZrDatabase::Create()
{
    if (g_shared == nullptr)
        g_shared = new TZrDatabase();
    ++g_refCount;
    return g_shared;
}

void TZrDatabase::Release()
{
    // An unmatched Release clamps the count back to 0. g_shared is already null then, so the
    // delete does nothing.
    if (--g_refCount <= 0) {
        g_refCount = 0;
        delete g_shared;
        g_shared = nullptr;
    }
}

std::int32_t TZrDatabase::GetRefCount()
{
    return g_refCount;
}

TZrDatabase* TZrDatabase::Shared()
{
    return g_shared;
}

std::int32_t TZrDatabase::OpenDatabase(const std::string& strDbName, const std::string& strKey, std::int32_t& err)
{
    return Vexdb().Open(strDbName.c_str(), strKey.c_str(), &err);
}

// Opens the requested database unless it is the open one. An open that Vexdb reports as
// failed is raised here rather than left to surface as puzzling statement failures. The
// comparison is with the database actually open, not with the book last asked for: a
// SetAccountBook while another book is open must not send statements to the old book.
void TZrDatabase::Connect(const std::string& strDbName, const std::string& strKey, int pauseMs, std::int32_t& err)
{
    // Reset so that a Connect finding the right book already open reports 0.
    err = 0;
    try {
        const VexdbApi& api = Vexdb();
        if (!api.IsOpen()) {
            OpenDatabase(strDbName, strKey, err);
        }
        else if (FOpenBook != strDbName || FOpenBookPwd != strKey) {
            api.Close();
            // The pause comes from the caller: 10 ms before statements, 1000 ms before a
            // transaction.
            Pause(pauseMs);
            OpenDatabase(strDbName, strKey, err);
        }
    }
    catch (const std::exception&) {
        // Also catches the StorageError from Vexdb() when the library is not loaded. err is still
        // 0 then, so the message says ErrorCode=0.
        throw StorageError(OpenErrorMessage(err));
    }
    if (err != 0)
        throw StorageError(OpenErrorMessage(err));
    // Updated only after a successful open; a failed open throws above and leaves all four fields
    // as they were.
    FAccountBook = strDbName;
    FAccountBookPwd = strKey;
    FOpenBook = strDbName;
    FOpenBookPwd = strKey;
}

DataSet TZrDatabase::GetDataSet(const std::string& strDbName, const std::string& strKey, const std::string& strSql)
{
    std::int32_t err = 0;
    Connect(strDbName, strKey, kSwitchPauseMs, err);
    const VexdbApi& api = Vexdb();
    std::int32_t cmdErr = 0;
    api.Cmd(strSql.c_str(), &cmdErr);
    // The write failure is recorded before the throw, so BookWriteFailure can report it even to a
    // caller that only catches the error.
    NoteWriteFailure(cmdErr);
    // A failed statement is an error even when an earlier query of the text left a result.
    if (cmdErr != 0)
        throw StorageError(std::string(kStoragePrefix) + " query failed (ErrorCode=" + std::to_string(cmdErr) +
                           "): " + strSql);
    const std::int32_t count = api.NumFields(&err);
    if (count <= 0)
        throw StorageError(std::string(kStoragePrefix) + " statement returned no columns: " + strSql);

    std::vector<ColumnPlan> plans;
    plans.reserve(static_cast<std::size_t>(count));
    // Columns are planned before the first More, while PlanColumn's value-type fallback still sees
    // the first row.
    for (std::int32_t i = 0; i < count; ++i)
        plans.push_back(PlanColumn(api, i));

    std::vector<std::vector<Variant>> rows;
    std::int32_t moreErr = 0;
    while (api.More(&moreErr)) {
        std::vector<Variant> row;
        row.reserve(plans.size());
        for (std::int32_t i = 0; i < count; ++i)
            row.push_back(ReadValue(api, i, plans[static_cast<std::size_t>(i)]));
        rows.push_back(std::move(row));
    }
    // A read that stops on an error would otherwise look like the end of the rows.
    if (moreErr != 0)
        throw StorageError(std::string(kStoragePrefix) + " reading rows failed (ErrorCode=" +
                           std::to_string(moreErr) + "): " + strSql);

    std::vector<FieldDef> fields;
    fields.reserve(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Any row that marked the column turns the whole column into Double, so the field type and
        // every value agree.
        if (plans[i].widenToDouble) {
            plans[i].field.type = FieldType::Double;
            WidenColumn(rows, i);
        }
        fields.push_back(std::move(plans[i].field));
    }
    DataSet result(std::move(fields));
    for (auto& row : rows)
        result.AppendRow(std::move(row));
    // Leaves the result positioned on its first row.
    result.First();
    return result;
}

bool TZrDatabase::ExecSql(const std::string& strDbName, const std::string& strKey, const std::string& strSql)
{
    std::int32_t err = 0;
    Connect(strDbName, strKey, kSwitchPauseMs, err);
    Vexdb().Cmd(strSql.c_str(), &err);
    // Inside a caller's transaction, one failed statement forbids the commit. Commit then rolls
    // back, so the transaction's writes stand or fall together.
    if (FIsInTrans && err != 0)
        FCanCommit = false;
    NoteWriteFailure(err);
    return err == 0;
}

std::int32_t TZrDatabase::SaveBlob(const std::string& strDbName, const std::string& strKey, const std::string& strSql,
                                   const void* pBlobData, std::int32_t nLen, std::int32_t& ret)
{
    std::int32_t openErr = 0;
    Connect(strDbName, strKey, kSwitchPauseMs, openErr);
    ret = 0;
    // ret receives the SQLite code, while the returned value is whatever Vexdb's SaveBlob returns,
    // passed through unchanged.
    std::int32_t result = Vexdb().SaveBlob(strSql.c_str(), pBlobData, nLen, &ret);
    if (FIsInTrans && ret != 0)
        FCanCommit = false;
    NoteWriteFailure(ret);
    return result;
}

bool TZrDatabase::BeginTransaction(const std::string& strDbName, const std::string& strKey)
{
    std::int32_t err = 0;
    Connect(strDbName, strKey, kTransactionSwitchPauseMs, err);
    const std::int32_t code = Vexdb().BeginTransaction();
    NoteWriteFailure(code);
    const bool ok = code == 0;
    // A failed begin leaves FIsInTrans false, so later failures do not touch FCanCommit, and
    // FCanCommit false makes Commit roll back.
    FIsInTrans = ok;
    FCanCommit = ok;
    return ok;
}

std::int32_t TZrDatabase::Commit(bool bForceRollBack)
{
    const VexdbApi& api = Vexdb();
    // Commit is tried only when nothing in the transaction failed and no rollback was forced.
    // Otherwise Rollback's result becomes kRollbackDone or kRollbackFailed, not an SQLite code.
    // FIsInTrans is cleared on either path, even when COMMIT fails.
    if (!bForceRollBack && FCanCommit) {
        std::int32_t outcome = api.Commit();
        FIsInTrans = false;
        NoteWriteFailure(outcome);
        return outcome;
    }
    FIsInTrans = false;
    return api.Rollback() == 0 ? kRollbackDone : kRollbackFailed;
}

DataSet GetDataBySql(const std::string& sql)
{
    TZrDatabase& database = SharedDatabase();
    std::string path;
    std::string password;
    ChooseAccountBook(database, path, password);
    return database.GetDataSet(path, password, sql);
}

bool ExecBySql(const std::string& sql)
{
    TZrDatabase& database = SharedDatabase();
    std::string path;
    std::string password;
    ChooseAccountBook(database, path, password);
    return database.ExecSql(path, password, sql);
}

// Unlike ChooseAccountBook, this does not replace the configuration database when it is the chosen
// book; only an empty choice falls back to the last book.
bool BeginBookTrans()
{
    TZrDatabase& database = SharedDatabase();
    std::string path = database.AccountBook();
    std::string password = database.AccountBookPwd();
    if (path.empty())
        GetLastAccountBook(path, password);
    return database.BeginTransaction(path, password);
}

std::int32_t CommitBookTrans(bool bForceRollBack)
{
    return SharedDatabase().Commit(bForceRollBack);
}

void SetAccountBook(const std::string& path, const std::string& password)
{
    TZrDatabase& database = SharedDatabase();
    database.SetAccountBook(path);
    database.SetAccountBookPwd(password);
    database.SetIsInTrans(false);
    // Switching books clears the transaction flag and the recorded failure, which named the
    // previous book.
    database.ClearWriteFailure();
}

void GetLastAccountBook(std::string& path, std::string& password)
{
    // Read from the configuration database. Both outputs are cleared first, so a missing row
    // yields two empty strings.
    DataSet rows = GetCfgDataBySql(
        "SELECT VAL1,VAL2 FROM MONEY_DICT WHERE TABLE_NAME='SYS' AND COL_NAME='LAST_ACCOUNT_BOOK' ");
    path.clear();
    password.clear();
    if (rows.IsEmpty())
        return;
    rows.First();
    path = rows.Value(0).AsString();
    password = rows.Value(1).AsString();
}

DataSet GetCfgDataBySql(const std::string& sql)
{
    return SharedDatabase().GetDataSet(ConfigDbPath, ConfigDbKey, sql);
}

void TZrDatabase::NoteWriteFailure(std::int32_t code)
{
    KeepWriteFailure(code, WriteFailureReason(code));
}

// A batch that failed to commit gets a reason even for codes that WriteFailureReason leaves empty,
// because its writes are gone whatever the cause.
void TZrDatabase::NoteLostWrites(std::int32_t code)
{
    const std::string reason = WriteFailureReason(code);
    KeepWriteFailure(code, reason.empty() ? "提交失败" : reason);
}

void TZrDatabase::KeepWriteFailure(std::int32_t code, const std::string& reason)
{
    // Only the first failure is kept until ClearWriteFailure. A code of 0, or a single-statement
    // error with no reason, is ignored.
    if (code == 0 || reason.empty() || !FWriteFailure.empty())
        return;
    FWriteFailure = "账簿 " + FAccountBook + " 写入失败：" + reason + "，错误码 " + std::to_string(code) +
                    "；已写入的记录未能全部保存。";
}

std::string BookWriteFailure()
{
    return SharedDatabase().WriteFailure();
}

TBookWriteBatching::TBookWriteBatching(std::int32_t intervalMs)
{
    // The result is ignored; without batching in the library, writes simply commit one by one.
    SetVexdbCommitInterval(intervalMs);
}

TBookWriteBatching::~TBookWriteBatching()
{
    End();
}

void TBookWriteBatching::End()
{
    // ended_ lets an explicit End followed by the destructor switch batching off only once.
    if (ended_)
        return;
    ended_ = true;
    const std::int32_t lost = EndVexdbBatching();
    // Without a shared instance the lost-batch code has nowhere to be recorded and is dropped.
    if (TZrDatabase* database = TZrDatabase::Shared())
        database->NoteLostWrites(lost);
}
