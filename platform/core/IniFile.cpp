#include "platform/core/IniFile.h"

#include <fstream>

#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "[name]" → name; otherwise false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

bool Quoted(const std::string& s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// "key = value": key and value without the blanks around them; a value in
// one pair of double quotes is what stands between them, blanks included.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    if (Quoted(value)) value = value.substr(1, value.size() - 2);
    return true;
}

// The text written after '=' so that KeyValue reads value back: quoted
// when reading would otherwise lose its outer blanks or quotes.
std::string StoredValue(const std::string& value) {
    if (value != Trim(value) || Quoted(value)) return '"' + value + '"';
    return value;
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace

TIniFile::TIniFile(const std::string& path) : Path(path) { Load(); }

void TIniFile::Load() {
    Lines.clear();
    std::ifstream in(Path, std::ios::binary);
    if (!in) return;
    // A byte order mark at the start is no part of the first line; a file
    // that had one gets it back when written.
    char head[3] = {};
    in.read(head, 3);
    HasBom = in.gcount() == 3 && std::string(head, 3) == kUtf8Bom;
    in.clear();
    in.seekg(HasBom ? 3 : 0);
    std::string line;
    // Files this size are not settings; read no further.
    std::size_t total = 0;
    while (std::getline(in, line) && total < (1u << 20)) {
        total += line.size() + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(line);
    }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    bool inSection = false;
    for (const std::string& line : Lines) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            inSection = SameText(name, section);
        } else if (inSection && KeyValue(line, k, v) && SameText(k, key)) {
            return v;
        }
    }
    return def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    bool inSection = false;
    std::size_t sectionEnd = Lines.size();
    bool found = false;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(Lines[i], name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameText(name, section);
            if (inSection) sectionEnd = Lines.size();
        } else if (inSection && KeyValue(Lines[i], k, v) && SameText(k, key)) {
            Lines[i] = k + "=" + StoredValue(value);
            found = true;
            break;
        }
    }
    if (!found) {
        if (!inSection && sectionEnd == Lines.size()) {
            Lines.push_back("[" + section + "]");
            sectionEnd = Lines.size();
        }
        // Insert after the section's last non-blank line.
        std::size_t at = sectionEnd;
        while (at > 0 && Trim(Lines[at - 1]).empty()) --at;
        Lines.insert(Lines.begin() + std::ptrdiff_t(at), key + "=" + StoredValue(value));
    }
    std::string text = HasBom ? kUtf8Bom : "";
    for (const std::string& l : Lines) text += l + "\r\n";
    WriteWholeFile(Path, text.data(), text.size());
}
