#include "audio/plugins/host/qebpluginlocations.h"

#include "../plugintesting.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

using Veltraxon::FUID;
namespace fs = std::filesystem;

namespace
{

// A registered class that names its own maker.
class VendorClass : public FComponentDescription
{
public:
    VendorClass(const char* name, const char16* vendor, const char* classId)
        : FComponentDescription("Audio Module Class", name, nullptr, kManyInstances, classId), vendor(vendor)
    {
    }
    const char16* getVendor() const override { return vendor.text16(); }

private:
    Veltraxon::String vendor;
};

// Registers a class under a fresh identifier; the registry keeps it.
FUID registerClass(const char* name, const char16* vendor)
{
    FUID id;
    EXPECT_TRUE(id.generate());
    FComponentRegistry::instance()->addDescription(new VendorClass(name, vendor, id.toTUID()));
    return id;
}

std::string native(const FNPath* path)
{
    std::string text;
    if (path) path->toNative(text);
    return text;
}

std::string nativeAt(const CmArray& list, int32 index)
{
    return native(static_cast<FNPath*>(list.at(index)));
}

// Every domain in a temporary folder: the user's data folder, the local
// domain and the application's Contents folder.
class PluginLocations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.set(Platform::kUserDataFolder, temp.at("user/share")));
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, temp.at("app/Contents")));
        QebPluginLocations::setLocalDomainFolder(temp.at("local").c_str());
        list.ownership = 1;
    }
    void TearDown() override { QebPluginLocations::setLocalDomainFolder(nullptr); }

    QuivraTesting::TempFolder temp{"pluginlocations"};
    QuivraTesting::ScopedStandardFolders folders;
    CmArray list;
};

} // namespace

TEST_F(PluginLocations, DomainFoldersFollowTheXdgLayoutAndAreMadeWhenMissing)
{
    struct Case
    {
        int32 domain;
        bool presets;
        const char* expected; // below the temporary folder; null: none
        const char* made;     // the folder the lookup makes
    };
    const Case cases[] = {
        {QebPluginLocations::kUserDomain, true, "user/share/QEB3 Presets", "user/share/QEB3 Presets"},
        {QebPluginLocations::kUserDomain, false, "user/share/QEB3", "user/share"},
        {QebPluginLocations::kLocalDomain, true, "local/QEB3 Presets", "local/QEB3 Presets"},
        {QebPluginLocations::kLocalDomain, false, "local/QEB3", "local"},
        {QebPluginLocations::kNetworkDomain, true, nullptr, nullptr},
        {QebPluginLocations::kNetworkDomain, false, nullptr, nullptr},
        {0, true, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.domain) + (c.presets ? " presets" : " plug-ins"));
        FNPath* folder = QebPluginLocations::findAudioFolder(c.domain, c.presets);
        if (!c.expected)
        {
            EXPECT_EQ(folder, nullptr);
            continue;
        }
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(folder->isFolder());
        EXPECT_EQ(native(folder), temp.at(c.expected));
        EXPECT_TRUE(fs::is_directory(temp.at(c.made)));
        folder->release();
    }
    // Only the domain's own folder is made, not our plug-in folder inside it.
    EXPECT_FALSE(fs::exists(temp.at("user/share/QEB3")));
}

TEST_F(PluginLocations, PresetFoldersListTheDomainsInOrderThenTheFactoryFolder)
{
    EXPECT_EQ(QebPluginLocations::addPresetFolders(list), 3);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(nativeAt(list, 0), temp.at("user/share/QEB3 Presets"));
    EXPECT_EQ(nativeAt(list, 1), temp.at("local/QEB3 Presets"));
    EXPECT_EQ(nativeAt(list, 2), temp.at("app/Contents/QEB3 Presets"));

    EXPECT_TRUE(QebPluginLocations::addApplicationPlugInFolder(list));
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(nativeAt(list, 3), temp.at("app/Contents/QEB3"));
}

TEST_F(PluginLocations, ADomainFolderThatCannotBeMadeIsLeftOut)
{
    // The local domain is a file: nothing can be made below it.
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("blocked"), "x"));
    QebPluginLocations::setLocalDomainFolder(temp.at("blocked").c_str());
    EXPECT_EQ(QebPluginLocations::findAudioFolder(QebPluginLocations::kLocalDomain, true), nullptr);
    EXPECT_EQ(QebPluginLocations::addPresetFolders(list), 2);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(nativeAt(list, 0), temp.at("user/share/QEB3 Presets"));
    EXPECT_EQ(nativeAt(list, 1), temp.at("app/Contents/QEB3 Presets"));
}

