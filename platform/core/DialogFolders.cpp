/*
 * Sorts a file dialog into a kind by the extensions in its filter, and keeps one folder per kind
 * in the settings section "Folders" under the kind's key. FileKindOf tests the filter's extensions
 * against kKinds in table order. RememberFolder stores the folder of a chosen file, and
 * RememberedFolder gives it back while it exists. StartFolder prefers the request's InitialDir and
 * falls back to the caller's folder.
 */
#include "platform/core/DialogFolders.h"

#include <initializer_list>
#include <iterator>
#include <vector>

#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

namespace {

const char* const kSection = "Folders";

// In the order the kinds are tested; Other matches what none of them does.
struct KindEntry {
    FileKind Kind;
    const char* Key;
    std::initializer_list<const char*> Extensions;
};
// Table order decides ties: "Pictures|*.png;*.gif" matches Pictures through png before Movies is
// tested, and Other's empty list never matches.
const KindEntry kKinds[] = {
    {FileKind::Projects, "Projects", {"mph"}},
    {FileKind::Pictures, "Pictures", {"jpg", "jpeg", "bmp", "png", "tif", "tiff"}},
    {FileKind::Movies, "Movies", {"gif", "swf", "avi", "html", "htm"}},
    {FileKind::Other, "Files", {}},
};

// Every FileKind value has a row here; the last row is returned only for a value that is not in
// the table.
const KindEntry& EntryOf(FileKind kind) {
    for (const KindEntry& e : kKinds)
        if (e.Kind == kind) return e;
    return kKinds[std::size(kKinds) - 1];
}

std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The lower-case extensions of the patterns ("*.jpg;*.jpeg") that stand in
// every second field of "Text|patterns|Text 2|patterns 2".
std::vector<std::string> FilterExtensions(const std::string& filter) {
    // The filter is split at every '|': "Pics|*.jpg;*.png|All|*.*" gives four fields, and only
    // fields 1 and 3 are read, which yields "jpg", "png" and "*".
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        fields.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> extensions;
    for (std::size_t i = 1; i < fields.size(); i += 2) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t semi = fields[i].find(';', from);
            const std::string pattern =
                Trimmed(fields[i].substr(from, semi == std::string::npos ? std::string::npos : semi - from));
            // Only the text after the last dot counts, so "*.tar.gz" gives "gz"; a pattern without
            // a dot adds nothing.
            const std::size_t dot = pattern.rfind('.');
            if (dot != std::string::npos) extensions.push_back(LowerCase(pattern.substr(dot + 1)));
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
    }
    return extensions;
}

bool Lists(const KindEntry& entry, const std::vector<std::string>& extensions) {
    for (const std::string& e : extensions)
        for (const char* known : entry.Extensions)
            if (e == known) return true;
    return false;
}

}  // namespace

FileKind FileKindOf(const std::string& filter) {
    const std::vector<std::string> extensions = FilterExtensions(filter);
    for (const KindEntry& entry : kKinds)
        if (Lists(entry, extensions)) return entry.Kind;
    return FileKind::Other;
}

std::string RememberedFolder(FileKind kind) {
    const std::string folder = TIniFile(ConfigFilePath()).ReadString(kSection, EntryOf(kind).Key, "");
    return !folder.empty() && DirectoryExists(folder) ? folder : std::string();
}

void RememberFolder(FileKind kind, const std::string& chosenFile) {
    std::string folder = ExtractFilePath(chosenFile);
    // A trailing '/' is dropped except from the root "/" itself; after that, a folder that is
    // empty or not absolute is not kept.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A settings line cannot hold a line break; such a folder is not kept.
    if (folder.empty() || folder[0] != '/' || folder.find_first_of("\r\n") != std::string::npos) return;
    const char* key = EntryOf(kind).Key;
    // An unchanged folder is not written again, so the settings file is not rewritten, or first
    // copied, on every dialog.
    if (TIniFile(ConfigFilePath()).ReadString(kSection, key, "") == folder) return;
    TIniFile(WritableConfigFilePath()).WriteString(kSection, key, folder);
}

std::string StartFolder(const FileDialogRequest& request, const std::string& fallback) {
    // InitialDir is used as given, without checking that it exists.
    if (!request.InitialDir.empty()) return request.InitialDir;
    const std::string remembered = RememberedFolder(FileKindOf(request.Filter));
    return remembered.empty() ? fallback : remembered;
}
