// An ordered list of text lines, the form in which entities carry extension values:
// one line per value, "identifier=value" (for example "62=12").
//
// A line's name is the text before its first "=", its value the text after it; a line
// without "=" has neither and is never found by name. Names compare ASCII
// case-insensitively and a lookup finds the first line with the name. Nothing throws
// except positional access out of range (std::out_of_range).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    bool IsEmpty() const { return lines_.empty(); }
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

    void Add(std::string line);
    // Appends the line name + "=" + value.
    void AddPair(const std::string& name, const std::string& value);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    // Replaces every line of this list by a copy of the lines of `source`.
    void Assign(const TStringList& source) { lines_ = source.lines_; }

    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    // The index of the first line named `name`, or -1.
    int IndexOfName(const std::string& name) const;
    // The value of the first line named `name`, "" when there is none.
    std::string Values(const std::string& name) const;
    // Replaces the value of the first line named `name`, or appends a line when there is
    // none; an empty value removes that first line instead.
    void SetValues(const std::string& name, const std::string& value);

    bool operator==(const TStringList& other) const { return lines_ == other.lines_; }
    bool operator!=(const TStringList& other) const { return lines_ != other.lines_; }

private:
    std::vector<std::string> lines_;
};
