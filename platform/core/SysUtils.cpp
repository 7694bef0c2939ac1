/*
 * Parses integers in decimal or hex, splits paths on '/', folds ASCII case and answers file
 * queries through stat and unlink. When DeleteFile fails it stores errno in a per-thread slot,
 * which GetLastError reads back.
 */
#include "platform/core/SysUtils.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"

namespace {
// Each thread has its own slot, so a failure on one thread never overwrites the code another
// thread reads.
thread_local int gLastError = 0;
}

bool TryStrToInt(const std::string& s, int& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects input with no digits, such as "", "-", "$" or "0x".
    if (i >= s.size()) return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // Stops once the magnitude passes INT_MAX + 1, so the 64-bit accumulator cannot overflow.
        // It allows INT_MAX + 1 so that "-2147483648" still parses; "2147483648" is then rejected
        // after the sign is applied.
        if (v > std::int64_t(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string ExtractFileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    // The dot is searched only in the name, so "a.b/c" has no extension and "x.tar.gz" gives
    // ".gz".
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    std::string name = ExtractFileName(path);
    std::size_t dot = name.find_last_of('.');
    std::string dir = ExtractFilePath(path);
    // For example, "d/x.txt" with ".bak" gives "d/x.bak", and a name without a dot simply gets ext
    // appended.
    return dir + (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool SameText(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    // Only this helper records errno; the stat-based queries leave the last error as it was.
    SetLastError(errno);
    return false;
}

std::int64_t FileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return std::int64_t(st.st_size);
}

int GetLastError() { return gLastError; }
void SetLastError(int code) { gLastError = code; }
