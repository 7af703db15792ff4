#pragma once
// Helpers of the scanner tests: copies of the scan test modules as plug-in
// bundles ("Name.qeb3") under names of their own, and a fixture that keeps the
// settings (where the list file lies) and the application's Contents folder
// in a temporary folder, with the scanner installed by the program's start-up
// records.

#include "../plugintesting.h"
#include "audio/plugins/scanner/qeb3scanner.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/object/finitializer.h"
#include "testsupport/settingstesting.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace scantesting
{

// A copy of a built scan module as a bundle in `folder`.
class ScanPlugin
{
public:
    ScanPlugin(const std::string& module, const std::string& folder, const char* extension = "qeb3")
    {
        static int counter = 0;
        name = module + std::to_string(getpid()) + "s" + std::to_string(++counter);
        namespace fs = std::filesystem;
        bundle = folder + "/" + name + "." + extension;
        fs::create_directories(bundle + "/Contents/x86_64-linux");
        fs::copy_file(QuivraTesting::besideProgram(QUIVRA_SCAN_MODULES) + "/" + module +
                          ".bundle/Contents/x86_64-linux/" + module + ".so",
                      bundle + "/Contents/x86_64-linux/" + name + ".so",
                      fs::copy_options::overwrite_existing);
    }

    Veltraxon::FUID classId() const { return plugintesting::classIdOf(name, 0); }
    // How often the class was initialised, in any instance.
    int initializations() const
    {
        const char* value = std::getenv(("PLUGSCAN_INIT_" + name).c_str());
        return value ? std::atoi(value) : 0;
    }
    // Whether the list file carried a scanning mark at the last initialise.
    bool sawMark() const
    {
        const char* value = std::getenv(("PLUGSCAN_MARKED_" + name).c_str());
        return value && value[0] == '1';
    }

    std::string name;
    std::string bundle;
};

class ScannerTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        plugInFolder = (application / "QEB3").string();
        std::filesystem::create_directories(plugInFolder);
        listFile = (settings / "QebPlugInfo").string();
        listVariable.set("PLUGSCAN_LIST", listFile.c_str());
        // The program's start-up installs the scanner, as it does for real.
        FPreInitializer::runAll();
        ASSERT_NE(Qeb3Scanner::installed(), nullptr);
        // The list of this test's settings folder: none yet.
        manager().reload();
    }
    void TearDown() override
    {
        QebPlugInfoManager::shutDown();
        listVariable.restore();
        SettingsFolderTest::TearDown();
    }

    static QebPlugInfoManager& manager() { return QebPlugInfoManager::instance(); }

    std::string plugInFolder;
    std::string listFile;
    QuivraTesting::ScopedEnvironment listVariable;
};

} // namespace scantesting
