// Turning UTF-16 code units, as Windows-side files and Jet books store texts, into the
// program's UTF-8.
#pragma once

#include <cstdint>
#include <string>

// Appends the UTF-8 form of the code point `code` to `out`.
void AppendUtf8(std::string& out, std::uint32_t code);

// Collects UTF-16 code units, pairing surrogates, and appends UTF-8 to a borrowed text.
// A surrogate without its partner becomes U+FFFD. Call Flush after the last unit.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}
    void Put(std::uint32_t unit);
    void Flush();

private:
    std::string& out_;
    std::uint32_t high_ = 0;
};
