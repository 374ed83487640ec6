// The command line with the import report: the summary is printed after the detail log
// and the JSON goes where --report-json says.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/command_line.h"
#include "app_test_support.h"
#include "common/word_split.h"
#include "import/import_qv.h"
#include "storage/vexdb_binding.h"
#include "tools/legacybook/legacy_book.h"
#include "report_files.h"

namespace {

using reporttest::ReadFile;

TEST(ReportCommandLine, PrintsTheSummaryAndWritesTheJsonWhereAsked)
{
    ProductTree tree;
    SharedWordSplitScope wordSplit;
    ::setenv("QV_REGISTRY_FILE", tree.Path("system.reg").c_str(), 1);
    // The storage library is loaded only if the process has not already loaded it.
    if (!IsVexdbLoaded())
        LoadVexdbFrom(std::string(QV_PRODUCT_DIR) + "/Bin/" + kVexdbFileName);
    // The workgroup file goes in Old/Program and the 40-transaction book in Old/Data.
    legacybook::WriteWorkgroupFile(tree.Path("Old/Program/qv.mdw"));
    const legacybook::Book book = legacybook::SynthesizeLegacyBook(40, 3);
    std::filesystem::create_directories(tree.root / "Old" / "Data");
    legacybook::WriteJetFile(book, tree.Path("Old/Data/book.qv6"));
    const std::string json = tree.Path("report.json");
    std::istringstream in;
    std::ostringstream out, err;
    Terminal terminal{in, out, err, false, false};

    // --yes answers the prompts, so the run needs no input.
    const int code = RunCommandLine({"--exe", tree.OldProgram(), "--book", tree.Path("Old/Data/book.qv6"), "--out",
                                     tree.Path("Data/new.zrm"), "--yes", "--report-json=" + json},
                                    tree.ExeFile(), terminal);
    // Storage is stopped before the output is checked.
    StopStorage();

    ASSERT_EQ(code, kExitSuccess) << err.str();
    const std::string printed = out.str();
    const auto logAt = printed.find("导入详情: ");
    // The report path must start with Import/Logs/ in the tree, and the report line must come
    // after the detail log line.
    const auto reportAt = printed.find("\n导入报告: " + tree.Path("Import/Logs/Qelvar导入报告_"));
    ASSERT_NE(logAt, std::string::npos) << printed;
    ASSERT_NE(reportAt, std::string::npos) << printed;
    EXPECT_LT(logAt, reportAt) << "the summary follows the detail log";
    EXPECT_NE(printed.find("导入报告(JSON): " + json + "\n"), std::string::npos) << printed;
    // The summary's TBTransaction line must show the 40 transactions.
    EXPECT_TRUE(std::regex_search(printed, std::regex("\n交易（TBTransaction） +40  "))) << printed;

    QJsonParseError error{};
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json)), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Expects one JSON row entry per legacy TBPerson row, per TBStdAcct row and per transaction.
    const std::size_t legacyRows =
        book.Find("TBPerson")->rows.size() + book.Find("TBStdAcct")->rows.size() + 40;
    EXPECT_EQ(static_cast<std::size_t>(report["rows"].toArray().size()), legacyRows);
    EXPECT_TRUE(report["unclaimedDeals"].toArray().isEmpty());
    EXPECT_TRUE(report["missingDeals"].toArray().isEmpty());
}

}  // namespace
