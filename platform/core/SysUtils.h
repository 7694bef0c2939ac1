// Text conversions, file-name helpers and the last-error number of the
// platform calls.
#pragma once

#include <cstdint>
#include <string>

// Strict whole-number conversion: optional blanks are not allowed, an
// optional sign, decimal digits (or "$" / "0x" followed by hex digits), and
// the value must fit 32 bits; false for anything else, value untouched.
bool TryStrToInt(const std::string& s, int& value);
std::string IntToStr(std::int64_t value);

// File names use '/'. The extension includes its dot ("" when there is none).
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with its trailing '/'
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string LowerCase(const std::string& s);  // ASCII letters only
bool SameText(const std::string& a, const std::string& b);  // ASCII case-insensitive
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);
std::int64_t FileSize(const std::string& path);  // -1 when it cannot be read

// The error number of the last failing platform call on this thread.
int GetLastError();
void SetLastError(int code);
