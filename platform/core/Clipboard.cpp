#include "platform/core/Clipboard.h"

#include <new>
#include <stdexcept>

std::unique_ptr<TClipboardData> Clipboard::AllocBlock(std::size_t size) {
    try {
        return std::make_unique<TClipboardData>(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

namespace {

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
