#pragma once
// Helpers shared by the component tests: small classes to create, a stand-in
// application, and temporary folders with copies of the test plug-in bundles.

#include "base/components/fapplicationhooks.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace componenttesting
{

class Base : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Base, CmObject)
    Base() = default;
};

class Derived : public Base
{
    CM_DECLARE_CLASS_NO_RECORD(Derived, Base)
    Derived() = default;
};

class Leaf : public Derived
{
    CM_DECLARE_CLASS_NO_RECORD(Leaf, Derived)
    Leaf() = default;
};

// Records what the registry tells the application; installed for its lifetime.
class TestApplication final : public FApplicationHooks
{
public:
    explicit TestApplication(const std::string& contents = std::string()) : contents(contents)
    {
        previous = FApplicationHooks::current();
        FApplicationHooks::install(this);
    }
    ~TestApplication() { FApplicationHooks::install(previous); }

    void showStartStatus(const char16_t* text) override { statusTexts.emplace_back(text); }
    void componentAdded(FComponentDescription* description) override { added.push_back(description); }
    bool getApplicationPath(Veltraxon::String& folder) override
    {
        if (contents.empty()) return false;
        folder = Veltraxon::String();
        return folder.fromUtf8(contents.c_str());
    }

    std::string contents;
    std::vector<std::u16string> statusTexts;
    std::vector<FComponentDescription*> added;

private:
    FApplicationHooks* previous;
};

using QuivraTesting::TempFolder;

// Copies the built test module `module` into `folder` as the bundle
// "<name>.bundle"; answers the bundle's path.
inline std::string installBundle(const std::string& module, const std::string& folder,
                                 const std::string& name)
{
    namespace fs = std::filesystem;
    std::string bundle = folder + "/" + name + ".bundle";
    fs::create_directories(bundle + "/Contents/x86_64-linux");
    fs::create_directories(bundle + "/Contents/Resources");
    fs::copy_file(QuivraTesting::besideProgram(QUIVRA_TEST_MODULES) + "/" + module +
                      ".bundle/Contents/x86_64-linux/" + module + ".so",
                  bundle + "/Contents/x86_64-linux/" + name + ".so", fs::copy_options::overwrite_existing);
    return bundle;
}

// A name no other test of this process uses, so that the shared registry's
// categories and class identifiers stay apart.
inline std::string uniqueName(const char* stem)
{
    static int counter = 0;
    return std::string(stem) + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

} // namespace componenttesting
