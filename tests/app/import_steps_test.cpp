#include "app/import_steps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/prompt.h"
#include "app_test_support.h"

namespace fs = std::filesystem;

TEST(ImportSteps, PercentRoundsHalvesToEvenExactly) {
    struct Case {
        std::int64_t done, total, percent;
    };
    // 1/40 and 3/40 are exact halves that floating point would miss.
    const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {1, 40, 2},   {3, 40, 8},
                          {1, 3, 33}, {2, 3, 67}, {9, 8, 112}, {0, 5, 0},  {100000, 100000, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundedPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ImportSteps, WorkgroupFileAndDefaultTarget) {
    EXPECT_EQ(WorkgroupFileOf("/opt/old/Program/Qelvar6.exe"), "/opt/old/Program/qv.mdw");
    EXPECT_EQ(WorkgroupFileOf("/opt/old/Program/"), "/opt/old/Program/qv.mdw");
    EXPECT_EQ(WorkgroupFileOf("Qelvar6.exe"), "qv.mdw");
    EXPECT_EQ(WorkgroupFileOf(""), "qv.mdw");

    const char* savedTz = std::getenv("TZ");
    std::string saved = savedTz ? savedTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(DefaultTargetFile("/p/Import", 1262314205), "/p/Import/../Data/20100101025005.zrm");
    savedTz ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

TEST(ImportSteps, LedgerFromTemplateReplacesTheTargetOrLeavesNothing) {
    ProductTree tree;
    tree.Write("Data/new.zrm", "old ledger, longer than the template");
    EXPECT_EQ(CreateLedgerFromTemplate(tree.TemplateFile(), tree.Path("Data/new.zrm")), "");
    EXPECT_EQ(tree.Read("Data/new.zrm"), tree.Read("ZoVovur.dat"));

    std::string intoMissingFolder = tree.Path("NoSuchFolder/new.zrm");
    std::string failure = CreateLedgerFromTemplate(tree.TemplateFile(), intoMissingFolder);
    EXPECT_EQ(failure.rfind("无法创建账簿文件:" + intoMissingFolder, 0), 0u) << failure;
    EXPECT_FALSE(fs::exists(intoMissingFolder));

    EXPECT_EQ(CheckTemplateFile(tree.TemplateFile()), "");
    EXPECT_EQ(CheckTemplateFile(tree.Path("none.dat")), "没有找到账簿模板文件:" + tree.Path("none.dat"));
    EXPECT_NE(CheckTemplateFile(tree.Path("Data")), "") << "a folder is no template";
}

TEST(ImportSteps, DialogFilterFromTheWindowsForm) {
    EXPECT_EQ(DialogFilterFromPairs("数据库文件(*.exe)|*.exe"), "数据库文件(*.exe)");
    EXPECT_EQ(DialogFilterFromPairs("Qelvar6数据库文件(*.qv6)|*.qv6|所有文件|*.*"),
              "Qelvar6数据库文件(*.qv6);;所有文件 (*)");
}

// Users who copied only the book and qv.mdw may choose the folder itself; a folder
// without qv.mdw is refused with a message that names the file.
TEST(ImportSteps, TheFolderThatHoldsTheWorkgroupFileIsEnough) {
    ProductTree tree;
    ChoiceCheck check = CheckImportChoices({tree.Path("Old/Program"), "book.qv6", tree.Path("Data/new.zrm")});
    EXPECT_TRUE(check.Passed()) << check.message;
    EXPECT_EQ(check.workgroupFile, tree.Path("Old/Program/qv.mdw"));

    check = CheckImportChoices({tree.Path("Import"), "book.qv6", tree.Path("Data/new.zrm")});
    EXPECT_EQ(check.field, ChoiceField::Program);
    EXPECT_NE(check.message.find("qv.mdw"), std::string::npos) << check.message;
}
