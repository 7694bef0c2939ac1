/*
 * Finds the program's folders from /proc/self/exe, the environment and which files exist. It holds
 * two globals: a data-root override, and the run's temporary folder, which is kept behind a mutex.
 */
#include "platform/core/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/core/SysUtils.h"

namespace fs = std::filesystem;

namespace {
std::string gDataRootOverride;
std::string gTempDir;
std::mutex gTempMutex;
}  // namespace

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, "./" is returned.
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}

std::string DataRoot() {
    if (!gDataRootOverride.empty()) return gDataRootOverride;
    std::string dir = ExecutableDir();
    if (DirectoryExists(dir + "Data")) return dir;
    std::string shared = dir + "../share/vedozid/";
    if (DirectoryExists(shared)) return shared;
    return dir;
}

void SetDataRoot(const std::string& root) {
    gDataRootOverride = root;
    if (!gDataRootOverride.empty() && gDataRootOverride.back() != '/') gDataRootOverride += '/';
}

std::string DataPath(const std::string& relative) {
    std::string r = relative;
    for (char& c : r)
        if (c == '\\') c = '/';
    while (!r.empty() && r.front() == '/') r.erase(r.begin());
    // Example: "\Data\Arrow\Yellow.png" becomes "Data/Arrow/Yellow.png" appended to the root.
    return DataRoot() + r;
}

std::string UserConfigFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME is used, or "." when HOME
    // is unset or empty.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/vedozid/config.ini";
}

std::string ConfigFilePath() {
    std::string user = UserConfigFilePath();
    if (FileExists(user)) return user;
    std::string beside = ExecutableDir() + "config.ini";
    if (FileExists(beside)) return beside;
    // When neither file exists the user path is still returned, and reading it finds no settings.
    return user;
}

std::string WritableConfigFilePath() {
    const std::string user = UserConfigFilePath();
    std::error_code ec;
    fs::create_directories(fs::path(user).parent_path(), ec);
    const std::string beside = ExecutableDir() + "config.ini";
    // Errors from creating the folder and from the copy are ignored; the user path is returned
    // regardless.
    if (!FileExists(user) && FileExists(beside)) fs::copy_file(beside, user, ec);
    return user;
}

std::string RunTempDir() {
    std::lock_guard<std::mutex> lock(gTempMutex);
    if (!gTempDir.empty()) return gTempDir;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vedozid-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure "/tmp/" is returned but not remembered, so the next call tries again.
    if (!mkdtemp(name.data())) return "/tmp/";
    gTempDir = std::string(name.data()) + "/";
    // Exit removal is registered once; it removes whatever folder is current at exit, including
    // one made after an earlier RemoveRunTempDir.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveRunTempDir);
    }
    return gTempDir;
}

void RemoveRunTempDir() {
    std::lock_guard<std::mutex> lock(gTempMutex);
    if (gTempDir.empty()) return;
    std::error_code ec;
    fs::remove_all(gTempDir, ec);
    gTempDir.clear();
}
