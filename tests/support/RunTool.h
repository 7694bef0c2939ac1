// Runs an independent checking tool through the shell and returns what it
// printed (standard output and error together).
#pragma once

#include <cstdio>
#include <string>

inline std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}
