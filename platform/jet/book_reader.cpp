#include "platform/jet/book_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/utf16.h"
#include "platform/jet/jet_structure.h"
#include "platform/jet/table_stream.h"

namespace jet {
namespace {

// The status channel: which file the child is reading, and why it gave up.
constexpr char kPhaseFrame = 'S';
constexpr char kFailureFrame = 'F';
enum class Phase : std::uint8_t { None = 0, Workgroup = 1, Book = 2 };

// Room for one bound value; a memo must fit it after conversion to UTF-8.
constexpr std::size_t kBindSize = std::size_t{1} << 20;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

struct ChildFailure {
    ReadFailure kind;
    std::string detail;
};

[[noreturn]] void Fail(ReadFailure kind, std::string detail)
{
    throw ChildFailure{kind, std::move(detail)};
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Frames collected in memory and sent in large writes.
class ChildChannel {
public:
    explicit ChildChannel(int fd) : fd_(fd), writer_(buffer_) {}
    WireWriter& Writer() { return writer_; }
    void FlushIfLarge()
    {
        if (buffer_.size() >= kFlushSize)
            Flush();
    }
    void Flush()
    {
        if (!WriteAll(fd_, buffer_.data(), buffer_.size()))
            ::_exit(5);
        buffer_.clear();
    }

private:
    int fd_;
    std::string buffer_;
    WireWriter writer_;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;

// Opens a file the parent has already checked for shape.
MdbPtr OpenChecked(const std::string& path, std::uint32_t& page_count)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        Fail(ReadFailure::NotJet, "文件打不开");
    page_count = static_cast<std::uint32_t>(st.st_size / kPageSize);
    MdbPtr mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb)
        Fail(ReadFailure::NotJet, "Jet 库不认这个文件");
    if (mdb->f->jet_version != MDB_VER_JET4)
        Fail(ReadFailure::NotJet, "不是 Jet 4 格式");
    mdb_set_bind_size(mdb.get(), kBindSize);
    return mdb;
}

std::size_t FixedSize(int jet_type)
{
    switch (jet_type) {
    case kJetByte: return 1;
    case kJetInt16: return 2;
    case kJetInt32:
    case kJetFloat: return 4;
    case kJetMoney:
    case kJetDouble:
    case kJetDateTime: return 8;
    default: return 0;
    }
}

bool BoundAsText(int jet_type)
{
    return jet_type == kJetText || jet_type == kJetMemo || jet_type == kJetGuid ||
           jet_type == kJetNumeric;
}

template <typename T>
T RawAs(const MdbField& field)
{
    T value;
    std::memcpy(&value, field.value, sizeof value);
    return value;
}

constexpr std::uint32_t kNoPage = 0xFFFFFFFF;

// One table, row by row in the order of Jet's own scan (see ListPageRows): the bound
// text of every column plus the row's own null mask and raw bytes, which the library's
// bound strings do not carry faithfully. The library's own row scan is not used: it
// takes the row-offset flags the wrong way round, returning deleted rows and skipping
// moved ones.
class TableCursor {
public:
    TableCursor(MdbHandle* mdb, const std::string& name, std::uint32_t definition,
                std::uint32_t page_count)
        : mdb_(mdb), name_(name), definition_(definition), page_count_(page_count)
    {
        // A catalog entry naming a page beyond the file names no table.
        if (definition >= page_count)
            Fail(ReadFailure::Damaged, "表 " + name_ + " 的定义页超出文件");
        const std::string fault = CheckTableDefinition(mdb, definition, page_count, pages_);
        if (!fault.empty())
            Fail(ReadFailure::Damaged, "表 " + name_ + "：" + fault);
        entry_.mdb = mdb;
        std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name.c_str());
        entry_.object_type = MDB_TABLE;
        entry_.table_pg = definition;
        // Without its columns no row of the table can be read (and a table of no
        // columns has nothing to copy).
        table_ = mdb_read_table(&entry_);
        if (!table_ || !mdb_read_columns(table_) || table_->num_cols == 0)
            Fail(ReadFailure::Damaged, "表 " + name_ + " 的定义读不出来");
        declared_rows_ = table_->num_rows;
        // The library binds nothing for a table it believes empty; the stored count is
        // not kept exact by Jet.
        table_->num_rows = 1;
        const unsigned columns = table_->num_cols;
        buffers_.resize(columns);
        lengths_.assign(columns, 0);
        fields_.resize(columns);
        // Only texts are taken from the library's bound strings; every other value is
        // read from the row's raw bytes, which also spares the library formatting it.
        for (unsigned i = 0; i < columns; ++i) {
            if (!BoundAsText(Column(i).col_type))
                continue;
            buffers_[i].assign(kBindSize + 1, '\0');
            mdb_bind_column(table_, static_cast<int>(i + 1), buffers_[i].data(), &lengths_[i]);
        }
    }
    ~TableCursor()
    {
        if (table_)
            mdb_free_tabledef(table_);
    }
    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    const std::string& Name() const { return name_; }
    unsigned ColumnCount() const { return table_->num_cols; }
    const MdbColumn& Column(unsigned i) const
    {
        return *static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i));
    }
    // The row count the definition states; Jet does not keep it exact.
    std::uint32_t DeclaredRows() const { return declared_rows_; }

    bool Next()
    {
        while (next_place_ == places_.size()) {
            if (next_page_ == pages_.size())
                return false;
            const std::string fault =
                ListPageRows(mdb_, pages_[next_page_++], definition_, page_count_, places_);
            if (!fault.empty())
                Fail(ReadFailure::Damaged, "表 " + name_ + "：" + fault);
            next_place_ = 0;
            loaded_page_ = kNoPage;
        }
        const RowPlace& place = places_[next_place_++];
        if (loaded_page_ != place.page) {
            if (!LoadPage(mdb_, place.page))
                Fail(ReadFailure::Damaged, "表 " + name_ + " 的数据页读不出来");
            loaded_page_ = place.page;
        }
        // The library binds the row from its slot and skips slots with flags: the
        // slot is handed to it without them, in the page buffer only.
        unsigned char* slot = mdb_->pg_buf + kDataRowsStart + 2 * place.slot;
        slot[0] = static_cast<unsigned char>(place.start);
        slot[1] = static_cast<unsigned char>(place.start >> 8);
        // A row that does not crack into its columns would give values from beyond it.
        if (!mdb_read_row(table_, place.slot) ||
            mdb_crack_row(table_, static_cast<int>(place.start), place.size, fields_.data()) <= 0)
            Fail(ReadFailure::Damaged, "表 " + name_ + " 的一行解不开");
        return true;
    }

    MdbHandle* Handle() const { return mdb_; }
    bool IsNull(unsigned i) const { return fields_[i].is_null != 0; }
    const MdbField& Raw(unsigned i) const { return fields_[i]; }
    std::string_view Bound(unsigned i) const
    {
        const int length = lengths_[i] < 0 ? 0 : lengths_[i];
        return std::string_view(buffers_[i].data(),
                                std::min<std::size_t>(static_cast<std::size_t>(length), kBindSize));
    }

