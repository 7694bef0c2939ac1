// Pieces of the Flash export: the movie's path beside a page, a frame as a
// JPEG file, and the HTML page that embeds the movie.
#pragma once

#include <string>
#include <vector>

class TBitmap;

// The movie written beside a page: the page's name with the extension ".swf".
std::string MoviePathForPage(const std::string& page);

// Reads a BMP file and writes it as a JPEG file of quality 90. Throws on
// failure (the file errors, or the picture errors of the JPEG writer).
void ConvertBmpToJpeg(const std::string& bmp, const std::string& jpg);

// Writes a rendered frame as the JPEG file the movie takes (quality 90, the
// same file ConvertBmpToJpeg makes of the frame's BMP). Throws on failure.
void SaveFrameJpeg(const TBitmap& frame, const std::string& jpg);

// The movie's file name as it stands in the page: every byte outside the
// unreserved characters of a URL (letters, digits, '-', '.', '_', '~') is
// percent-encoded, so no name can break out of the attribute.
std::string UrlEncodeFileName(const std::string& name);

// The eight lines of the page for a movie file name (without folder): the
// first half of the page text, the name, the embed tag's opening, the name
// again, and the second half.
std::vector<std::string> HtmlPageLines(const std::string& movieFileName);

// The page's bytes: every line followed by CR LF.
std::string HtmlPageText(const std::string& movieFileName);

// Writes the page through a temporary file. Throws when it cannot be written.
void WriteHtmlPage(const std::string& page, const std::string& movieFileName);
