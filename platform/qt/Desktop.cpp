#include "platform/qt/Desktop.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// xdg-open started as a child of its own, not a QProcess, which would be
// killed with the program; its end is looked for on a timer, often at first
// (a missing handler answers at once), then once a second until it ends.
bool StartHandler(const QByteArray& target, std::function<void()> onFailure) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    char program[] = "xdg-open";
    QByteArray argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, onFailure, ticks = 0]() mutable {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            if (++ticks == 40) timer->setInterval(1000);
            return;
        }
        timer->stop();
        timer->deleteLater();
        const bool opened = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended == pid && !opened && onFailure) onFailure();
    });
    timer->start();
    return true;
}

}  // namespace

bool OpenWithDesktop(const std::string& path, std::function<void()> onFailure) {
    return StartHandler(QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded(), std::move(onFailure));
}

bool OpenLinkWithDesktop(const std::string& url, std::function<void()> onFailure) {
    return StartHandler(QUrl(QString::fromStdString(url)).toEncoded(), std::move(onFailure));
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
