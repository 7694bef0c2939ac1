// Where the program finds its support files, keeps its settings and puts its
// temporary files.
#pragma once

#include <string>

// The folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
// The data root: the executable's folder when it holds "Data/", else
// "../share/vedozid/" beside it. Ends with '/'.
std::string DataRoot();
// Overrides the data root (tests); an empty text restores the default.
void SetDataRoot(const std::string& root);
// A support path written the Windows way ("\Data\Arrow\Yellow.png") or the
// Linux way, resolved against the data root.
std::string DataPath(const std::string& relative);

// The per-user settings file: $XDG_CONFIG_HOME/vedozid/config.ini (or
// ~/.config/vedozid/config.ini). When the user has none and the executable's
// folder holds a config.ini, that one is read.
std::string ConfigFilePath();
// The per-user settings file.
std::string UserConfigFilePath();
// The per-user settings file made ready for writing: its folder exists, and
// when the user has none yet, the config.ini beside the executable is copied
// there first so its other settings keep their values.
std::string WritableConfigFilePath();

// A private temporary folder made for this run (mode 0700), removed with its
// contents when the program exits. Ends with '/'.
std::string RunTempDir();
// Removes the run's temporary folder now (also done at exit).
void RemoveRunTempDir();
