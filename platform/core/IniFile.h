// A small ini file reader and writer. Reading never creates the file; writing
// keeps every other line (comments, other sections, blank lines) as it stood.
#pragma once

#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const std::string& path);
    const std::string& FileName() const { return Path; }

    // The value of Key in Section (names compared without regard to ASCII
    // case; the value exactly as it follows the '='), or Default when the
    // file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Sets the value and writes the file at once (through a temporary file).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    void Load();
    std::string Path;
    std::vector<std::string> Lines;
};
