// Sending an exported file as an e-mail attachment through the desktop's
// mail client (xdg-email), which shows its own compose window.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A mail request: name=value entries with the names To, Subject, Body and
// Attachment0, Attachment1, ... (numbered from 0; the first missing or empty
// one ends the list).
class MailRequest {
public:
    void Set(const std::string& name, const std::string& value);
    std::string Value(const std::string& name) const;  // "" when missing

private:
    std::vector<std::pair<std::string, std::string>> Entries;
};

// The mail client's arguments for a request: --subject, --body and one
// --attach per attachment in order, then the address when there is one.
std::vector<std::string> MailClientArguments(const MailRequest& request);

// Hands the request to the mail client. 0 when it took it; otherwise a
// message box says why (no mail client, a missing attachment, the client's
// own failure) and the result is not 0.
int SendMail(const MailRequest& request);

// The subject of a mailed export: the product's web address.
extern const char* const kProductWebAddress;
