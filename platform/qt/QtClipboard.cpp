/*
 * Maps clipboard formats to Qt MIME data. CF_BITMAP goes through the clipboard image, turned into
 * BMP bytes on reading and decoded from BMP bytes on writing. Any other format is stored as raw
 * bytes under MimeType. Because setMimeData replaces everything, SetData rebuilds the contents by
 * copying each existing format and the image before adding the new one.
 */
#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>


QString QtClipboard::MimeType(unsigned format) {
    const std::string name = ClipboardFormatName(format);
    if (!name.empty()) return QString::fromStdString(name);
    // An unregistered format gets a private type named by its number, so format 49 becomes
    // "application/x-vedozid-format-49".
    return QStringLiteral("application/x-vedozid-format-%1").arg(format);
}

std::optional<TClipboardData> QtClipboard::GetData(unsigned format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return std::nullopt;
    if (format == CF_BITMAP) {
        if (!mime->hasImage()) return std::nullopt;
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (image.isNull()) return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The image is converted to RGB32 before saving as BMP; if encoding fails, the read
        // reports no data.
        if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) return std::nullopt;
        return TClipboardData(bytes.begin(), bytes.end());
    }
    const QString type = MimeType(format);
    if (!mime->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = mime->data(type);
    return TClipboardData(bytes.begin(), bytes.end());
}

bool QtClipboard::SetData(unsigned format, TClipboardData data) {
    // The formats already there stay beside the new one.
    auto* mime = new QMimeData;
    if (const QMimeData* old = QGuiApplication::clipboard()->mimeData()) {
        for (const QString& type : old->formats()) mime->setData(type, old->data(type));
        if (old->hasImage()) mime->setImageData(old->imageData());
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    if (format == CF_BITMAP) {
        QImage image;
        if (!image.loadFromData(bytes, "BMP")) {
            delete mime;
            return false;
        }
        mime->setImageData(image);
    } else {
        mime->setData(MimeType(format), bytes);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}
