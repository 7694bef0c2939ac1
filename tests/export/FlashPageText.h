// The HTML page the export writes around a Flash movie, as the tests expect
// it byte for byte: eight lines with CR LF, the movie's URL-encoded name on
// lines 4 and 6.
#pragma once

#include <string>

inline std::string ExpectedFlashPage(const std::string& encodedMovie) {
    return "<html><head><title></title><meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=iso-8859-1\"></head><body><div align=\"center\">\r\n"
           "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
           "codebase=\"https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=6,0,29,0\">\r\n"
           "<param name=\"movie\" value=\"\r\n" +
           encodedMovie +
           "\r\n"
           "\"><param name=quality value=high><embed src=\"\r\n" +
           encodedMovie +
           "\r\n"
           "\" quality=high pluginspage=\"https://www.adobe.com/go/getflashplayer\" "
           "type=\"application/x-shockwave-flash\"></embed>\r\n"
           "</object></div></body></html>\r\n";
}
