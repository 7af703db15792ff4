#pragma once
// Loadable bundles on Linux. A bundle is a folder "Name.<ext>" whose code is
// "Contents/x86_64-linux/Name.so" and whose resources lie in
// "Contents/Resources/". Its code is opened with every symbol bound at once and
// kept out of the global namespace, so two bundles may export the same names.
// Plain shared libraries are opened the same way; they are never closed, as
// code of theirs may still be referenced after their user is gone.
// Paths are UTF-8.

#include <string>

namespace Platform
{

class Bundle
{
public:
    Bundle() = default;
    ~Bundle() { close(); }
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // Loads the bundle's code; false (nothing open) when the folder has none or
    // it cannot be loaded. A bundle already open is closed first.
    bool open(const std::string& bundlePath);
    void close();
    bool isOpen() const { return handle != nullptr; }

    // The address of an exported function, or null.
    void* lookup(const char* name) const;

    // The path of the code file of a bundle folder (whether it exists or not);
    // false when the path names no folder leaf.
    static bool executablePath(const std::string& bundlePath, std::string& result);
    // A folder whose code file exists.
    static bool isBundle(const std::string& path);

private:
    void* handle = nullptr;
};

// Opens a shared library by path, every symbol bound at once; null when it
// cannot be loaded. A path without '/' is searched in the system's library
// folders, so callers that mean the current folder say "./".
void* openLibrary(const std::string& path);
// The address of a symbol of an open library, exactly as named; null when
// unknown.
void* librarySymbol(void* library, const char* name);
// The file of the loaded object (program or library) that holds `address`;
// false when none does.
bool fileOfAddress(const void* address, std::string& path);

} // namespace Platform
