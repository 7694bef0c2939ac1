// File dialogs start in the folder the user last chose a file of the same
// kind in: pictures, projects, movies, other files. The folders are kept in
// the per-user settings, section "Folders".
#pragma once

#include <string>

#include "platform/core/Dialogs.h"

enum class FileKind { Pictures, Projects, Movies, Other };

// The kind of file a dialog asks for, by the extensions of its filter's
// patterns: a project extension makes it a project dialog; a still
// picture's a picture dialog (the picture filters list GIF among the
// others); an animation's alone (GIF, Flash, AVI, the HTML page) a movie
// dialog; anything else, or no filter, Other.
FileKind FileKindOf(const std::string& filter);

// The folder a file of this kind was last chosen in, while it still
// exists; empty otherwise.
std::string RememberedFolder(FileKind kind);
// Remembers the folder of a file chosen in a dialog of this kind.
void RememberFolder(FileKind kind, const std::string& chosenFile);

// Where a dialog for the request starts: the request's own InitialDir when
// it sets one, else the folder remembered for its filter's kind, else
// fallback.
std::string StartFolder(const FileDialogRequest& request, const std::string& fallback);
