// The clipboard service over QClipboard: CF_BITMAP travels as a QImage
// (its data blocks are BMP file bytes), a registered format as the bytes
// of the MIME type it was registered with (the GIF codec's CF_GIF is
// "image/gif"), any other under a private type.
#pragma once

#include <QString>

#include "platform/core/Clipboard.h"

class QtClipboard : public Clipboard {
public:
    std::optional<TClipboardData> GetData(unsigned format) override;
    bool SetData(unsigned format, TClipboardData data) override;

    // The MIME type of a format: its registered name, else a private one.
    static QString MimeType(unsigned format);
};