private:
    MdbHandle* mdb_;
    std::string name_;
    std::uint32_t definition_;
    std::uint32_t page_count_;
    MdbCatalogEntry entry_ {};
    MdbTableDef* table_ = nullptr;
    std::uint32_t declared_rows_ = 0;
    std::vector<std::uint32_t> pages_;
    std::size_t next_page_ = 0;
    std::vector<RowPlace> places_;
    std::size_t next_place_ = 0;
    std::uint32_t loaded_page_ = kNoPage;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
    std::vector<MdbField> fields_;
};

// A Jet 4 text as stored: UTF-16LE, or after the mark FF FE the compressed form, in which
// each byte is a character below U+0100 and a 0 byte switches to two-byte units and back.
// Decoded here rather than by the library, which takes the units for UCS-2 and turns
// each half of a character beyond the basic plane (most emoji) into "?". A half without
// its partner becomes U+FFFD.
std::string DecodeJetText(const unsigned char* bytes, std::size_t size)
{
    std::vector<std::uint16_t> units;
    units.reserve(size);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        for (std::size_t i = 2; i < size;) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(bytes[i++]);
            } else if (i + 1 < size) {
                units.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            units.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    std::string text;
    text.reserve(units.size() * 3);
    Utf16ToUtf8 sink(text);
    for (const std::uint16_t unit : units)
        sink.Put(unit);
    sink.Flush();
    return text;
}

