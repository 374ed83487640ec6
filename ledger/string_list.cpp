/*
 * Implements TStringList's bounds-checked access and its name=value lookups, each of which finds a
 * line's name by scanning for its first '='.
 */
#include "ledger/string_list.h"

#include <stdexcept>

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    // Only ASCII A to Z are folded, so every other byte, including each byte of a multi-byte
    // character, must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// False for a line without "=", which has no name.
bool NameOfLine(const std::string& line, std::string& name)
{
    std::size_t separator = line.find('=');
    if (separator == std::string::npos) return false;
    // Splits at the first '=', so "a=b=c" has the name "a", and "=x" has an empty name.
    name = line.substr(0, separator);
    return true;
}

}  // namespace

const std::string& TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Add(std::string line)
{
    lines_.push_back(std::move(line));
}

void TStringList::AddPair(const std::string& name, const std::string& value)
{
    lines_.push_back(name + "=" + value);
}

void TStringList::Delete(int index)
{
    // Called only for its range check, so an out-of-range index throws before erase.
    Strings(index);
    lines_.erase(lines_.begin() + index);
}

std::string TStringList::Names(int index) const
{
    std::string name;
    // A line without '=' gives an empty name.
    NameOfLine(Strings(index), name);
    return name;
}

std::string TStringList::ValueFromIndex(int index) const
{
    const std::string& line = Strings(index);
    std::size_t separator = line.find('=');
    // The value of "a=b=c" is "b=c".
    return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

int TStringList::IndexOfName(const std::string& name) const
{
    std::string lineName;
    for (int i = 0; i < Count(); ++i) {
        if (NameOfLine(lines_[static_cast<std::size_t>(i)], lineName) &&
            SameNameIgnoringCase(lineName, name))
            return i;
    }
    return -1;
}

std::string TStringList::Values(const std::string& name) const
{
    int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(const std::string& name, const std::string& value)
{
    int index = IndexOfName(name);
    // An empty value deletes the first matching line and adds none, so SetValues(name, "") on a
    // missing name changes nothing.
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    if (index < 0)
        AddPair(name, value);
    else
        lines_[static_cast<std::size_t>(index)] = name + "=" + value;
}
