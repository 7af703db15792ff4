#pragma once
// Hands items to the user's desktop: a document to the application the desktop
// opens it with, and a file or folder to the file manager. Both go through the
// desktop's opener program ("xdg-open"), started with posix_spawnp and an
// argument vector, never through a shell, so no character of a path means
// anything but itself. The call does not wait for the opener: a helper thread
// collects it when it ends. The answer tells only whether the opener could be
// started.

#include <string>

namespace Platform
{

// The opener program, found on PATH when it holds no '/'. Null or empty sets
// it back to "xdg-open" (tests point it elsewhere).
void setDesktopOpener(const char* program);
std::string getDesktopOpener();

// Starts the opener with the path as its one argument.
bool openWithDesktop(const char* path);
// Shows the item in the file manager: a folder is opened, any other entry's
// containing folder is.
bool revealInFileManager(const char* path);

// The mail program ("xdg-email"), found on PATH as the opener is. Null or
// empty sets it back.
void setDesktopMailer(const char* program);
std::string getDesktopMailer();
// Starts the mail program with a new message: "--subject", "--body" and
// "--attach" each followed by its text as one argument (left out when null or
// empty), then the address as a "mailto:" address. False when the address is
// empty or the program could not be started.
bool mailWithDesktop(const char* address, const char* subject, const char* body, const char* attachment);

} // namespace Platform