// The text of column `i` of the cursor's row, decoded from its stored bytes.
std::string RawText(const TableCursor& cursor, unsigned i)
{
    const MdbField& raw = cursor.Raw(i);
    return DecodeJetText(static_cast<const unsigned char*>(raw.value), static_cast<std::size_t>(raw.siz));
}

// The memo header's flags: a value stored inside the row after its 12-byte header, or
// in one row of a long-value page; without either, a chain of long-value rows, each
// starting with the pointer to the next.
constexpr unsigned char kMemoInline = 0x80;
constexpr unsigned char kMemoSinglePage = 0x40;
constexpr std::size_t kMemoHeaderSize = 12;

// The stored bytes of a memo kept on long-value pages, or false when its pointers do not
// lead to them. The page under the cursor is left as it was.
bool ReadLongValue(MdbHandle* mdb, const unsigned char* header, std::size_t stored, std::string& bytes)
{
    std::uint32_t pointer = header[4] | (header[5] << 8) | (header[6] << 16) |
                            (static_cast<std::uint32_t>(header[7]) << 24);
    const bool chained = (header[3] & kMemoSinglePage) == 0;
    bytes.clear();
    for (std::size_t rows = 0; pointer != 0 && bytes.size() < stored; ++rows) {
        void* page = nullptr;
        int offset = 0;
        std::size_t length = 0;
        if (rows > stored || mdb_find_pg_row(mdb, static_cast<int>(pointer), &page, &offset, &length) != 0 ||
            offset < 0 || length > kPageSize || static_cast<std::size_t>(offset) > kPageSize - length)
            return false;
        const auto* row = static_cast<const unsigned char*>(page) + offset;
        if (!chained) {
            bytes.assign(reinterpret_cast<const char*>(row), length);
            break;
        }
        if (length < 4)
            return false;
        pointer = row[0] | (row[1] << 8) | (row[2] << 16) | (static_cast<std::uint32_t>(row[3]) << 24);
        bytes.append(reinterpret_cast<const char*>(row + 4), length - 4);
    }
    if (bytes.size() < stored)
        return false;
    bytes.resize(stored);
    return true;
}

