#include "app/main_window.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/import_steps.h"
#include "app/import_summary.h"
#include "app/ledger_file.h"
#include "app/path_label.h"
#include "app/stop_signals.h"
#include "platform/registry/registry.h"

// The animated picture lives in the library's resources, which a static library must
// register itself.
static void RegisterWindowResources() { Q_INIT_RESOURCE(app_resources); }

namespace {

constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
constexpr const char* kBusyPicture = ":/app/busy.gif";
constexpr int kClientWidth = 803;
constexpr int kClientHeight = 407;
constexpr int kProgressLeft = 110;
constexpr int kFinishedLeft = 100;
constexpr const char* kMsgCloseDuringImport =
    "正在导入。关闭窗口将停止导入，不保存新账簿（已有的文件不会改动）。\n确定要关闭吗?";
constexpr const char* kMsgImportStopped = "导入已取消。";

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    return line.empty() ? text : line;
}

// The progress text while an import runs: dark enough to read on the white page.
const QColor kProgressColour(0x50, 0x50, 0x50);

std::string FolderOf(const std::string& file) {
    std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

QFont WindowFont(int pixelSize, bool bold) {
    QFont font(kFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top, const QFont& font) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                        int height) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    return button;
}

PathLabel* MakePathLabel(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* label = new PathLabel(parent);
    label->setObjectName(name);
    // The design height is one line of the design font; keep the top and give the
    // line the height this font needs.
    label->setGeometry(left, top, width, std::max(12, label->fontMetrics().height()));
    label->SetPath(QString::fromUtf8(text));
    return label;
}

QFrame* MakeRule(QWidget* parent, const char* name, QFrame::Shape shape, int left, int top, int width, int height) {
    auto* rule = new QFrame(parent);
    rule->setObjectName(name);
    rule->setFrameShape(shape);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(left, top, width, height);
    return rule;
}

}  // namespace

