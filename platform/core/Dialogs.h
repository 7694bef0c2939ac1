// The one service through which the program talks to the user: messages,
// the error box, questions, the beep and the file dialogs. The program
// installs the Qt implementation at start-up; tests install a scripted fake
// that records what would have been shown and gives the answers.
#pragma once

#include <string>

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

struct FileDialogRequest {
    std::string Title;
    // Filter in the form "Description|*.ext;*.ext2|Description 2|*.x".
    std::string Filter;
    int FilterIndex = 1;  // 1-based, as the filter lists them
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;  // without the dot
    bool OverwritePrompt = false;
    bool FileMustExist = false;
};

struct FileDialogResult {
    bool Accepted = false;
    std::string FileName;
    int FilterIndex = 1;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The simple message box: the text and an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A message box with a caption, buttons and an icon.
    virtual MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // The application's error box for an exception that reached the event loop.
    virtual void ShowError(const std::string& text) = 0;
    virtual void Beep() = 0;
    virtual FileDialogResult OpenFile(const FileDialogRequest& request) = 0;
    virtual FileDialogResult SaveFile(const FileDialogRequest& request) = 0;
};

// The installed service. Until one is installed, a fallback writes every
// message to standard error and answers Cancel to questions and dialogs.
Dialogs& AppDialogs();
// Installs a service (not owned); nullptr puts the fallback back.
void SetAppDialogs(Dialogs* dialogs);

// Shorthand for AppDialogs().ShowMessage(text).
void ShowMessage(const std::string& text);
