/*
 * Collects name/value entries into a request, turns them into xdg-email arguments, and runs that
 * program with a 20 second wait. Failures are reported to the user in a message box.
 */
#include "export/Mail.h"

#include "platform/core/Dialogs.h"
#include "platform/qt/Desktop.h"

const char* const kProductWebAddress = "https://vedozid.example.org";

namespace {

const char* kMailProgram = "xdg-email";
// How long the mail client may take to hand over its compose window.
constexpr int kMailWaitMs = 20000;

}  // namespace

// Setting a name again replaces its value, so each name appears at most once.
void MailRequest::Set(const std::string& name, const std::string& value) {
    for (auto& e : Entries) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    Entries.emplace_back(name, value);
}

std::string MailRequest::Value(const std::string& name) const {
    for (const auto& e : Entries)
        if (e.first == name) return e.second;
    return {};
}

std::vector<std::string> MailClientArguments(const MailRequest& request) {
    std::vector<std::string> args;
    const std::string subject = request.Value("Subject"), body = request.Value("Body"), to = request.Value("To");
    if (!subject.empty()) args.insert(args.end(), {"--subject", subject});
    if (!body.empty()) args.insert(args.end(), {"--body", body});
    // Numbering stops at the first empty name: with Attachment0 and Attachment2 set but no
    // Attachment1, only Attachment0 is attached. For example, Subject "S" with Attachment0 "a.gif"
    // gives --subject S --attach a.gif.
    for (int k = 0;; ++k) {
        const std::string path = request.Value("Attachment" + std::to_string(k));
        if (path.empty()) break;
        args.insert(args.end(), {"--attach", path});
    }
    if (!to.empty()) args.push_back(to);
    return args;
}

int SendMail(const MailRequest& request) {
    const ProgramResult r = RunProgram(kMailProgram, MailClientArguments(request), kMailWaitMs);
    // A program that could not be started returns 1.
    if (!r.Started) {
        AppDialogs().MessageBox("无法启动邮件程序 (xdg-email)。请安装 xdg-utils 并设置默认邮件程序。", "发邮件给",
                                MsgButtons::Ok, MsgIcon::Warning);
        return 1;
    }
    // Only a finished run with a non-zero exit code is an error. A client still running when the
    // wait ends counts as success and returns 0.
    if (r.Finished && r.ExitCode != 0) {
        std::string why = "邮件程序未能打开邮件 (错误 " + std::to_string(r.ExitCode) + ")";
        if (!r.Output.empty()) why += ":\n" + r.Output;
        AppDialogs().MessageBox(why, "发邮件给", MsgButtons::Ok, MsgIcon::Warning);
        return r.ExitCode;
    }
    return 0;
}