void WriteValue(const TableCursor& cursor, unsigned i, WireWriter& out)
{
    const MdbColumn& column = cursor.Column(i);
    const int type = column.col_type;
    if (type == kJetBool) {
        // A Yes/No value lives in the null mask itself: set means Yes.
        out.Byte(1);
        out.Byte(cursor.IsNull(i) ? 0 : 1);
        return;
    }
    if (cursor.IsNull(i)) {
        out.Byte(0);
        return;
    }
    const MdbField& raw = cursor.Raw(i);
    const std::size_t fixed = FixedSize(type);
    // A fixed-size value shorter than its type would be read from beyond the row.
    if (fixed != 0 && (raw.siz != static_cast<int>(fixed) || raw.value == nullptr))
        Fail(ReadFailure::Damaged, "表 " + cursor.Name() + " 列 " + column.name + " 的值长度不对");
    if (type != kJetMemo)
        out.Byte(kWireValue);
    switch (type) {
    case kJetByte: out.I32(*static_cast<const unsigned char*>(raw.value)); return;
    case kJetInt16: out.I32(RawAs<std::int16_t>(raw)); return;
    case kJetInt32: out.I32(RawAs<std::int32_t>(raw)); return;
    case kJetFloat: out.F64(static_cast<double>(RawAs<float>(raw))); return;
    case kJetDouble:
    case kJetDateTime: out.F64(RawAs<double>(raw)); return;
    case kJetMoney: out.F64(static_cast<double>(RawAs<std::int64_t>(raw)) / 10000.0); return;
    case kJetNumeric: {
        const std::string text(cursor.Bound(i));
        out.F64(std::strtod(text.c_str(), nullptr));
        return;
    }
    case kJetMemo: {
        // The memo header's length counts stored bytes; UTF-8 needs at most twice as many.
        const auto* header = static_cast<const unsigned char*>(raw.value);
        const std::size_t stored =
            raw.siz >= 3 ? (header[0] | (header[1] << 8) | (header[2] << 16)) : 0;
        if (2 * stored + 16 >= kBindSize)
            Fail(ReadFailure::Unsupported, "表 " + cursor.Name() + " 列 " + column.name +
                                               " 有一个长度 " + std::to_string(stored) +
                                               " 字节的备注，超出本程序能读的长度");
        if (raw.siz >= static_cast<int>(kMemoHeaderSize) && (header[3] & kMemoInline) != 0 &&
            kMemoHeaderSize + stored <= static_cast<std::size_t>(raw.siz)) {
            const std::string text = DecodeJetText(header + kMemoHeaderSize, stored);
            out.Byte(kWireValue);
            out.Text(text.data(), text.size());
            return;
        }
        std::string stored_bytes;
        if (raw.siz >= static_cast<int>(kMemoHeaderSize) &&
            ReadLongValue(cursor.Handle(), header, stored, stored_bytes)) {
            const std::string text = DecodeJetText(
                reinterpret_cast<const unsigned char*>(stored_bytes.data()), stored_bytes.size());
            out.Byte(kWireValue);
            out.Text(text.data(), text.size());
            return;
        }
        // The pointers to the long value lead nowhere: the reader says so rather than
        // hand over an empty or foreign text as the memo.
        out.Byte(kWireDamaged);
        return;
    }
    case kJetText: {
        const std::string text = RawText(cursor, i);
        out.Text(text.data(), text.size());
        return;
    }
    case kJetGuid: {
        const std::string_view text = cursor.Bound(i);
        out.Text(text.data(), text.size());
        return;
    }
    default:
        out.Text(static_cast<const char*>(raw.value), raw.value ? static_cast<std::size_t>(raw.siz) : 0);
        return;
    }
}

// Long binary (OLE) columns are left out of the copy: nothing reads them, and their
// values would have to be fetched from long-value pages one by one.
bool Carried(const MdbColumn& column)
{
    return column.col_type != kJetOle;
}

void StreamTable(MdbHandle* mdb, const std::string& name, std::uint32_t definition,
                 std::uint32_t page_count, ChildChannel& channel)
{
    TableCursor cursor(mdb, name, definition, page_count);
    WireWriter& out = channel.Writer();
    std::vector<unsigned> carried;
    for (unsigned i = 0; i < cursor.ColumnCount(); ++i) {
        if (Carried(cursor.Column(i)))
            carried.push_back(i);
    }
    out.Byte('T');
    out.Text(cursor.Name());
    out.U32(static_cast<std::uint32_t>(carried.size()));
    for (unsigned i : carried) {
        const MdbColumn& column = cursor.Column(i);
        out.Text(column.name);
        out.Byte(static_cast<std::uint8_t>(column.col_type));
        out.U32(static_cast<std::uint32_t>(column.col_size));
    }
    std::uint32_t rows = 0;
    while (cursor.Next()) {
        out.Byte('R');
        for (unsigned i : carried)
            WriteValue(cursor, i, out);
        ++rows;
        channel.FlushIfLarge();
    }
    out.Byte('E');
    out.U32(rows);
    out.U32(cursor.DeclaredRows());
}

// A table the catalog names.
struct CatalogTable {
    std::string name;
    std::uint32_t definition = 0;
    bool user = false;
};

constexpr std::uint32_t kCatalogDefinition = 2;
constexpr int kObjectTable = 1;
constexpr std::uint32_t kSystemObjectFlags = 0x80000002;

