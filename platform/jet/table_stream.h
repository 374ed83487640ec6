// The wire form in which the reading child hands the book's tables to the parent.
//
// The child writes frames into a pipe; the parent collects the whole stream first and
// decodes it only after the child has exited cleanly, so a child that dies half way
// leaves nothing behind. Both ends run the same build, so numbers travel in the
// machine's own byte order.
//
//   'T' name columns{ name jet_type size }   a table starts
//   'R' { flag value }*                      one row: flag 0 = NULL, 1 = a value follows,
//                                            2 = a memo whose long value could not be read
//   'E' row_count stored_count               the table ends: rows sent, rows its
//                                            definition states (not kept exact by Jet)
//   'F' kind message                         the reading failed (kind: ReadFailure)
//   'Z'                                      everything was read
//
// Texts are a 32-bit length and the bytes. Values by wire kind: Bool 1 byte, Int32 4
// bytes, Double and DateTime 8 bytes, Text and Blob a text.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace jet {

enum class WireKind : std::uint8_t { Bool = 1, Int32, Double, DateTime, Text, Blob };

// The flag before each value of a row.
enum WireFlag : std::uint8_t { kWireNull = 0, kWireValue = 1, kWireDamaged = 2 };

// Why the child gave up; the parent turns it into a message naming the file.
enum class ReadFailure : std::uint8_t {
    NotJet = 1,         // not a Jet 4 database at all
    Damaged,            // a Jet file whose structure does not hold together
    NotWorkgroup,       // the workgroup file has no account table
    UnknownUser,        // the workgroup file does not know the user
    Unsupported,        // a column type or value this reader does not carry
};

// Jet column type codes as stored in a table definition.
enum JetType : std::uint8_t {
    kJetBool = 1, kJetByte = 2, kJetInt16 = 3, kJetInt32 = 4, kJetMoney = 5, kJetFloat = 6,
    kJetDouble = 7, kJetDateTime = 8, kJetBinary = 9, kJetText = 10, kJetOle = 11,
    kJetMemo = 12, kJetGuid = 15, kJetNumeric = 16
};

// The wire kind of a Jet column type; Blob for the binary kinds.
inline WireKind WireKindOf(int jet_type)
{
    switch (jet_type) {
    case kJetBool: return WireKind::Bool;
    case kJetByte:
    case kJetInt16:
    case kJetInt32: return WireKind::Int32;
    case kJetMoney:
    case kJetFloat:
    case kJetDouble:
    case kJetNumeric: return WireKind::Double;
    case kJetDateTime: return WireKind::DateTime;
    case kJetText:
    case kJetMemo:
    case kJetGuid: return WireKind::Text;
    default: return WireKind::Blob;
    }
}

// Appends frames to a growing byte string.
class WireWriter {
public:
    explicit WireWriter(std::string& out) : out_(out) {}
    void Byte(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void I32(std::int32_t v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    void Text(const char* data, std::size_t size)
    {
        U32(static_cast<std::uint32_t>(size));
        out_.append(data, size);
    }
    void Text(const std::string& s) { Text(s.data(), s.size()); }

private:
    void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string& out_;
};

// Reads frames from a byte range; throws std::runtime_error when the stream ends early.
class WireReader {
public:
    WireReader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
    bool AtEnd() const { return p_ == end_; }
    std::uint8_t Byte() { Need(1); return static_cast<std::uint8_t>(*p_++); }
    std::uint32_t U32() { std::uint32_t v; Copy(&v, sizeof v); return v; }
    std::int32_t I32() { std::int32_t v; Copy(&v, sizeof v); return v; }
    double F64() { double v; Copy(&v, sizeof v); return v; }
    // A text as a view into the stream: valid while the stream lives.
    std::pair<const char*, std::size_t> TextView()
    {
        const std::uint32_t n = U32();
        Need(n);
        const char* start = p_;
        p_ += n;
        return {start, n};
    }
    std::string Text()
    {
        auto [data, size] = TextView();
        return std::string(data, size);
    }

private:
    void Need(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            throw std::runtime_error("读取程序的输出不完整");
    }
    void Copy(void* v, std::size_t n)
    {
        Need(n);
        std::memcpy(v, p_, n);
        p_ += n;
    }
    const char* p_;
    const char* end_;
};

}  // namespace jet
