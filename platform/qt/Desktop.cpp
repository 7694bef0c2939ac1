#include "platform/qt/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

bool OpenWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool OpenLinkWithDesktop(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, int waitMs) {
    ProgramResult result;
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    // Owned by the application, so a program that outlives the wait is not
    // killed; it deletes itself when it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(QString::fromStdString(program), args, QIODevice::ReadOnly);
    if (!process->waitForStarted(5000)) {
        result.Output = process->errorString().toStdString();
        delete process;
        return result;
    }
    result.Started = true;
    if (process->waitForFinished(waitMs)) {
        result.Finished = true;
        result.ExitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.Output = process->readAll().toStdString();
    }
    return result;
}
