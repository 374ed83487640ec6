// Renders the import window offscreen into a PNG, for the documentation:
//   QT_QPA_PLATFORM=offscreen qv_window_screenshot OUT.png [BOOK_PATH]
// The window is shown as at start, with the optional book path filled in.
#include <QApplication>
#include <QPixmap>
#include <iostream>

#include "app/main_window.h"
#include "app/path_label.h"
#include "app/prompt.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qv_window_screenshot OUT.png [BOOK_PATH]\n";
        return 2;
    }
    QApplication application(argc, argv);
    WidgetPrompt prompt;
    TfrmDataQv window("/opt/product/Import/QelvarImport", prompt, [](const std::string&) {});
    window.InitForm();
    if (argc > 2)
        window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromLocal8Bit(argv[2]));
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
