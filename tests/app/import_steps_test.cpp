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

TEST(ImportSteps, WorkgroupFile) {
    EXPECT_EQ(WorkgroupFileOf("/opt/old/Program/Qelvar6.exe"), "/opt/old/Program/qv.mdw");
    EXPECT_EQ(WorkgroupFileOf("/opt/old/Program/"), "/opt/old/Program/qv.mdw");
    EXPECT_EQ(WorkgroupFileOf("Qelvar6.exe"), "qv.mdw");
    EXPECT_EQ(WorkgroupFileOf(""), "qv.mdw");
}

// The product's Data folder when it can be written, else the user's documents folder as
// xdg-user-dir names it, else the home folder.
TEST(ImportSteps, DefaultTargetInTheProductOrTheUsersDocuments) {
    ProductTree tree;
    fs::create_directories(tree.root / "home" / "文档");
    fs::create_directories(tree.root / "config");
    tree.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
    ScopedEnvironment environment(
        {{"TZ", "UTC"}, {"HOME", tree.Path("home")}, {"XDG_CONFIG_HOME", tree.Path("config")}});
    const std::time_t stamp = 1262314205;  // 2010-01-01 02:50:05 UTC
    EXPECT_EQ(DefaultTargetFile(tree.AppPath(), stamp), tree.AppPath() + "/../Data/20100101025005.zrm");

    const std::string noProductData = tree.Path("Elsewhere/Import");
    EXPECT_EQ(DefaultTargetFile(noProductData, stamp), tree.Path("home/文档/20100101025005.zrm"));
    fs::remove_all(tree.root / "home" / "文档");
    EXPECT_EQ(DefaultTargetFile(noProductData, stamp), tree.Path("home/20100101025005.zrm"));
}

TEST(ImportSteps, TemplateCheck) {
    ProductTree tree;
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
