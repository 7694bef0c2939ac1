// The Dialogs service on Qt: message boxes, the error box, the beep and the
// file dialogs, all modal over the active window. A file dialog starts in
// the folder last used for its kind of file (platform/core/DialogFolders.h),
// else in DefaultDialogFolder(), and remembers the folder chosen.
#pragma once

#include "platform/core/Dialogs.h"

class QtDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void ShowError(const std::string& text) override;
    void Beep() override;
    FileDialogResult OpenFile(const FileDialogRequest& request) override;
    FileDialogResult SaveFile(const FileDialogRequest& request) override;
};

// The user's pictures folder (XDG_PICTURES_DIR), or the home folder when
// there is none.
std::string DefaultDialogFolder();

// Turns a filter "Text|*.a;*.b|Text 2|*.c" into Qt's "Text (*.a *.b);;Text 2 (*.c)".
std::string QtFilterFrom(const std::string& filter);
