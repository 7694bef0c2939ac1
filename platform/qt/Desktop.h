// The desktop's handlers: opening a document, folder or link with the
// program the desktop associates with it, and starting helper programs with
// an argument list (never through a shell).
#pragma once

#include <string>
#include <vector>

// Opens a file or folder with the desktop's handler; false when none took it.
bool OpenWithDesktop(const std::string& path);
// Opens a web or mail link with the desktop's handler.
bool OpenLinkWithDesktop(const std::string& url);

struct ProgramResult {
    bool Started = false;   // the program could be started at all
    bool Finished = false;  // it ended within the time given
    int ExitCode = -1;
    std::string Output;     // what it wrote (standard output and error)
};
// Runs a program found on PATH with the arguments as they are and waits up
// to waitMs for it to end; a program still running then is left running.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, int waitMs);
