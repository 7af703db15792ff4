#pragma once
// Loadable bundles on Linux. A bundle is a folder "Name.<ext>" whose code is
// "Contents/x86_64-linux/Name.so" and whose resources lie in
// "Contents/Resources/". Its code is opened with every symbol bound at once and
// kept out of the global namespace, so two bundles may export the same names.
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

} // namespace Platform
