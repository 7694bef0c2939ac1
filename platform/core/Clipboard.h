// The clipboard, as one service like Dialogs: data blocks (byte vectors)
// under numbered formats. The program installs the Qt implementation at
// start-up; tests install a fake.
//
// Formats: CF_BITMAP (2) holds a picture as the bytes of a BMP file; any
// other number (the GIF codec registers CF_GIF) holds bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using TClipboardData = std::vector<std::uint8_t>;

constexpr unsigned CF_BITMAP = 2;

// A number for a format named by its MIME type, the same for the same name,
// from 0xC000 on.
unsigned RegisterClipboardFormat(const std::string& name);
// The name a format was registered with, or "".
std::string ClipboardFormatName(unsigned format);

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The data the clipboard holds under format, or nothing.
    virtual std::optional<TClipboardData> GetData(unsigned format) = 0;
    // Puts data under format beside the other formats it holds; false when
    // the clipboard refuses it.
    virtual bool SetData(unsigned format, TClipboardData data) = 0;
    // A block of size bytes for SetData, or null when there is no memory
    // for it.
    virtual std::unique_ptr<TClipboardData> AllocBlock(std::size_t size);
};

// The installed service. Until one is installed, a fallback that holds
// nothing and refuses every block.
Clipboard& AppClipboard();
// Installs a service (not owned); nullptr puts the fallback back.
void SetAppClipboard(Clipboard* clipboard);
