/*
 * Encodes code points as UTF-8 and converts UTF-16 one unit at a time. Utf16ToUtf8 keeps a pending
 * high surrogate in high_ until the next unit shows whether it pairs.
 */
#include "common/utf16.h"

void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void Utf16ToUtf8::Put(std::uint32_t unit)
{
    // A high surrogate that follows another unpaired one first flushes that one as U+FFFD.
    if (unit >= 0xD800 && unit < 0xDC00) {
        Flush();
        high_ = unit;
        return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        const bool paired = high_ != 0;
        const std::uint32_t high = high_;
        high_ = 0;
        // A low surrogate without a pending high one becomes U+FFFD. E.g. D83D then DE00: 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out_, paired ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
        return;
    }
    Flush();
    AppendUtf8(out_, unit);
}

void Utf16ToUtf8::Flush()
{
    if (high_ != 0)
        AppendUtf8(out_, 0xFFFD);
    high_ = 0;
}