int ColumnNamed(const TableCursor& cursor, std::string_view name)
{
    for (unsigned i = 0; i < cursor.ColumnCount(); ++i) {
        if (EqualsIgnoringCase(cursor.Column(i).name, name))
            return static_cast<int>(i);
    }
    return -1;
}

template <typename T>
T NumberOr(const TableCursor& cursor, int column, T fallback)
{
    const MdbField& raw = cursor.Raw(static_cast<unsigned>(column));
    if (cursor.IsNull(static_cast<unsigned>(column)) || raw.value == nullptr ||
        raw.siz != static_cast<int>(sizeof(T)))
        return fallback;
    return RawAs<T>(raw);
}

// The tables of the system catalog MSysObjects, read with the same scan as every
// table (the library's own catalog reader brings back deleted tables).
std::vector<CatalogTable> ReadCatalog(MdbHandle* mdb, std::uint32_t page_count)
{
    TableCursor cursor(mdb, "MSysObjects", kCatalogDefinition, page_count);
    const int id = ColumnNamed(cursor, "Id");
    const int name = ColumnNamed(cursor, "Name");
    const int type = ColumnNamed(cursor, "Type");
    const int flags = ColumnNamed(cursor, "Flags");
    // Without these the catalog names no table: every row of the book would be lost.
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        Fail(ReadFailure::Damaged, "系统目录缺少 Id、Name、Type 或 Flags 列");
    std::vector<CatalogTable> tables;
    while (cursor.Next()) {
        if (NumberOr<std::int16_t>(cursor, type, 0) != kObjectTable || cursor.IsNull(name))
            continue;
        CatalogTable table;
        table.name = RawText(cursor, static_cast<unsigned>(name));
        table.definition = static_cast<std::uint32_t>(NumberOr<std::int32_t>(cursor, id, 0)) & 0x00FFFFFF;
        table.user = (static_cast<std::uint32_t>(NumberOr<std::int32_t>(cursor, flags, 0)) & kSystemObjectFlags) == 0;
        tables.push_back(std::move(table));
    }
    return tables;
}

void StreamBook(const std::string& path, ChildChannel& channel)
{
    std::uint32_t page_count = 0;
    MdbPtr mdb = OpenChecked(path, page_count);
    for (const CatalogTable& table : ReadCatalog(mdb.get(), page_count)) {
        if (table.user)
            StreamTable(mdb.get(), table.name, table.definition, page_count, channel);
    }
    channel.Writer().Byte('Z');
}

void CheckWorkgroup(const std::string& path, const std::string& user)
{
    std::uint32_t page_count = 0;
    MdbPtr mdb = OpenChecked(path, page_count);
    const CatalogTable* accounts = nullptr;
    const std::vector<CatalogTable> tables = ReadCatalog(mdb.get(), page_count);
    for (const CatalogTable& table : tables) {
        if (EqualsIgnoringCase(table.name, "MSysAccounts"))
            accounts = &table;
    }
    if (!accounts)
        Fail(ReadFailure::NotWorkgroup, "没有用户账户表 MSysAccounts");
    TableCursor cursor(mdb.get(), accounts->name, accounts->definition, page_count);
    const int name_column = ColumnNamed(cursor, "Name");
    const int group_column = ColumnNamed(cursor, "FGroup");
    if (name_column < 0)
        Fail(ReadFailure::NotWorkgroup, "用户账户表没有 Name 列");
    // Groups (FGroup set) share the table with users but cannot log in. Jet compares
    // account names without regard to case.
    const auto name = static_cast<unsigned>(name_column);
    while (cursor.Next()) {
        const bool group = group_column >= 0 && !cursor.IsNull(static_cast<unsigned>(group_column));
        if (group || cursor.IsNull(name))
            continue;
        if (EqualsIgnoringCase(RawText(cursor, name), user))
            return;
    }
    Fail(ReadFailure::UnknownUser, "");
}