TfrmDataQv::TfrmDataQv(std::string exeFile, Prompt& prompt, FileOpener openFile, QWidget* parent)
    : QWidget(parent), FExeFile(std::move(exeFile)), FPrompt(prompt), FOpenFile(std::move(openFile)) {
    RegisterWindowResources();
    setObjectName("frmDataQv");
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont(12, false));
    // The page is white whatever the desktop's theme, so its text (and the check box's
    // field with its mark) is set dark on light as well: a dark theme's light text would
    // vanish on it. Buttons keep the theme's own colours, which go together.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    background.setColor(QPalette::WindowText, Qt::black);
    background.setColor(QPalette::Base, Qt::white);
    background.setColor(QPalette::Text, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
    BuildComponents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TfrmDataQv::~TfrmDataQv() = default;

void TfrmDataQv::FormCreate() {
    FImport = std::make_unique<TImportQv>();
    FAppPath = FolderOf(FExeFile);
}

void TfrmDataQv::FormClose() { FImport.reset(); }

void TfrmDataQv::BuildComponents() {
    cxLabel3 = MakeLabel(this, "cxLabel3", "导入Qelvar数据", 12, 25, WindowFont(13, true));
    btnExe = MakeButton(this, "btnExe", "Qelvar主程序...", 81, 56, 171, 29);
    edtExe = MakePathLabel(this, "edtExe", "Qelvar主程路径", 260, 65, 181);
    lblFound = new QLabel(this);
    lblFound->setObjectName("lblFound");
    lblFound->setFont(WindowFont(11, false));
    lblFound->setGeometry(81, 88, 370, std::max(14, lblFound->fontMetrics().height()));
    btnFile = MakeButton(this, "btnFile", "Qelvar账簿...", 81, 106, 171, 29);
    edtFile = MakePathLabel(this, "edtFile", "Qelvar账簿路径", 260, 115, 181);
    cxLabel2 = MakeLabel(this, "cxLabel2", "生成账簿", 12, 167, WindowFont(13, true));
    btnMoney = MakeButton(this, "btnMoney", "账簿存放地址...", 81, 216, 171, 29);
    edtMoney = MakePathLabel(this, "edtMoney", "生成账簿路径", 260, 225, 181);
    bvlRight = MakeRule(this, "bvlRight", QFrame::VLine, 466, 25, 2, 308);
    bvlBottom = MakeRule(this, "bvlBottom", QFrame::HLine, 1, 344, 800, 2);
    Label12 = MakeLabel(this, "Label12", "版本更新日期:2010-03-19", 636, 13, WindowFont(12, true));

    pcImp = new QStackedWidget(this);
    pcImp->setObjectName("pcImp");
    pcImp->setGeometry(484, 25, 311, 309);
    tsMem = new QWidget(pcImp);
    tsMem->setObjectName("tsMem");
    tsProc = new QWidget(pcImp);
    tsProc->setObjectName("tsProc");
    pcImp->addWidget(tsMem);
    pcImp->addWidget(tsProc);
    BuildMemoPage(tsMem);
    BuildProgressPage(tsProc);

    cbShowDeail = new QCheckBox(QString::fromUtf8("完成后查看导入详情"), this);
    cbShowDeail->setObjectName("cbShowDeail");
    cbShowDeail->setGeometry(16, 364, 145, 21);
    btnImport = MakeButton(this, "btnImport", "导入", 540, 359, 102, 32);
    btnExit1 = MakeButton(this, "btnExit1", "取消", 671, 359, 102, 32);

    setTabOrder(btnExe, btnFile);
    setTabOrder(btnFile, btnMoney);
    setTabOrder(btnMoney, btnImport);
    setTabOrder(btnImport, btnExit1);
    setTabOrder(btnExit1, cbShowDeail);

    connect(btnExe, &QPushButton::clicked, this, [this] { btnExeClick(); });
    connect(btnFile, &QPushButton::clicked, this, [this] { btnFileClick(); });
    connect(btnMoney, &QPushButton::clicked, this, [this] { btnMoneyClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnExit1, &QPushButton::clicked, this, [this] { btnExit1Click(); });
    connect(cbShowDeail, &QCheckBox::clicked, this, [this] { cbShowDeailClick(); });

    for (QWidget* hinted : std::initializer_list<QWidget*>{edtExe, edtFile, edtMoney, Label12})
        hinted->installEventFilter(this);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label10",
                             "Label11"})
        if (QLabel* label = tsMem->findChild<QLabel*>(name))
            label->installEventFilter(this);
}

void TfrmDataQv::BuildMemoPage(QWidget* page) {
    const QFont bold = WindowFont(14, true);
    const QFont plain = WindowFont(12, false);
    MakeLabel(page, "Label1", "导入的数据包括:", 26, 21, bold);
    MakeLabel(page, "Label2", "账户、交易及对应的人员、机构等。", 26, 47, plain);
    MakeLabel(page, "Label3", "您在导入前需要确认的:", 26, 99, bold);
    MakeLabel(page, "Label4", "1、我们会对分支过细的科目汇总到\"其他收入(开", 26, 126, plain);
    MakeLabel(page, "Label10", "支)\"里，您可以在说明项查看到原先的科目。", 26, 146, plain);
    MakeLabel(page, "Label5", "2、若您有外币币种账户，建议您在导入后更新币", 26, 170, plain);
    MakeLabel(page, "Label11", "种汇率，否则导入余额可能与导入前不一致。", 26, 190, plain);
    MakeLabel(page, "Label6", "3、债权/债务、债券、外汇、银行理财、贵金属、", 26, 213, plain);
    MakeLabel(page, "Label7", "重大资产账户及交易记录暂时未导入。", 26, 231, plain);
}

void TfrmDataQv::BuildProgressPage(QWidget* page) {
    imgSynProcess = new QLabel(page);
    imgSynProcess->setObjectName("imgSynProcess");
    imgSynProcess->setGeometry(7, 49, 300, 80);
    imgSynMovie = new QMovie(QString::fromLatin1(kBusyPicture), QByteArray(), this);
    imgSynProcess->setMovie(imgSynMovie);
    imgSynProcess->hide();

    lblProc = MakeLabel(page, "lblProc", "正在导入：", kProgressLeft, 174, WindowFont(13, false));
    QPalette grey = lblProc->palette();
    grey.setColor(QPalette::WindowText, kProgressColour);
    lblProc->setPalette(grey);

    summary = new ImportSummaryPanel([this](const std::string& path) { FOpenFile(path); }, page);
    summary->setGeometry(7, 76, 297, 229);
    summary->hide();
}

