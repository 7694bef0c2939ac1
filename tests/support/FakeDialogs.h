// A scripted Dialogs service for tests: records every message and dialog the
// program would have shown and gives queued answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/core/Dialogs.h"

class FakeDialogs : public Dialogs {
public:
    struct Shown {
        std::string Kind;  // "message", "box", "error", "beep", "open", "save"
        std::string Text;
        std::string Caption;
        FileDialogRequest Request;
        MsgButtons Buttons = MsgButtons::Ok;  // of a box
    };

    FakeDialogs() { SetAppDialogs(this); }
    ~FakeDialogs() override { SetAppDialogs(nullptr); }

    void ShowMessage(const std::string& text) override { Record({"message", text, "", {}}); }
    MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon) override {
        Record({"box", text, caption, {}, buttons});
        if (Answers.empty()) return MsgResult::Ok;
        MsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    void ShowError(const std::string& text) override { Record({"error", text, "", {}}); }
    void Beep() override { Record({"beep", "", "", {}}); }
    FileDialogResult OpenFile(const FileDialogRequest& request) override {
        Record({"open", "", request.Title, request});
        return NextFile();
    }
    FileDialogResult SaveFile(const FileDialogRequest& request) override {
        Record({"save", "", request.Title, request});
        return NextFile();
    }

    // The texts of every message, box and error, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Shown& s : Log)
            if (s.Kind == "message" || s.Kind == "box" || s.Kind == "error") t.push_back(s.Text);
        return t;
    }
    void Clear() { Log.clear(); }

    std::vector<Shown> Log;
    std::deque<MsgResult> Answers;            // for MessageBox; Ok when empty
    std::deque<FileDialogResult> FileAnswers;  // for OpenFile / SaveFile; cancelled when empty

private:
    void Record(Shown s) { Log.push_back(std::move(s)); }
    FileDialogResult NextFile() {
        if (FileAnswers.empty()) return {};
        FileDialogResult r = FileAnswers.front();
        FileAnswers.pop_front();
        return r;
    }
};