void LimitChild(const LegacyReadLimits& limits)
{
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlim_t cpu = static_cast<rlim_t>(limits.seconds) + 1;
    const rlimit cpu_limit {cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &cpu_limit);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than it uses.
    const rlimit memory {limits.address_space, limits.address_space};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    ::alarm(static_cast<unsigned>(limits.seconds) + 2);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
    }
}

[[noreturn]] void RunChild(const ReadRequest& request, const LegacyReadLimits& limits,
                           int data_fd, int status_fd)
{
    LimitChild(limits);
    ChildChannel data(data_fd);
    ChildChannel status(status_fd);
    auto phase = [&](Phase p) {
        status.Writer().Byte(kPhaseFrame);
        status.Writer().Byte(static_cast<std::uint8_t>(p));
        status.Flush();
    };
    try {
        if (!request.workgroup.empty()) {
            phase(Phase::Workgroup);
            CheckWorkgroup(request.workgroup, request.user);
        }
        phase(Phase::Book);
        StreamBook(request.book, data);
        data.Flush();
        ::_exit(0);
    } catch (const ChildFailure& failure) {
        status.Writer().Byte(kFailureFrame);
        status.Writer().Byte(static_cast<std::uint8_t>(failure.kind));
        status.Writer().Text(failure.detail);
        status.Flush();
        ::_exit(0);
    } catch (...) {
        ::_exit(4);
    }
}

// ---- parent side ----

struct ChildOutcome {
    std::string data;
    std::string status;
    bool timed_out = false;
    bool too_large = false;
    int wait_status = 0;
};

void CollectChild(pid_t pid, int data_fd, int status_fd, const LegacyReadLimits& limits,
                  ChildOutcome& outcome)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    pollfd fds[2] = {{data_fd, POLLIN, 0}, {status_fd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.data, &outcome.status};
    int open_fds = 2;
    std::vector<char> chunk(1 << 16);
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            outcome.timed_out = ready == 0;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open_fds;
                continue;
            }
            sinks[i]->append(chunk.data(), static_cast<std::size_t>(n));
        }
        if (outcome.data.size() + outcome.status.size() > limits.max_output) {
            outcome.too_large = true;
            break;
        }
    }
    if (open_fds > 0)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &outcome.wait_status, 0) < 0 && errno == EINTR) {
    }
}

std::string Quoted(const std::string& lead, const std::string& path, const std::string& detail)
{
    std::string text = lead + "：" + path;
    if (!detail.empty())
        text += "（" + detail + "）";
    return text;
}

[[noreturn]] void ThrowFailure(ReadFailure kind, const std::string& detail, Phase phase,
                               const ReadRequest& request)
{
    const bool workgroup = phase == Phase::Workgroup;
    const std::string& path = workgroup ? request.workgroup : request.book;
    switch (kind) {
    case ReadFailure::NotJet:
        throw LegacyDbError(Quoted(workgroup ? "安全认证文件不是 Access (Jet 4) 工作组文件"
                                             : "文件不是 Access (Jet 4) 数据库",
                                   path, detail));
    case ReadFailure::Damaged:
        throw LegacyDbError(Quoted(workgroup ? "安全认证文件已损坏或不完整"
                                             : "数据库文件已损坏或不完整",
                                   path, detail));
    case ReadFailure::NotWorkgroup:
        throw LegacyDbError(Quoted("安全认证文件不是工作组文件", path, detail));
    case ReadFailure::UnknownUser:
        throw LegacyDbError(Quoted("安全认证文件不认识用户 " + request.user +
                                       "，它不是本程序的工作组文件",
                                   path, detail));
    case ReadFailure::Unsupported:
        throw LegacyDbError(Quoted("数据库中有本程序无法读取的内容", path, detail));
    }
    throw LegacyDbError(Quoted("读取失败", path, detail));
}

