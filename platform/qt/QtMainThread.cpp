/*
 * Connects the main-thread queue to Qt. A wake-up posts a queued call on the application object
 * that runs CheckSynchronize under Guarded. The message step runs processEvents and reports
 * whether quitting has begun.
 */
#include "platform/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

#include "platform/core/MainThread.h"
#include "platform/qt/Controls.h"

void InstallQtMainThreadQueue() {
    SetMainThreadToCurrent();
    static std::atomic<bool> quitting{false};
    // Resetting the flag lets a later install start out not quitting.
    quitting = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { quitting = true; });
    SetSynchronizeWakeUp([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [] { Guarded([] { CheckSynchronize(); }); }, Qt::QueuedConnection);
    });
    SetProcessMessages([] {
        QCoreApplication::processEvents();
        return quitting || QCoreApplication::closingDown();
    });
}