void TfrmDataQv::InitForm() {
    pcImp->setCurrentIndex(0);
    imgSynProcess->hide();
    FOldInstalls = FindOldInstallFolders();
    UseOldInstall(FOldInstalls.empty() ? std::string() : FOldInstalls.front());
    if (FOldInstalls.size() > 1)
        lblFound->setText(Q("找到 " + std::to_string(FOldInstalls.size()) +
                            " 处Qelvar旧版安装，请点“Qelvar主程序...”选择要导入的一处"));
    edtFile->SetPath(QString());
    edtMoney->SetPath(Q(FullPath(DefaultTargetFile(FAppPath, std::time(nullptr)))));
}

// Where the file dialogs start: in the old installation when one was found, else in
// the user's home; never in this program's own folder.
std::string TfrmDataQv::DialogFolder(const char* subFolder) const {
    if (!FQvAppPath.empty())
        return FQvAppPath + subFolder;
    return QDir::homePath().toStdString();
}

// Makes `folder` (an old installation, or empty for none) the one the program path and
// the dialogs start from, and says so in the window.
void TfrmDataQv::UseOldInstall(const std::string& folder) {
    FQvAppPath = folder;
    edtExe->SetPath(FQvAppPath.empty() ? QString() : Q(FQvAppPath + "Program/Qelvar6.exe"));
    const QString text = folder.empty() ? QString() : Q("已找到Qelvar旧版安装: " + folder);
    lblFound->setText(lblFound->fontMetrics().elidedText(text, Qt::ElideMiddle, lblFound->width()));
    lblFound->setToolTip(text);
}

// With several old installations found, the user picks one from a list, or asks for the
// file dialog. False when the choice is made (or cancelled) without the dialog.
bool TfrmDataQv::ChooseOldInstall() {
    std::vector<std::string> items = FOldInstalls;
    items.push_back("其他位置…");
    std::optional<std::size_t> chosen = FPrompt.ChooseItem("找到多处Qelvar旧版安装，请选择要导入的一处:", items);
    if (!chosen)
        return false;
    if (*chosen >= FOldInstalls.size())
        return true;
    UseOldInstall(FOldInstalls[*chosen]);
    return false;
}

void TfrmDataQv::btnExeClick() {
    if (FOldInstalls.size() > 1 && !ChooseOldInstall())
        return;
    OpenFileRequest request;
    request.title = "选择Qelvar主程序";
    request.folder = DialogFolder("Program");
    request.filter = "Qelvar主程序 (Qelvar6.exe)|Qelvar6.exe|程序文件 (*.exe)|*.exe";
    request.defaultSuffix = "exe";
    request.fileName = edtExe->Path().toStdString();
    std::optional<std::string> chosen = FPrompt.OpenFile(request);
    if (!chosen)
        return;
    if (IsExistingFile(*chosen))
        edtExe->SetPath(Q(*chosen));
    else
        FPrompt.ShowMessage("程序文件不存在");
}

void TfrmDataQv::btnFileClick() {
    OpenFileRequest request;
    request.title = "选择Qelvar账簿";
    request.folder = DialogFolder("Data");
    request.filter = "Qelvar账簿 (*.qv6)|*.qv6|所有文件 (*)|*";
    request.defaultSuffix = "qv6";
    request.fileName = edtFile->Path().toStdString();
    std::optional<std::string> chosen = FPrompt.OpenFile(request);
    if (!chosen)
        return;
    if (IsExistingFile(*chosen))
        edtFile->SetPath(Q(*chosen));
    else
        FPrompt.ShowMessage("数据库文件不存在");
}

