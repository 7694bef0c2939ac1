#include "platform/core/IniFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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
constexpr std::size_t kMaxIniBytes = 1 << 20;

}  // namespace

TIniFile::TIniFile(const std::string& path) : Path(path) { Load(); }

void TIniFile::Load() {
    Lines.clear();
    std::ifstream in(Path, std::ios::binary);
    if (!in) return;
    // Settings fit in far less: only the first kMaxIniBytes are read, so a
    // huge file (or one without end, or one long line) costs no more.
    std::string text(kMaxIniBytes, '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    // A byte order mark at the start is no part of the first line; a file
    // that had one gets it back when written.
    HasBom = text.compare(0, 3, kUtf8Bom) == 0;
    std::size_t at = HasBom ? 3 : 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
        at = end + 1;
    }
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const std::string v = ReadString(section, key, std::string());
    std::size_t i = v.find_first_not_of(" \t");
    if (i == std::string::npos) return def;
    const bool negative = v[i] == '-';
    if (negative) ++i;
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return def;
    std::int64_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = std::min<std::int64_t>(n * 10 + (v[i] - '0'), std::int64_t(INT_MAX) + 1);
    if (negative) n = -n;
    return int(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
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
