// Qt's own texts (the standard dialogs' labels and buttons) in the language
// of the program's interface, from the translations installed with Qt.
#pragma once

class QCoreApplication;

// Installs Qt's Simplified Chinese catalogue ("qtbase_zh_CN" in Qt's
// translations folder) on the application; the translator lives as long as
// the application. False when the catalogue is not installed: Qt then keeps
// its English texts.
bool InstallQtTranslations(QCoreApplication& app);