void TfrmDataQv::btnMoneyClick() {
    OpenFileRequest request;
    request.title = "保存新账簿";
    request.folder = DialogFolder("Data");
    request.filter = "新账簿 (*.zrm)|*.zrm";
    request.defaultSuffix = "zrm";
    request.fileName = edtMoney->Path().toStdString();
    request.save = true;
    if (std::optional<std::string> chosen = FPrompt.OpenFile(request))
        edtMoney->SetPath(Q(FullPath(*chosen)));
}

void TfrmDataQv::edtExeMouseEnter(QWidget* sender) {
    if (auto* path = qobject_cast<PathLabel*>(sender))
        sender->setToolTip(path->Path());
    else if (auto* label = qobject_cast<QLabel*>(sender))
        sender->setToolTip(label->text());
}

void TfrmDataQv::cbShowDeailClick() {
    ShowDetailLog = cbShowDeail->isChecked();
    if (ShowDetailLog && !DetailLogPath.empty())
        FOpenFile(DetailLogPath);
    if (ShowDetailLog && FImport && !FImport->Report().TextPath().empty())
        FOpenFile(FImport->Report().TextPath());
}

// During an import the button stops it and the window stays, to say what became of the
// target and to let the user try again; otherwise it ends the program.
void TfrmDataQv::btnExit1Click() {
    if (FImport)
        FImport->SetStop(true);
    if (!FInDoImport)
        QCoreApplication::quit();
}

void TfrmDataQv::FocusChoice(int field) {
    switch (static_cast<ChoiceField>(field)) {
    case ChoiceField::Program: btnExe->setFocus(); break;
    case ChoiceField::Book: btnFile->setFocus(); break;
    case ChoiceField::Target: btnMoney->setFocus(); break;
    case ChoiceField::None: break;
    }
}

void TfrmDataQv::btnImportClick() {
    if (!FImport || FState == State::Importing || FState == State::Finished)
        return;
    FTotalCount = 0;
    FNowCount = 0;
    ChoiceCheck check = CheckImportChoices(
        {edtExe->Path().toStdString(), edtFile->Path().toStdString(), edtMoney->Path().toStdString()});
    if (!check.Passed()) {
        FPrompt.ShowMessage(check.message);
        FocusChoice(static_cast<int>(check.field));
        return;
    }
    // From the first file made to the end, Ctrl-C and SIGTERM stop the import like 取消.
    StopSignalScope stopSignals;
    if (!PrepareLedger(check, edtExe->Path().toStdString()))
        return;
    // One engine serves one import: a new try after a failure or a stop gets its own.
    if (FState != State::Choosing)
        FImport = std::make_unique<TImportQv>();
    RunImport(check.bookFile, check.targetFile, check.workgroupFile);
}

// Creates the new ledger beside the target from the template and makes it the current
// account book. Nothing is written before the target is known not to be one of the
// import's inputs, and nothing at the target is touched.
bool TfrmDataQv::PrepareLedger(const ChoiceCheck& check, const std::string& programFile) {
    const std::string& targetFile = check.targetFile;
    std::string templateFile = TemplateFileOf(FAppPath);
    if (std::string missing = CheckTemplateFile(templateFile); !missing.empty()) {
        FPrompt.ShowMessage(missing);
        return false;
    }
    if (std::string refused =
            CheckLedgerTarget(targetFile, {check.bookFile, check.workgroupFile, templateFile, programFile});
        !refused.empty()) {
        FPrompt.ShowMessage(refused);
        FocusChoice(static_cast<int>(ChoiceField::Target));
        return false;
    }
    FTargetExisted = TargetExists(targetFile);
    if (FTargetExisted && !FPrompt.ConfirmOkCancel(OverwriteQuestion(targetFile))) {
        FPrompt.ShowMessage(kMsgChooseTargetAgain);
        return false;
    }
    std::string failure;
    FLedger = PartialLedger::Create(templateFile, targetFile, failure);
    if (!FLedger) {
        FPrompt.ShowMessage(failure);
        return false;
    }
    try {
        failure = OpenNewLedger(FLedger->Path());
    } catch (const std::exception& error) {
        FLedger.reset();
        FPrompt.ShowError(error.what());
        return false;
    }
    if (!failure.empty()) {
        FLedger.reset();
        FPrompt.ShowMessage(failure);
        return false;
    }
    return true;
}

