/*
 * Builds the HTML page that embeds the Flash movie, and writes frames as JPEG files. HtmlPageLines
 * takes the first template half from the compiled-in resources, puts the percent-encoded movie
 * name twice around the embed tag's opening, then adds the second half. HtmlPageText joins those
 * lines with CR LF, and WriteHtmlPage hands the bytes to WriteWholeFile.
 */
#include "export/FlashMovie.h"

#include <QFile>

#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureWriter.h"

static void InitHtmlResources() { Q_INIT_RESOURCE(export); }

namespace {

// The two halves of the page, lines split at CR LF.
std::vector<std::string> PageHalf(const char* name) {
    // The resource must be registered before the first lookup; the flag keeps Q_INIT_RESOURCE to a
    // single call.
    static bool ready = false;
    if (!ready) {
        InitHtmlResources();
        ready = true;
    }
    QFile f(QString(":/html/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw Exception(std::string("缺少网页模板 ") + name);
    const std::string text = f.readAll().toStdString();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits the text at each CR LF, so "a\r\nb" gives "a" and "b". A text that ends in CR LF
    // gives a final empty line, and an empty text gives one empty line.
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

}  // namespace

std::string MoviePathForPage(const std::string& page) { return ChangeFileExt(page, ".swf"); }

void ConvertBmpToJpeg(const std::string& bmp, const std::string& jpg) {
    TBitmap picture;
    picture.LoadFromFile(bmp);
    // The loaded BMP may be in any pixel format; it is set to 24 bits before the JPEG writer gets
    // it.
    picture.SetPixelFormat(pf24bit);
    SaveFrameJpeg(picture, jpg);
}

void SaveFrameJpeg(const TBitmap& frame, const std::string& jpg) { SavePictureFile(frame, jpg, TPictureFormat::Jpeg); }

std::string UrlEncodeFileName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes above 127 from being negative hex indexes. For
    // example, byte 0xE4 gives "%E4" (0xE4 >> 4 is 14, so 'E'; 0xE4 & 15 is 4) and a space gives
    // "%20".
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::string> HtmlPageLines(const std::string& movieFileName) {
    std::vector<std::string> lines = PageHalf("HtmTxt1");
    const std::string name = UrlEncodeFileName(movieFileName);
    // The first copy of the name ends the attribute that the first half leaves open. The second
    // copy follows the embed tag's src.
    lines.push_back(name);
    lines.push_back("\"><param name=quality value=high><embed src=\"");
    lines.push_back(name);
    for (const std::string& l : PageHalf("HtmTxt2")) lines.push_back(l);
    return lines;
}

std::string HtmlPageText(const std::string& movieFileName) {
    std::string text;
    for (const std::string& line : HtmlPageLines(movieFileName)) text += line + "\r\n";
    return text;
}

void WriteHtmlPage(const std::string& page, const std::string& movieFileName) {
    const std::string text = HtmlPageText(movieFileName);
    WriteWholeFile(page, text.data(), text.size());
}
