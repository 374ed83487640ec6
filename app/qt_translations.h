// Qt's own texts (the buttons of message boxes, the whole file dialog) in the user's
// language, from the translations the system's Qt packages install.
#pragma once

class QCoreApplication;

// Installs Qt's translations for the system locale into `application`; without them
// (not installed, or an English locale) Qt's texts stay as they are. True when loaded.
bool LoadQtTranslations(QCoreApplication& application);
