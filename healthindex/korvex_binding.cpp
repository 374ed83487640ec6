/*
 * Loads the Korvex library on demand and runs SQL through it. LoadKorvexProc opens the library
 * once and resolves each entry point once, caching the handle and the pointers in the module-wide
 * korvex record. KorvexSelectSql hands Korvex a receiver whose callbacks build a DataSet inside a
 * PacketBuilder, while KorvexExecSql runs a statement without results. ReleaseKorvex closes the
 * library and clears the record, so the next call loads it again.
 */
#include "healthindex/korvex_binding.h"

#include <stdexcept>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

#include "healthindex/daily_log.h"
#include "platform/korvex/korvex.h"

namespace {

struct KorvexBinding {
    void* handle = nullptr;
    void* selectSql = nullptr;
    void* execSql = nullptr;
};

// Shared by every call in the process, and both entry points use its one handle.
KorvexBinding korvex;

bool FileExists(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// Builds the result packet from what Korvex delivers. A failure while building is kept
// and raised after the call, since nothing may be thrown through Korvex.
struct PacketBuilder {
    DataSet packet;
    std::string failure;
};

FieldType FieldTypeOfKind(int kind)
{
    switch (kind) {
    // Every kind other than integer, float and blob, including text, gives a text field.
    case KORVEX_INTEGER: return FieldType::Int64;
    case KORVEX_FLOAT: return FieldType::Double;
    case KORVEX_BLOB: return FieldType::Blob;
    default: return FieldType::Text;
    }
}

Variant VariantOfValue(const KorvexValue& value)
{
    switch (value.kind) {
    case KORVEX_INTEGER: return Variant(static_cast<std::int64_t>(value.integer));
    case KORVEX_FLOAT: return Variant(value.real);
    case KORVEX_TEXT: return Variant(std::string(value.bytes, static_cast<size_t>(value.length)));
    case KORVEX_BLOB:
        return Variant(Blob(reinterpret_cast<const std::uint8_t*>(value.bytes),
                            reinterpret_cast<const std::uint8_t*>(value.bytes) + value.length));
    // A value of any other kind becomes NULL.
    default: return Variant();
    }
}

void ReceiveColumns(void* context, int count, const KorvexColumn* columns)
{
    auto* builder = static_cast<PacketBuilder*>(context);
    try {
        // No exception leaves this callback. Its message is kept instead, and ReceiveRow then
        // skips every row.
        for (int i = 0; i < count; ++i)
            builder->packet.AddField(columns[i].name, FieldTypeOfKind(columns[i].kind));
    } catch (const std::exception& e) {
        builder->failure = e.what();
    }
}

void ReceiveRow(void* context, int count, const KorvexValue* values)
{
    auto* builder = static_cast<PacketBuilder*>(context);
    // Once a failure is kept, the packet stops filling, so only the first failure is reported.
    if (!builder->failure.empty())
        return;
    try {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            row.push_back(VariantOfValue(values[i]));
        builder->packet.AppendRow(std::move(row));
    } catch (const std::exception& e) {
        builder->failure = e.what();
    }
}

}  // namespace

void LoadKorvexProc(const std::string& libraryPath, void*& handle, const std::string& functionName,
                    void*& proc)
{
    std::string path = libraryPath;
    // Without a handle, the path is tried as given and then relative to the program folder. With a
    // handle, no file check is made.
    if (!handle) {
        if (!FileExists(path)) {
            path = ProgramFolder() + path;
            if (!FileExists(path))
                throw std::runtime_error(path + " not found in path");
        }
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        throw std::runtime_error(path + " not found in path");
    // A pointer already resolved is reused, so each symbol is looked up once per load.
    if (!proc)
        proc = ::dlsym(handle, functionName.c_str());
    if (!proc)
        throw std::runtime_error(path + " missing function " + functionName);
}

DataSet KorvexSelectSql(const std::string& sql)
{
    LoadKorvexProc(kKorvexLibraryPath, korvex.handle, "proSelectSql", korvex.selectSql);
    auto selectSql = reinterpret_cast<KorvexSelectSqlProc>(korvex.selectSql);

    PacketBuilder builder;
    KorvexPacketReceiver receiver{&builder, &ReceiveColumns, &ReceiveRow};
    char error[1024] = "";
    // A non-zero result is Korvex's own failure, reported with the message it wrote to error. It
    // takes precedence over any failure the builder kept.
    if (selectSql(&receiver, sql.c_str(), error, sizeof error) != 0)
        throw std::runtime_error(error);
    if (!builder.failure.empty())
        throw std::runtime_error(builder.failure);
    builder.packet.First();
    return std::move(builder.packet);
}

void KorvexExecSql(const std::string& sql)
{
    LoadKorvexProc(kKorvexLibraryPath, korvex.handle, "proExecSql", korvex.execSql);
    auto execSql = reinterpret_cast<KorvexExecSqlProc>(korvex.execSql);

    char error[1024] = "";
    if (execSql(sql.c_str(), error, sizeof error) != 0)
        throw std::runtime_error(error);
}

void ReleaseKorvex()
{
    if (korvex.handle)
        ::dlclose(korvex.handle);
    // The function pointers belong to the closed handle, so they are cleared with it and resolved
    // again after the next load.
    korvex = KorvexBinding{};
}
