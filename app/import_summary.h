// What the window shows once an import has ended, in the window itself: how many
// persons, accounts and transactions were imported, linked and skipped, the skipped ones
// by reason in words, where the new ledger is, and buttons that open its folder and the
// import report.
//
// The panel borrows the opener for its life; it keeps copies of the paths it shows.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class ImportReport;
class PathLabel;
class QLabel;
class QPushButton;

// The counts and reasons as lines: one per table ("交易: 导入 40，关联 0，跳过 2"), then
// the reasons for skipped rows with their numbers, at most `maxReasons` of them.
std::vector<std::string> ImportSummaryLines(const ImportReport& report, std::size_t maxReasons);

class ImportSummaryPanel : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<void(const std::string&)>;
    ImportSummaryPanel(Opener open, QWidget* parent = nullptr);

    // Fills the panel from a finished report. `ledgerFile` is the new ledger's path, or
    // empty when no ledger was kept (the counts are then headed as read, not saved); the
    // report buttons are there only when the report was saved.
    void ShowReport(const ImportReport& report, const std::string& ledgerFile);

private:
    Opener open_;
    std::string ledgerFolder_;
    std::string reportFile_;
    QLabel* counts_ = nullptr;
    QLabel* ledgerCaption_ = nullptr;
    PathLabel* ledger_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* openReport_ = nullptr;
};
