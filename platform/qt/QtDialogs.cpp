/*
 * Implements the Dialogs service with QMessageBox and QFileDialog, each run modally with exec()
 * over the active window. The message boxes map the service's button, icon and result enums onto
 * Qt's. Both file dialogs share RunFileDialog: the starting folder comes from StartFolder with
 * DefaultDialogFolder as the fallback, and the filter is turned into Qt's form by QtFilterFrom. On
 * acceptance, the chosen folder is stored with RememberFolder.
 */
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

#include "platform/core/DialogFolders.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// This can be null when no window of the application is active; the box or dialog then has no
// parent.
QWidget* Parent() { return QApplication::activeWindow(); }

}  // namespace

std::string DefaultDialogFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder both when Qt knows no pictures location and when that path is
    // not an existing folder.
    return (!pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath()).toStdString();
}

std::string QtFilterFrom(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    // Text and patterns are taken in pairs, so a trailing text without patterns is dropped. For
    // example, "Pictures|*.bmp;*.jpg|All|*.*" becomes "Pictures (*.bmp *.jpg);;All (*.*)". An
    // empty filter yields an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;").toStdString();
}

void QtDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), Q(text), QMessageBox::Ok, Parent());
    box.exec();
}

MsgResult QtDialogs::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                MsgIcon icon) {
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
        case MsgButtons::Ok: b = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case MsgButtons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
        case MsgIcon::None: i = QMessageBox::NoIcon; break;
        case MsgIcon::Information: i = QMessageBox::Information; break;
        case MsgIcon::Warning: i = QMessageBox::Warning; break;
        case MsgIcon::Error: i = QMessageBox::Critical; break;
        case MsgIcon::Question: i = QMessageBox::Question; break;
    }
    QMessageBox box(i, Q(caption), Q(text), b, Parent());
    // Any result not listed here, Cancel included, is reported as Cancel.
    switch (box.exec()) {
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Ok: return MsgResult::Ok;
        case QMessageBox::Retry: return MsgResult::Retry;
        default: return MsgResult::Cancel;
    }
}

void QtDialogs::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), Q(text), QMessageBox::Ok, Parent());
    box.exec();
}

void QtDialogs::Beep() { QApplication::beep(); }

namespace {

FileDialogResult RunFileDialog(const FileDialogRequest& r, bool save) {
    QFileDialog dialog(Parent(), Q(r.Title), Q(StartFolder(r, DefaultDialogFolder())));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Skipping empty parts makes an empty filter give no filters at all, so the dialog keeps Qt's
    // default filter.
    const QStringList filters = Q(QtFilterFrom(r.Filter)).split(";;", Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; a value outside 1..count leaves Qt's own choice of filter.
        if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[r.FilterIndex - 1]);
    }
    if (!r.DefaultExt.empty()) dialog.setDefaultSuffix(Q(r.DefaultExt));
    if (!r.FileName.empty()) dialog.selectFile(Q(r.FileName));
    if (!r.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FileDialogResult result;
    // On a rejected dialog or an empty selection, the result goes back as default-constructed, and
    // no folder is remembered.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
    result.Accepted = true;
    result.FileName = dialog.selectedFiles().first().toStdString();
    // indexOf returns -1 for an unmatched filter, which gives 0 here; the next line raises that to
    // 1.
    result.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.FilterIndex < 1) result.FilterIndex = 1;
    // The folder is stored under the kind derived from the request's filter, so later dialogs with
    // the same kind of filter start there.
    RememberFolder(FileKindOf(r.Filter), result.FileName);
    return result;
}

}  // namespace

FileDialogResult QtDialogs::OpenFile(const FileDialogRequest& request) { return RunFileDialog(request, false); }

FileDialogResult QtDialogs::SaveFile(const FileDialogRequest& request) { return RunFileDialog(request, true); }
