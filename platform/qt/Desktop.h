// The desktop's handlers: opening a document, folder or link with the
// program the desktop associates with it, and starting helper programs with
// an argument list (never through a shell).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Opens a file or folder with the desktop's handler (xdg-open); false when
// the handler cannot be started. The handler runs on its own and outlives
// the program; when it ends saying it could not open the target (no
// program for that kind of file or link), onFailure runs later on the GUI
// thread.
bool OpenWithDesktop(const std::string& path, std::function<void()> onFailure = {});
// Opens a web or mail link with the desktop's handler, as above.
bool OpenLinkWithDesktop(const std::string& url, std::function<void()> onFailure = {});

struct ProgramResult {
    bool Started = false;   // the program could be started at all
    bool Finished = false;  // it ended within the time given
    int ExitCode = -1;
    std::string Output;     // what it wrote (standard output and error)
};
// Runs a program found on PATH with the arguments as they are and waits up
// to waitMs for it to end; a program still running then is left running.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, int waitMs);
