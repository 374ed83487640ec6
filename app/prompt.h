// The questions and notices the window puts to the user, behind an interface so that
// tests can answer them.
//
// A Prompt is borrowed by the window for its whole life. Its calls block until answered
// and never throw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// What a file-open dialog is set up with before each use. `filter` uses the
// "description|pattern|description|pattern" form of the window's texts. The dialog
// accepts typed names of files that do not exist; the window checks the choice itself.
struct OpenFileRequest {
    std::string title;
    std::string folder;
    std::string filter;
    std::string defaultSuffix;
    std::string fileName;
    // A save dialog (its button reads 保存, the file need not exist) instead of an
    // open dialog. The window asks about replacing an existing file itself.
    bool save = false;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // A plain message box with one OK button and no icon.
    virtual void ShowMessage(const std::string& text) = 0;
    // A message box with the given title and the information icon.
    virtual void ShowInformation(const std::string& title, const std::string& text) = 0;
    // An error box for a failure the program cannot go on from.
    virtual void ShowError(const std::string& text) = 0;
    // A confirmation with OK and Cancel; true only for OK. Cancel is the default answer.
    virtual bool ConfirmOkCancel(const std::string& text) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(const OpenFileRequest& request) = 0;
    // A choice among `items`, shown as a list under `text`; the index chosen, or nothing
    // when the user cancelled. A prompt that cannot ask chooses nothing.
    virtual std::optional<std::size_t> ChooseItem(const std::string& text, const std::vector<std::string>& items) {
        (void)text;
        (void)items;
        return std::nullopt;
    }
};

// The real prompt: QMessageBox and QFileDialog, parented to `owner` (borrowed).
class WidgetPrompt : public Prompt {
public:
    explicit WidgetPrompt(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& title, const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool ConfirmOkCancel(const std::string& text) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    std::optional<std::size_t> ChooseItem(const std::string& text, const std::vector<std::string>& items) override;

private:
    QWidget* owner_;
};

// Turns "desc|pattern|desc|pattern" into the ";;"-separated filter of a Qt file dialog.
std::string DialogFilterFromPairs(const std::string& pairs);