TEST_F(PluginLocations, PresetSubfoldersTurnDotsIntoUnderscores)
{
    const FUID id = registerClass("My.Synth", u"A.B Audio");
    FNPath* folder = QebPluginLocations::getUserPresetFolder(id);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(native(folder), temp.at("user/share/QEB3 Presets/A_B Audio/My_Synth"));
    folder->release();

    // A separator or a leading "." cannot climb out of the presets folder.
    const FUID climbing = registerClass("../x/y", u" ..");
    FNPath base = FNPath::fromNative(temp.at("presets"), FPath::kFolder);
    ASSERT_TRUE(QebPluginLocations::appendPresetSubfolder(base, climbing));
    EXPECT_EQ(native(&base), temp.at("presets/__/___x_y"));
}

TEST_F(PluginLocations, AnUnknownClassHasNoPresetFolderAndNoBundleFolder)
{
    FUID unknown;
    ASSERT_TRUE(unknown.generate());
    EXPECT_EQ(QebPluginLocations::getUserPresetFolder(unknown), nullptr);
    FNPath folder = FNPath::fromNative(temp.at("presets"), FPath::kFolder);
    EXPECT_FALSE(QebPluginLocations::appendPresetSubfolder(folder, unknown));
    EXPECT_EQ(native(&folder), temp.at("presets"));

    // The two domain folders are still listed.
    EXPECT_EQ(QebPluginLocations::addRemoteXmlFolders(list, unknown), 2);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(nativeAt(list, 0), temp.at("user/share/QEB XMLs"));
    EXPECT_EQ(nativeAt(list, 1), temp.at("local/QEB XMLs"));
}

TEST_F(PluginLocations, AClassWithoutVendorOrNameHasNoPresetFolder)
{
    for (const FUID& id : {registerClass("Nameless Maker", u""), registerClass(" ", u"Maker")})
    {
        EXPECT_EQ(QebPluginLocations::getUserPresetFolder(id), nullptr);
        FNPath folder = FNPath::fromNative(temp.at("presets"), FPath::kFolder);
        EXPECT_FALSE(QebPluginLocations::appendPresetSubfolder(folder, id));
        EXPECT_EQ(native(&folder), temp.at("presets"));
    }
}

TEST_F(PluginLocations, RemoteXmlFoldersEndInsideTheBundleOfAKnownClass)
{
    plugintesting::InstalledPlugin plugin("QvGain");
    ASSERT_GT(plugin.scanned, 0);
    EXPECT_EQ(QebPluginLocations::addRemoteXmlFolders(list, plugin.component()), 3);
    ASSERT_EQ(list.count(), 3);
    const std::string bundleFolder = nativeAt(list, 2);
    const std::string tail = "/" + plugin.name + ".bundle/Contents/Resources/QEB XMLs";
    ASSERT_GE(bundleFolder.size(), tail.size());
    EXPECT_EQ(bundleFolder.substr(bundleFolder.size() - tail.size()), tail);
}

TEST_F(PluginLocations, SharingListsTakeTheirOwnReference)
{
    CmArray shared;
    shared.ownership = 2;
    EXPECT_EQ(QebPluginLocations::addPresetFolders(shared), 3);
    // The list holds the only reference; releasing each once ends it.
    for (int32 i = 0; i < shared.count(); ++i)
        EXPECT_EQ(shared.at(i)->retain(), 2);
    for (int32 i = 0; i < shared.count(); ++i)
        shared.at(i)->releaseRef();
}

TEST(PluginFileTypes, AreThePresetFileModulesOwnRegisteredOnce)
{
    // The program's start-up records register the preset type.
    FInitializer::runAll();
    EXPECT_EQ(&QebPluginLocations::getPlugInFileType(), &QebPresetFileTypes::plugIn());
    EXPECT_EQ(&QebPluginLocations::getPresetFileType(), &QebPresetFileTypes::preset());
    EXPECT_EQ(&QebPluginLocations::getXmlFileType(), &QebPresetFileTypes::xml());
    EXPECT_EQ(FFileType::findRegistered(u"qebpreset"), &QebPresetFileTypes::preset());
    EXPECT_EQ(FFileType::findRegistered(u"application/x-qeb3-preset"), &QebPresetFileTypes::preset());

    struct Case
    {
        const FFileType& type;
        const char16* name;
        const char16* extension;
    };
    const Case cases[] = {
        {QebPluginLocations::getPlugInFileType(), u"QEB3 Plug-In", u"qeb3"},
        {QebPluginLocations::getPresetFileType(), u"QEB3 Preset", u"qebpreset"},
        {QebPluginLocations::getXmlFileType(), u"QEB XML File", u"xml"},
    };
    for (const Case& c : cases)
    {
        FFileType probe(u"", u"", c.extension, c.extension);
        EXPECT_TRUE(c.type.matches(probe)) << Veltraxon::String(c.name).text8();
    }
}

TEST(PluginScannerComponent, IsNullWithoutTheManagerComponent)
{
    ASSERT_EQ(FComponentRegistry::instance()->findById(QebPluginLocations::kScannerComponentId), nullptr);
    EXPECT_EQ(QebPluginLocations::getScannerComponent(), nullptr);
}
