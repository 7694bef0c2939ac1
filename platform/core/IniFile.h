// A small ini file reader and writer. Reading never creates the file; writing
// keeps every other line (comments, other sections, blank lines) as it stood.
// Lines are read as the Windows private-profile functions read them: blanks
// around section names, keys and values do not count, a value in one pair of
// double quotes is what stands between them, and a UTF-8 byte order mark at
// the start of the file is skipped.
#pragma once

#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const std::string& path);
    const std::string& FileName() const { return Path; }

    // The value of Key in Section (names compared without regard to ASCII
    // case; `Key = " 1" ` gives " 1"), or Default when the file, the section
    // or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value read as the private-profile integer reader reads it: blanks
    // in front skipped, an optional minus sign, then the leading digits
    // (" 7", "1x" give 7 and 1; beyond 32 bits the nearest end); Default
    // when the key is missing or its value starts with no digit ("", "abc").
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Sets the value and writes the file at once (through a temporary file).
    // A value with blanks at either end, or in quotes, is written in quotes,
    // so that ReadString gives it back as it was.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    void Load();
    std::string Path;
    std::vector<std::string> Lines;
    bool HasBom = false;
};
