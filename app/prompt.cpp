/*
 * Implements the real Prompt with modal Qt dialogs parented to the borrowed owner, and turns the
 * window's "description|pattern" filter texts into Qt's file-dialog filter form. Each box or
 * dialog is built on the stack and run with exec, so each call blocks until answered. Cancelling a
 * file or item choice gives an empty optional.
 */
#include "app/prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>
#include <QMessageBox>
#include <QString>

#include "app/import_steps.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string DialogFilterFromPairs(const std::string& pairs) {
    std::string filter;
    std::size_t start = 0;
    // Each pass takes one description and the pattern after it; start is set past the end (size +
    // 1) once no further bar is found, which ends the loop.
    while (start <= pairs.size()) {
        std::size_t bar = pairs.find('|', start);
        std::string description = pairs.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::string pattern;
        if (bar != std::string::npos) {
            std::size_t next = pairs.find('|', bar + 1);
            pattern = pairs.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            start = next == std::string::npos ? pairs.size() + 1 : next + 1;
        } else {
            start = pairs.size() + 1;
        }
        // "*.*" means every file on Windows; on Linux that is "*".
        if (pattern == "*.*")
            pattern = "*";
        std::string suffix = "(" + pattern + ")";
        // A description that already ends with its pattern in parentheses is kept as is. For
        // example, "Books (*.mdb)|*.mdb" stays "Books (*.mdb)", and "Text|*.txt|All|*.*" becomes
        // "Text (*.txt);;All (*)". A description with no pattern stays bare.
        bool namesPattern = description.size() >= suffix.size() &&
                            description.compare(description.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (!filter.empty())
            filter += ";;";
        filter += namesPattern || pattern.empty() ? description : description + " " + suffix;
    }
    return filter;
}

void WidgetPrompt::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, Q(kWindowTitle), Q(text), QMessageBox::Ok, owner_);
    box.exec();
}

void WidgetPrompt::ShowInformation(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, Q(title), Q(text), QMessageBox::Ok, owner_);
    box.exec();
}

void WidgetPrompt::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, Q(kWindowTitle), Q(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool WidgetPrompt::ConfirmOkCancel(const std::string& text) {
    QMessageBox box(QMessageBox::Question, Q(kWindowTitle), Q(text), QMessageBox::Ok | QMessageBox::Cancel, owner_);
    // Every question asks before something is lost: Enter and Escape keep what is there.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Escape is mapped to Cancel, so only an explicit OK returns true.
    return box.exec() == QMessageBox::Ok;
}

std::optional<std::string> WidgetPrompt::OpenFile(const OpenFileRequest& request) {
    QFileDialog dialog(owner_, Q(request.title), Q(request.folder), Q(DialogFilterFromPairs(request.filter)));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets typed names through in both open and save mode.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.save) {
        dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("保存"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog.setDefaultSuffix(Q(request.defaultSuffix));
    if (!request.fileName.empty())
        dialog.selectFile(Q(request.fileName));
    // A rejected dialog, or an accepted one with no selection, counts as cancelled; otherwise only
    // the first selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::size_t> WidgetPrompt::ChooseItem(const std::string& text, const std::vector<std::string>& items) {
    QStringList choices;
    for (const std::string& item : items)
        choices << Q(item);
    bool chosen = false;
    // The list is not editable and starts on the first item; chosen stays false when the user
    // cancels.
    const QString answer = QInputDialog::getItem(owner_, Q(kWindowTitle), Q(text), choices, 0, false, &chosen);
    if (!chosen)
        return std::nullopt;
    // The index comes from looking the answer up in the list, so with duplicate items the first
    // match wins; an answer not in the list gives nothing.
    const auto index = choices.indexOf(answer);
    return index < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(index));
}
