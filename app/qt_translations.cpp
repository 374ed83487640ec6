/*
 * Loads Qt's own translations for the system locale from Qt's translations folder and installs
 * them into the application.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslations(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator is parented to the application, which owns it once loaded; a failed load
        // deletes it at once.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
