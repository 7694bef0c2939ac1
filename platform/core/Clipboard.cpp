/*
 * Numbers named clipboard formats from 0xC000 in order of first registration, and keeps the
 * process-wide pointer to the installed clipboard service. Until a service is installed, calls
 * fall to a service that holds nothing.
 */
#include "platform/core/Clipboard.h"

#include <new>
#include <stdexcept>

std::unique_ptr<TClipboardData> Clipboard::AllocBlock(std::size_t size) {
    // A size of zero gives an empty block. Allocation failure or a size past the vector's limit
    // gives null instead of an exception.
    try {
        return std::make_unique<TClipboardData>(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

namespace {

std::vector<std::string>& Registered() {
    // Built on first use, so registration works even from other files' static initialisers.
    static std::vector<std::string> names;
    return names;
}

constexpr unsigned kFirstRegistered = 0xC000;

class EmptyClipboard : public Clipboard {
public:
    std::optional<TClipboardData> GetData(unsigned) override { return std::nullopt; }
    bool SetData(unsigned, TClipboardData) override { return false; }
};

EmptyClipboard gFallback;
Clipboard* gInstalled = nullptr;

}  // namespace

Clipboard& AppClipboard() { return gInstalled ? *gInstalled : gFallback; }

void SetAppClipboard(Clipboard* clipboard) { gInstalled = clipboard; }

unsigned RegisterClipboardFormat(const std::string& name) {
    std::vector<std::string>& names = Registered();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return kFirstRegistered + unsigned(i);
    names.push_back(name);
    // The first name gets 0xC000, the second 0xC001.
    return kFirstRegistered + unsigned(names.size() - 1);
}

std::string ClipboardFormatName(unsigned format) {
    const std::vector<std::string>& names = Registered();
    // Numbers below 0xC000 are rejected first, so the unsigned subtraction cannot wrap.
    if (format < kFirstRegistered || format - kFirstRegistered >= names.size()) return "";
    return names[format - kFirstRegistered];
}
