// A temporary folder per test with plain SQLite books written directly (not through the
// code under test), the staged libVexdb.so loaded, and direct reads for assertions.
#pragma once

#include <gtest/gtest.h>

#include <string>

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Creates a plain SQLite file at `path` and runs `sql` on it.
    static void CreateBook(const std::string& path, const std::string& sql);
    // The first column of the first row of `sql`, read directly from the file, as text.
    static std::string Scalar(const std::string& path, const std::string& sql, const std::string& key = "");

    std::string folder_;
};

// The staged wrapper library of the product tree.
std::string StagedVexdbPath();
