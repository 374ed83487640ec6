// The import program's window: the choice of the old main program, the old account book
// and the new ledger's place, the import itself with its progress display, and the
// detail-log check box.
//
// Ownership: the window owns the one import engine (from FormCreate to FormClose) and
// its child widgets; the Prompt and the file opener are borrowed for the window's life.
// Errors: nothing escapes the event handlers. Validation stops, a failed ledger
// creation, the engine's connection failure and its exceptions are all shown to the user
// through the Prompt, and the window records the outcome in its State. The new ledger is
// made beside the target and put in place only when the import completed: a stop, a
// failure or a closed window leave the target as it was, and the user is told so.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/prompt.h"
#include "import/import_qv.h"

class PartialLedger;
struct ChoiceCheck;
class QCheckBox;
class QFrame;
class QLabel;
class QMovie;
class QPushButton;
class QStackedWidget;
class PathLabel;
class ImportSummaryPanel;

class TfrmDataQv : public QWidget, public ProgressReceiver {
    Q_OBJECT
public:
    // Failed and Stopped leave the window ready for another try: the user may change
    // the paths and import again, with a fresh engine.
    enum class State { Choosing, Importing, Finished, Failed, Stopped };
    using FileOpener = std::function<void(const std::string&)>;

    // `exeFile` is the full path of the running program; its folder is FAppPath, from
    // which the template and the default target are found. `openFile` shows a finished
    // detail log (ShellOpenFile in the program).
    TfrmDataQv(std::string exeFile, Prompt& prompt, FileOpener openFile, QWidget* parent = nullptr);
    ~TfrmDataQv() override;

    // Fills the path displays with their defaults.
    void InitForm();
    State CurrentState() const { return FState; }

    // The handlers, public so that the entry and tests can drive the window as a user does.
    void btnExeClick();
    void btnFileClick();
    void btnMoneyClick();
    void btnImportClick();
    void btnExit1Click();
    void cbShowDeailClick();
    void edtExeMouseEnter(QWidget* sender);

    // The engine's progress: a positive total, 0 for a step, -1 finished, -9 end.
    void OnImportProgress(std::int32_t value) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void BuildComponents();
    void BuildMemoPage(QWidget* page);
    void BuildProgressPage(QWidget* page);
    void FocusChoice(int field);
    bool PrepareLedger(const ChoiceCheck& check, const std::string& programFile);
    void RunImport(const std::string& bookFile, const std::string& targetFile,
                   const std::string& workgroupFile);
    std::string EndImport(const std::string& connectionFailure, bool brokeOff, const std::string& exception);
    void SetPathButtonsEnabled(bool enabled);
    void ShowProgressLabel();
    void ShowOutcome(const std::string& targetFile, const std::string& failure);
    std::string DialogFolder(const char* subFolder) const;
    void UseOldInstall(const std::string& folder);
    bool ChooseOldInstall();

    std::string FExeFile;
    std::string FAppPath;
    std::string FQvAppPath;
    std::vector<std::string> FOldInstalls;  // every old installation found on this machine
    std::int32_t FTotalCount = 0;
    std::int32_t FNowCount = 0;
    std::unique_ptr<TImportQv> FImport;
    State FState = State::Choosing;
    bool FInDoImport = false;
    bool FClosePending = false;
    bool FAskingToClose = false;
    // The new ledger while it is made, beside its target; put in place only when the
    // import completed.
    std::unique_ptr<PartialLedger> FLedger;
    bool FTargetExisted = false;

    Prompt& FPrompt;
    FileOpener FOpenFile;

    QLabel* cxLabel3 = nullptr;
    QPushButton* btnExe = nullptr;
    PathLabel* edtExe = nullptr;
    QLabel* lblFound = nullptr;
    QPushButton* btnFile = nullptr;
    PathLabel* edtFile = nullptr;
    QLabel* cxLabel2 = nullptr;
    QPushButton* btnMoney = nullptr;
    PathLabel* edtMoney = nullptr;
    QFrame* bvlRight = nullptr;
    QFrame* bvlBottom = nullptr;
    QLabel* Label12 = nullptr;
    QStackedWidget* pcImp = nullptr;
    QWidget* tsMem = nullptr;
    QWidget* tsProc = nullptr;
    QLabel* imgSynProcess = nullptr;
    QMovie* imgSynMovie = nullptr;
    QLabel* lblProc = nullptr;
    ImportSummaryPanel* summary = nullptr;
    QCheckBox* cbShowDeail = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExit1 = nullptr;
};