void TfrmDataQv::RunImport(const std::string& bookFile, const std::string& targetFile,
                           const std::string& workgroupFile) {
    FState = State::Importing;
    // From here the engine is in use: events processed while the page is painted may
    // already ask to close the window.
    FInDoImport = true;
    // A path chosen now would change the display but not the import under way.
    SetPathButtonsEnabled(false);
    std::string failure;
    bool brokeOff = false;
    std::string exception;
    try {
        pcImp->setCurrentIndex(1);
        ShowProgressLabel();
        QCoreApplication::processEvents();
        imgSynProcess->show();
        btnImport->hide();
        imgSynMovie->setSpeed(100);
        imgSynMovie->start();

        // A stop asked for while the page was painted spares the connection altogether.
        if (!FImport->Stop() && !StopSignalScope::Received())
            failure = FImport->DoImport(this, bookFile, targetFile, workgroupFile, FExeFile);
    } catch (const std::exception& error) {
        brokeOff = true;
        exception = error.what();
    } catch (...) {
        brokeOff = true;
    }
    FInDoImport = false;
    const std::string failed = EndImport(failure, brokeOff, exception);
    ShowOutcome(targetFile, failed);
    if (FClosePending)
        close();
}

// Puts the new ledger in place when the import completed, else removes it, and tells
// the user what became of the target. The state says how the import ended; the result
// is why it failed ("" after a success or a stop).
std::string TfrmDataQv::EndImport(const std::string& connectionFailure, bool brokeOff, const std::string& exception) {
    std::unique_ptr<PartialLedger> ledger = std::move(FLedger);
    const std::string nothingSaved = NothingSavedText(ledger->Target(), FTargetExisted);
    const int signal = StopSignalScope::Received();
    if (FState == State::Finished && !FImport->Stop() && signal == 0 && !brokeOff) {
        if (std::string refused = ledger->Publish(); !refused.empty()) {
            FState = State::Failed;
            std::cerr << kMsgImportException << ": " << refused << '\n';
            FPrompt.ShowInformation(kTitleSystemNotice,
                                    std::string(kMsgImportException) + "：" + refused + "\n" + nothingSaved);
            return refused;
        }
        std::string warnings;
        for (const std::string* failure : {&FImport->DetailLogFailure(), &FImport->ReportFailure()})
            if (!failure->empty())
                warnings += "\n" + *failure;
        if (!warnings.empty())
            FPrompt.ShowMessage("新账簿已保存，但导入详情或导入报告未能保存：" + warnings);
        return {};
    }
    ledger->Discard();
    if (signal != 0) {
        // Asked to end from outside (logout, shutdown, kill): end once the import is undone.
        FState = State::Stopped;
        std::cerr << (signal == SIGTERM ? "收到终止信号 (SIGTERM)，导入已停止。" : kMsgImportStopped) << nothingSaved
                  << '\n';
        FClosePending = true;
        QCoreApplication::exit(ExitStatusForSignal(signal));
        return {};
    }
    if (brokeOff) {
        FState = State::Failed;
        std::cerr << kMsgImportException << ": " << exception << '\n';
        std::string why = exception.empty() ? std::string() : "：" + exception;
        FPrompt.ShowInformation(kTitleSystemNotice, kMsgImportException + why + "\n" + nothingSaved);
        return kMsgImportException + why;
    }
    if (!connectionFailure.empty()) {
        FState = State::Failed;
        FPrompt.ShowMessage(connectionFailure + "\n" + nothingSaved);
        return connectionFailure;
    }
    if (!FImport->Stop()) {
        // Neither a completion nor a stop came: the engine gave up without a word.
        FState = State::Failed;
        FPrompt.ShowInformation(kTitleSystemNotice, std::string(kMsgImportException) + "\n" + nothingSaved);
        return kMsgImportException;
    }
    FState = State::Stopped;
    if (!FClosePending)
        FPrompt.ShowInformation(kTitleSystemNotice, kMsgImportStopped + nothingSaved);
    return {};
}

