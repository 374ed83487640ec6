// Shared pieces of the program's tests: the Qt application, a product-like folder tree
// in a temporary folder, and a prompt whose answers the test sets in advance.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/prompt.h"

// Sets environment variables for its lifetime and restores them after (TZ takes effect
// at once).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The argument or environment array an exec call takes: pointers into `strings`,
// ending in nullptr. Valid while `strings` lives unchanged.
std::vector<char*> ExecArray(const std::vector<std::string>& strings);

// Creates the one QApplication of the test program on first use (offscreen platform).
void EnsureApplication();

// A temporary tree shaped like an installation:
//   <root>/Import/QelvarImport       the running program's path (not a real file)
//   <root>/ZoVovur.dat               the template (a copy of the staged one when built)
//   <root>/Old/Program/Qelvar6.exe   the old main program, with qv.mdw beside it
// Removed at destruction unless QV_KEEP_TEST_FILES is set.
class ProductTree {
public:
    ProductTree();
    ~ProductTree();
    ProductTree(const ProductTree&) = delete;
    ProductTree& operator=(const ProductTree&) = delete;

    std::filesystem::path root;
    std::string ExeFile() const { return (root / "Import" / "QelvarImport").string(); }
    std::string AppPath() const { return (root / "Import").string(); }
    std::string TemplateFile() const { return (root / "ZoVovur.dat").string(); }
    std::string OldProgram() const { return (root / "Old" / "Program" / "Qelvar6.exe").string(); }
    std::string Path(const std::string& relative) const { return (root / relative).string(); }
    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;
};

// Records what the window shows and answers with what the test queued.
class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        std::string kind;  // "message", "information", "error", "confirm", "choose"
        std::string title;
        std::string text;
    };

    void ShowMessage(const std::string& text) override { shown.push_back({"message", "", text}); }
    void ShowInformation(const std::string& title, const std::string& text) override {
        shown.push_back({"information", title, text});
    }
    void ShowError(const std::string& text) override { shown.push_back({"error", "", text}); }
    bool ConfirmOkCancel(const std::string& text) override {
        shown.push_back({"confirm", "", text});
        bool answer = !confirmAnswers.empty() && confirmAnswers.front();
        if (!confirmAnswers.empty())
            confirmAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override {
        requests.push_back(request);
        std::optional<std::string> answer;
        if (!fileAnswers.empty()) {
            answer = fileAnswers.front();
            fileAnswers.pop_front();
        }
        return answer;
    }

    std::optional<std::size_t> ChooseItem(const std::string& text, const std::vector<std::string>& items) override {
        shown.push_back({"choose", "", text});
        choices.push_back(items);
        std::optional<std::size_t> answer;
        if (!itemAnswers.empty()) {
            answer = itemAnswers.front();
            itemAnswers.pop_front();
        }
        return answer;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Shown& s : shown)
            texts.push_back(s.text);
        return texts;
    }

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<OpenFileRequest> requests;
    std::deque<std::optional<std::size_t>> itemAnswers;
    std::vector<std::vector<std::string>> choices;
};