void CheckShape(const std::string& path, Phase phase, const ReadRequest& request)
{
    FileKind kind = FileKind::NotJet;
    const std::string fault = CheckFileShape(path, kind);
    const bool jet4 = kind == FileKind::Jet4 || kind == FileKind::Workgroup;
    if (!fault.empty())
        ThrowFailure(jet4 ? ReadFailure::Damaged : ReadFailure::NotJet, fault, phase, request);
    if (phase == Phase::Book && kind == FileKind::Workgroup)
        ThrowFailure(ReadFailure::NotJet,
                     "这是工作组（安全认证）文件，不是账簿；请选择账簿文件 (.qv6)", phase, request);
}

void InterpretOutcome(const ChildOutcome& outcome, const ReadRequest& request,
                      const LegacyReadLimits& limits)
{
    Phase phase = Phase::None;
    WireReader status(outcome.status.data(), outcome.status.size());
    try {
        while (!status.AtEnd()) {
            const char frame = static_cast<char>(status.Byte());
            if (frame == kPhaseFrame) {
                phase = static_cast<Phase>(status.Byte());
            } else if (frame == kFailureFrame) {
                const auto kind = static_cast<ReadFailure>(status.Byte());
                ThrowFailure(kind, status.Text(), phase, request);
            } else {
                break;
            }
        }
    } catch (const LegacyDbError&) {
        throw;
    } catch (const std::exception&) {
        // A status stream cut short: the wait status below says why.
    }
    // The child reads the workgroup file first, before it reports anything.
    const bool workgroup = phase != Phase::Book && !request.workgroup.empty();
    const std::string& path = workgroup ? request.workgroup : request.book;
    const std::string what = workgroup ? "安全认证文件" : "数据库文件";
    if (outcome.timed_out)
        throw LegacyDbError(Quoted("读取" + what + "超过 " + std::to_string(limits.seconds) +
                                       " 秒仍未完成，文件可能已损坏",
                                   path, ""));
    if (outcome.too_large)
        throw LegacyDbError(Quoted("读取" + what + "得到的数据超过上限，文件可能已损坏", path, ""));
    if (WIFSIGNALED(outcome.wait_status))
        throw LegacyDbError(Quoted("读取" + what + "时读取程序意外终止（信号 " +
                                       std::to_string(WTERMSIG(outcome.wait_status)) +
                                       "），文件可能已损坏",
                                   path, ""));
    if (!WIFEXITED(outcome.wait_status) || WEXITSTATUS(outcome.wait_status) != 0 ||
        phase != Phase::Book)
        throw LegacyDbError(Quoted("读取" + what + "时读取程序异常退出（代码 " +
                                       std::to_string(WEXITSTATUS(outcome.wait_status)) +
                                       "），文件可能已损坏",
                                   path, ""));
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::string ReadBookTables(const ReadRequest& request, const LegacyReadLimits& limits)
{
    if (!request.workgroup.empty())
        CheckShape(request.workgroup, Phase::Workgroup, request);
    CheckShape(request.book, Phase::Book, request);

    int data_pipe[2];
    int status_pipe[2];
    if (::pipe2(data_pipe, O_CLOEXEC) != 0)
        throw LegacyDbError(std::string("无法启动读取程序：") + std::strerror(errno));
    Fd data_read {data_pipe[0]}, data_write {data_pipe[1]};
    if (::pipe2(status_pipe, O_CLOEXEC) != 0)
        throw LegacyDbError(std::string("无法启动读取程序：") + std::strerror(errno));
    Fd status_read {status_pipe[0]}, status_write {status_pipe[1]};

    const pid_t pid = ::fork();
    if (pid < 0)
        throw LegacyDbError(std::string("无法启动读取程序：") + std::strerror(errno));
    if (pid == 0) {
        ::close(data_pipe[0]);
        ::close(status_pipe[0]);
        RunChild(request, limits, data_pipe[1], status_pipe[1]);
    }
    ::close(data_write.fd);
    data_write.fd = -1;
    ::close(status_write.fd);
    status_write.fd = -1;

    ChildOutcome outcome;
    CollectChild(pid, data_read.fd, status_read.fd, limits, outcome);
    InterpretOutcome(outcome, request, limits);
    return std::move(outcome.data);
}

}  // namespace jet