void TfrmDataQv::SetPathButtonsEnabled(bool enabled) {
    for (QPushButton* button : {btnExe, btnFile, btnMoney})
        button->setEnabled(enabled);
}

// The progress label as the import starts: one grey line beside the animation.
void TfrmDataQv::ShowProgressLabel() {
    summary->hide();
    lblProc->setWordWrap(false);
    lblProc->setFont(WindowFont(13, false));
    QPalette grey = lblProc->palette();
    grey.setColor(QPalette::WindowText, kProgressColour);
    lblProc->setPalette(grey);
    lblProc->setText(QString::fromUtf8("正在导入："));
    lblProc->move(kProgressLeft, 174);
    lblProc->adjustSize();
}

// Once the import has ended: the animation stops, the page says in words what happened
// and what the import did, and after a failure or a stop it says that nothing was saved
// and offers the paths and 导入 again.
void TfrmDataQv::ShowOutcome(const std::string& targetFile, const std::string& failure) {
    imgSynMovie->stop();
    imgSynProcess->hide();
    // The page names the target by its file name; the message box gave the whole path.
    const std::string nothingSaved =
        NothingSavedText(std::filesystem::path(targetFile).filename().string(), FTargetExisted);
    std::string text;
    if (FState == State::Finished)
        text = kMsgImportSucceeded;
    else if (FState == State::Stopped)
        text = kMsgImportStopped + nothingSaved + "\n您可以重新选择路径后再次导入。";
    else
        text = "导入未完成: " + FirstLine(failure.empty() ? kMsgImportException : failure) + "\n" + nothingSaved +
               "\n您可以重新选择路径后再次导入。";
    lblProc->setFont(WindowFont(14, true));
    lblProc->setPalette(palette());
    lblProc->setWordWrap(true);
    lblProc->setText(Q(text));
    lblProc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int width = 297;
    lblProc->setGeometry(7, 16, width, std::max(56, lblProc->heightForWidth(width)));
    if (FImport && !FImport->Report().TextPath().empty()) {
        // The counts go below however many lines the outcome took.
        const int top = std::max(76, lblProc->geometry().bottom() + 8);
        summary->setGeometry(7, top, width, std::max(0, pcImp->height() - 4 - top));
        summary->ShowReport(FImport->Report(), FState == State::Finished ? FullPath(targetFile) : std::string());
        summary->show();
    }
    btnExit1->setText(QString::fromUtf8("关闭"));
    if (FState != State::Finished) {
        SetPathButtonsEnabled(true);
        btnImport->show();
    }
}

void TfrmDataQv::OnImportProgress(std::int32_t value) {
    if (value == -9)
        QCoreApplication::quit();
    if (StopSignalScope::Received() && FImport)
        FImport->SetStop(true);
    if (value == -1) {
        FState = State::Finished;
        btnExit1->setText(QString::fromUtf8("关闭"));
        imgSynMovie->stop();
        lblProc->move(kFinishedLeft, lblProc->y());
        lblProc->setText(QString::fromUtf8(kMsgImportSucceeded));
        lblProc->adjustSize();
        return;
    }
    if (value > 0) {
        FTotalCount = value;
    } else {
        ++FNowCount;
        lblProc->setText(Q(ProgressText(FNowCount, FTotalCount)));
        lblProc->adjustSize();
    }
    QCoreApplication::processEvents();
}

// Closing while DoImport runs would pull the engine from under it, and would lose the
// import: ask first, then ask the import to stop and close once DoImport has returned.
void TfrmDataQv::closeEvent(QCloseEvent* event) {
    if (FInDoImport) {
        event->ignore();
        if (FClosePending || FAskingToClose)
            return;
        FAskingToClose = true;
        bool close = FPrompt.ConfirmOkCancel(kMsgCloseDuringImport);
        FAskingToClose = false;
        if (close && FInDoImport) {
            if (FImport)
                FImport->SetStop(true);
            FClosePending = true;
        }
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmDataQv::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter)
        if (auto* widget = qobject_cast<QWidget*>(watched))
            edtExeMouseEnter(widget);
    return QWidget::eventFilter(watched, event);
}
