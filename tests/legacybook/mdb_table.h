// Reads a table of a Jet file through libmdb's C API, for the writer's tests.
// Throws std::runtime_error when the file or the table cannot be opened.
#pragma once

#include <string>
#include <vector>

struct MdbCell {
    bool null = true;     // from the row's null mask (for Yes/No: the value is No)
    std::string text;     // libmdb's bound text
    double raw = 0;       // the stored double of Date/Time columns
};

struct MdbTable {
    std::vector<std::string> columns;
    std::vector<int> types;  // libmdb column type codes
    std::vector<std::vector<MdbCell>> rows;
};

MdbTable ReadMdbTable(const std::string& path, const std::string& table);
std::vector<std::string> MdbTableNames(const std::string& path);  // user tables
