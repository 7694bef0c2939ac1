/*
 * Holds the installed Dialogs service as a pointer it does not own, and a fallback that only
 * writes to standard error.
 */
#include "platform/core/Dialogs.h"

#include <cstdio>

namespace {

class StderrDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    // Buttons and icon are ignored and every question is answered Cancel; the file dialogs below
    // return a result whose Accepted is false.
    MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons, MsgIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return MsgResult::Cancel;
    }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void Beep() override {}
    FileDialogResult OpenFile(const FileDialogRequest&) override { return {}; }
    FileDialogResult SaveFile(const FileDialogRequest&) override { return {}; }
};

StderrDialogs gFallback;
Dialogs* gInstalled = nullptr;

}  // namespace

// The choice is made anew on each call, so SetAppDialogs takes effect at once.
Dialogs& AppDialogs() { return gInstalled ? *gInstalled : gFallback; }

void SetAppDialogs(Dialogs* dialogs) { gInstalled = dialogs; }

void ShowMessage(const std::string& text) { AppDialogs().ShowMessage(text); }
