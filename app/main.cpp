// The program's entry point: the splash form first (it is shown by the main
// window's create event), then the main window and the dialogs in their
// fixed order, then the event loop until the main window closes.
#include <QApplication>
#include <exception>

#include "app/AdjustUnit.h"
#include "app/CropUnit.h"
#include "app/CustomSizeUnit.h"
#include "app/FlashUnit.h"
#include "app/Unit1.h"
#include "app/WizardUnit.h"
#include "export/ExportUnit.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/qt/GLContext.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtMainThread.h"
#include "platform/qt/Translations.h"

int main(int argc, char** argv) {
    PrepareOpenGLApplication();
    QApplication app(argc, argv);
    // Qt's standard dialogs and buttons speak the interface's language.
    InstallQtTranslations(app);
    QtDialogs dialogs;
    SetAppDialogs(&dialogs);
    QtClipboard clipboard;
    SetAppClipboard(&clipboard);
    // Calls handed to the main thread by worker threads run in its event loop.
    InstallQtMainThreadQueue();
    try {
        // The splash has no owner and lives until the process ends.
        Flash = new TFlash(nullptr);
        QApplication::processEvents();
        QApplication::setApplicationName("Vedozid");
        QApplication::setApplicationDisplayName("Vedozid");

        TForm1 main;
        TCropForm cropForm(&main);
        CropForm = &cropForm;
        TAdjustForm adjustForm(&main);
        AdjustForm = &adjustForm;
        TWizard wizard(&main);
        TExport exportForm(&main);
        Export = &exportForm;
        TCustomSize customSize(&main);
        CustomSize = &customSize;
        main.show();
        app.exec();
        CustomSize = nullptr;
        Export = nullptr;
    } catch (const std::exception& e) {
        // Only the program's own words are shown; a library's are not.
        AppDialogs().ShowError(ShownText(e, ""));
    } catch (...) {
        AppDialogs().ShowError("");
    }
    SetAppClipboard(nullptr);
    SetAppDialogs(nullptr);
    RemoveRunTempDir();
    return 0;
}
