/*
 * Builds the end-of-import summary in two layers. ImportSummaryLines turns a report into text
 * lines, and ImportSummaryPanel shows them with the new ledger's path and two buttons. The panel
 * keeps the ledger's folder and the report path from the last ShowReport, and hands them to the
 * opener when a button is clicked.
 */
#include "app/import_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/path_label.h"
#include "import/import_report.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::vector<std::string> ImportSummaryLines(const ImportReport& report, std::size_t maxReasons) {
    std::vector<std::string> lines;
    // One line per table in kLegacyTables, whatever its counts, zeros included.
    for (LegacyTable table : kLegacyTables) {
        const TableCounts counts = report.Counts(table);
        lines.push_back(std::string(LegacyTableWords(table)) + ": 导入 " + std::to_string(counts.imported) + "，关联 " +
                        std::to_string(counts.linked) + "，跳过 " + std::to_string(counts.skipped));
    }
    const std::vector<SkipGroup> groups = report.SkippedByReason();
    if (groups.empty())
        return lines;
    lines.push_back("跳过的原因:");
    // Groups are listed in the order SkippedByReason gives. With 6 groups and maxReasons 4, four
    // are listed and one more line says 2 further reasons are in the report.
    for (std::size_t i = 0; i < groups.size() && i < maxReasons; ++i)
        lines.push_back("· " + groups[i].reason + "（" + std::to_string(groups[i].rows.size()) + " 行）");
    if (groups.size() > maxReasons)
        lines.push_back("· 另有 " + std::to_string(groups.size() - maxReasons) + " 种原因，见导入报告");
    return lines;
}

// Every child widget takes the panel as its parent, so Qt deletes them together with it.
ImportSummaryPanel::ImportSummaryPanel(Opener open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    setObjectName("importSummary");
    counts_ = new QLabel(this);
    counts_->setObjectName("lblSummary");
    counts_->setWordWrap(true);
    counts_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ledgerCaption_ = new QLabel(QString::fromUtf8("新账簿:"), this);
    ledger_ = new PathLabel(this);
    ledger_->setObjectName("edtLedger");
    ledger_->setMinimumWidth(200);
    openFolder_ = new QPushButton(QString::fromUtf8("打开所在文件夹"), this);
    openFolder_->setObjectName("btnOpenFolder");
    openReport_ = new QPushButton(QString::fromUtf8("查看导入报告"), this);
    openReport_->setObjectName("btnOpenReport");

    auto* ledgerLine = new QHBoxLayout;
    ledgerLine->addWidget(ledgerCaption_);
    ledgerLine->addWidget(ledger_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openFolder_);
    buttons->addWidget(openReport_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(counts_, 1);
    layout->addLayout(ledgerLine);
    layout->addLayout(buttons);

    // The lambdas read the members when clicked, so each click uses the paths from the latest
    // ShowReport.
    connect(openFolder_, &QPushButton::clicked, this, [this] { open_(ledgerFolder_); });
    connect(openReport_, &QPushButton::clicked, this, [this] { open_(reportFile_); });
}

void ImportSummaryPanel::ShowReport(const ImportReport& report, const std::string& ledgerFile) {
    // Without a ledger the counts are of what was read before the import ended: say that
    // none of it was kept.
    std::string text = ledgerFile.empty() ? "以下为已读取的记录，均未保存:" : "";
    // At most four reasons are shown. Lines are joined with newlines, after the heading when there
    // is one.
    for (const std::string& line : ImportSummaryLines(report, 4))
        text += (text.empty() ? "" : "\n") + line;
    counts_->setText(Q(text));
    ledger_->SetPath(Q(ledgerFile));
    ledgerFolder_ = ledgerFile.substr(0, ledgerFile.find_last_of('/'));
    reportFile_ = report.TextPath();
    // With no ledger, its caption, path and folder button are hidden. The report button depends
    // only on the report's text path.
    for (QWidget* part : std::initializer_list<QWidget*>{ledgerCaption_, ledger_, openFolder_})
        part->setVisible(!ledgerFile.empty());
    openReport_->setVisible(!reportFile_.empty());
}
