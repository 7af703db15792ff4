// The presets and programs of a plug-in device on the preset test plug-in:
// the file menu, the class's preset folder, saving through a temporary file,
// loading by whole state or by program data, browsing with revert, the
// import of older preset and bank files, the program-list conversion with
// its collision question, the preset actions and the kept program name and
// browser configuration in the project.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "testsupport/selectmediatesting.h"

#include "audio/media/mediabaselookup.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "audio/plugins/presets/karnboxprogramedit.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "gui/description/ftextnodes.h"
#include "audio/media/imedialist.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/presets/presetmenuvalue.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetpool.h"
#include "gui/prompt/ucommondialog.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include "../plugintesting.h"
#include "tessel/tests/audio/media/resultlisttesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;
namespace fs = std::filesystem;

namespace presetlisttesting
{

using MediaResultListTesting::pathOf;
using MediaResultListTesting::registerList;
using MediaResultListTesting::ResultList;

// The listed preset of the path; null when it is not listed.
WzMedia::IMedium* listed(WzMedia::PresetMenuValue& value, const std::string& path)
{
    WzMedia::IMediaList* list = value.getList();
    for (int32 i = 0; list && i < list->count(); ++i)
        if (pathOf(list->getMedium(i)) == path) return list->getMedium(i);
    return nullptr;
}

std::string chosenPath(WzMedia::PresetMenuValue& value)
{
    const int32 chosen = value.getValue();
    return chosen > 0 && value.getList() ? pathOf(value.getList()->getMedium(chosen - 1)) : std::string();
}

// Chooses the preset as the device's own selection does: without a notice.
void choose(WzMedia::PresetMenuValue& value, const std::string& path)
{
    value.enableNotify(false);
    EXPECT_TRUE(value.setPreset(listed(value, path))) << path;
    value.enableNotify(true);
}

} // namespace presetlisttesting

namespace
{

std::string utf8(const String& text)
{
    String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

std::string nameOf(QebCtrlInternalEffect& device)
{
    return utf8(device.getProgramNameValue()->getString());
}

std::string bytesOf(const std::string& path)
{
    return QuivraTesting::readFile(path);
}

std::string floatBytes(float value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// What the test plays of the user: the paths the file dialogs answer, the
// browser's selections and answer, the alerts seen.
struct User
{
    std::vector<std::string> savePaths;
    std::vector<std::string> openPaths;
    int32 dialogs = 0;
    std::vector<std::string> browse;
    std::string browseAnswer;
    std::function<void(const std::string&)> afterSelect;
    WzMedia::MediaBrowserConfiguration lastConfiguration{""};
    int32 browsers = 0;
    bool browsedAtPosition = false;
    int32 browsedMode = -1;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    int32 collisionAnswer = 3; // "Don't convert"
    bool collisionForAll = false;
};
User* user = nullptr;

std::string text8(const char16* text)
{
    return utf8(String(text ? text : u""));
}

void runFileDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    ++user->dialogs;
    std::vector<std::string>& queue =
        request.kind == UFileSelector::kSaveFile ? user->savePaths : user->openPaths;
    if (queue.empty()) return;
    answer.paths.add(new FNPath(FNPath::fromNative(queue.front(), FPath::kFile)));
    queue.erase(queue.begin());
}

FPath* runBrowser(WzMedia::MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    ++user->browsers;
    user->browsedAtPosition = placement != nullptr;
    user->browsedMode = mode;
    user->lastConfiguration = *configuration;
    // The device always hands its client over.
    WzMedia::ISelectMediaClient* given = configuration->getClient();
    if (!given) return nullptr;
    WzMedia::ISelectMediaClient& client = *given;
    for (const std::string& path : user->browse)
    {
        QuivraTesting::applyNative(client, path);
        if (user->afterSelect) user->afterSelect(path);
    }
    return QuivraTesting::nativePath(user->browseAnswer);
}

int32 askCollision(const UAlert::Request& request);

int32 showAlert(const UAlert::Request& request)
{
    if (request.question) return askCollision(request);
    user->messages.push_back(text8(request.text));
    return 0;
}

int32 askCollision(const UAlert::Request& request)
{
    user->questions.push_back(text8(request.text));
    if (request.checked) *request.checked = user->collisionForAll;
    return user->collisionAnswer;
}

class PluginPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        presetlisttesting::registerList();
        ASSERT_TRUE(folders.set(Platform::kUserDataFolder, temp.at("share")));
        user = &played;
        oldRunner = UFileSelector::setRunner(runFileDialog);
        oldBrowser = WzMedia::setSelectMediaRunner(runBrowser);
        oldAlert = UAlert::setPresenter(showAlert);
    }
    void TearDown() override
    {
        for (QebCtrlInternalEffect* device : devices)
            device->release();
        for (const std::string& path : indexed)
            WzMedia::MediaBaseLookup::instance().setRecord(path, nullptr);
        UFileSelector::setRunner(oldRunner);
        WzMedia::setSelectMediaRunner(oldBrowser);
        UAlert::setPresenter(oldAlert);
        user = nullptr;
    }

    QebCtrlInternalEffect& load(const InstalledPlugin& plugin)
    {
        auto* device = new QebCtrlInternalEffect;
        devices.push_back(device);
        EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
        return *device;
    }

    // The component's whole state is its gain.
    static void setGain(QebCtrlInternalEffect& device, float gain)
    {
        FMemoryStream state;
        state.writeRaw(&gain, 4);
        ASSERT_TRUE(device.restoreComponentState(static_cast<IBStream*>(&state)));
    }
    static float gainOf(QebCtrlInternalEffect& device)
    {
        FMemoryStream state;
        float gain = -1.0f;
        if (!device.getComponent()->getState(static_cast<IBStream*>(&state))) return -1.0f;
        state.rewind();
        state.readRaw(&gain, 4);
        return gain;
    }
    // The controller's own state: parameter 1000 of the test plug-in.
    static float zoomOf(QebCtrlInternalEffect& device)
    {
        return static_cast<float>(device.getController()->getController()->getParameterValue(1000));
    }
    static void setZoom(QebCtrlInternalEffect& device, float zoom)
    {
        device.getController()->getController()->setParameterValue(1000, zoom);
    }

    std::string folderOf(QebCtrlInternalEffect& device)
    {
        std::string folder;
        EXPECT_TRUE(device.presetFolderOnDisk(folder));
        return folder;
    }

    // Saves the current state under `name` in the class's folder; the media
    // database takes it in unless `indexedNow` is off.
    std::string saveAs(QebCtrlInternalEffect& device, const std::string& name, float gain, bool indexedNow = true)
    {
        setGain(device, gain);
        const std::string path = folderOf(device) + "/" + name + ".qebpreset";
        played.savePaths = {path};
        EXPECT_TRUE(device.savePreset());
        if (indexedNow) index(path);
        return path;
    }
    // The record the media database keeps of a preset file.
    void index(const std::string& path)
    {
        FUID named;
        ASSERT_TRUE(WzMedia::readPresetClassId(path, named));
        char8 digits[33] = {};
        named.toString(digits);
        auto* record = new FAttributes;
        record->setString("MediaType", "QebPreset");
        record->setString("QEB3UniqueID", digits);
        record->setString("FileName", fs::path(path).filename().string().c_str());
        WzMedia::MediaBaseLookup::instance().setRecord(path, record);
        indexed.push_back(path);
    }

    static std::vector<std::string> menuOf(QebCtrlInternalEffect& device)
    {
        std::vector<std::string> entries;
        auto* menu = static_cast<UStringListValue*>(device.getPresetValues().findValue("QebFileMenu"));
        for (int32 i = 0; menu && i < menu->count(); ++i)
            entries.push_back(text8(menu->getString(i)));
        return entries;
    }

    QuivraTesting::TempFolder temp{"pluginpresets"};
    QuivraTesting::ScopedStandardFolders folders;
    User played;
    std::vector<QebCtrlInternalEffect*> devices;
    std::vector<std::string> indexed;
    UFileSelector::Runner oldRunner = nullptr;
    WzMedia::SelectRunner oldBrowser = nullptr;
    UAlert::Presenter oldAlert = nullptr;
};

} // namespace

TEST_F(PluginPresets, PresetFoldersTurnDotsIntoUnderscores)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    String relative;
    ASSERT_TRUE(device.presetFolder(relative));
    EXPECT_EQ(fs::path(utf8(relative)), fs::path("Presets/QEB Presets/A_B Audio/My_Preset"));
    EXPECT_EQ(fs::path(folderOf(device)), fs::path(temp.at("share/QEB3 Presets/A_B Audio/My_Preset")));

    // Without a class there is no folder.
    QebCtrlInternalEffect empty;
    EXPECT_FALSE(empty.presetFolder(relative));
    std::string folder;
    EXPECT_FALSE(empty.presetFolderOnDisk(folder));
}

TEST_F(PluginPresets, FileMenuFollowsThePlugin)
{
    const std::vector<std::string> base = {"Load Preset...", "Save Preset..."};
    const std::vector<std::string> knobs = {"Load Preset...", "Save Preset...", "~-~", "Import FXP/FXB..."};
    std::vector<std::string> programs = knobs;
    programs.push_back("Convert Program List To QEB Presets");
    struct Case
    {
        const char* module;
        std::vector<std::string> entries;
    };
    // One program offers nothing to convert; without the knob-mode interface
    // there is neither import nor conversion.
    const Case cases[] = {{"QvPresets", programs}, {"QvPresetsOne", knobs}, {"QvPresetsPlain", base}};
    for (const Case& c : cases)
    {
        InstalledPlugin plugin(c.module);
        QebCtrlInternalEffect& device = load(plugin);
        EXPECT_EQ(menuOf(device), c.entries) << c.module;
        // The freeze lock greys the menu values and unlocking enables them.
        UValue* menu = device.getPresetValues().findValue("QebFileMenu");
        device.setFreezeLock(true);
        EXPECT_FALSE(menu->isEnabled());
        EXPECT_FALSE(device.getPresetValues().findValue("PresetStore")->isEnabled());
        device.setFreezeLock(false);
        EXPECT_TRUE(menu->isEnabled());
    }

    // An older store with a preset of the class offers its conversion too;
    // application mode 7 the remote-representation entries.
    InstalledPlugin plugin("QvPresetsOne");
    FPresetList* store = FPresetPool::instance().findList("My.Preset", FPresetPool::kCreate);
    store->addPreset(new FMemoryStream, u"Old", true);
    const int32 mode = QebCtrlEffect::applicationMode();
    QebCtrlEffect::applicationMode() = 7;
    std::vector<std::string> all = knobs;
    for (const char* entry : {"Convert XML Presets To QEB Presets", "~-~",
                              "Create Rerur XML File from Factory", "Load Rerur XML File"})
        all.push_back(entry);
    EXPECT_EQ(menuOf(load(plugin)), all);
    QebCtrlEffect::applicationMode() = mode;
    FPresetPool::instance().removeList("My.Preset");
}

TEST_F(PluginPresets, SavedPresetLoadsBackWithItsName)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    setZoom(device, 3.0f);
    // The dialog's answer gets the preset extension.
    setGain(device, 0.3f);
    const std::string path = folderOf(device) + "/Mine.qebpreset";
    played.savePaths = {folderOf(device) + "/Mine"};
    ASSERT_TRUE(device.savePreset());
    EXPECT_EQ(nameOf(device), "Mine");
    EXPECT_EQ(device.getCurrentPreset(), path);
    // The file names the class and carries the meta information; no
    // temporary file is left beside it.
    FUID named;
    ASSERT_TRUE(WzMedia::readPresetClassId(path, named));
    EXPECT_TRUE(named == plugin.component());
    const std::string bytes = bytesOf(path);
    EXPECT_NE(bytes.find("id=\"PlugInVendor\" value=\"A.B Audio\""), std::string::npos);
    EXPECT_NE(bytes.find("id=\"FileName\" value=\"Mine.qebpreset\""), std::string::npos);
    int32 files = 0;
    for (const auto& entry : fs::directory_iterator(folderOf(device)))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    setGain(device, 0.9f);
    setZoom(device, 1.0f);
    device.getProgramNameValue()->setString(u"Other");
    device.clearModified();
    const std::string sourceKey = "QEB_PRESET_SOURCE_" + plugin.name;
    unsetenv(sourceKey.c_str());
    ASSERT_TRUE(device.loadPreset(path));
    // The plug-in read through a stream that names the file and its maker.
    ASSERT_NE(std::getenv(sourceKey.c_str()), nullptr);
    EXPECT_STREQ(std::getenv(sourceKey.c_str()), "Mine.qebpreset|A.B Audio");
    EXPECT_FLOAT_EQ(gainOf(device), 0.3f);
    EXPECT_FLOAT_EQ(zoomOf(device), 3.0f);
    EXPECT_EQ(nameOf(device), "Mine");
    EXPECT_TRUE(device.isModified());
    // The host value shows the loaded gain.
    EXPECT_FLOAT_EQ(device.getValueByTag(QebCtrlInternalEffect::kTagBase)->getNormalized(), 0.3f);
}

TEST_F(PluginPresets, FailedSaveShowsThePathAndChangesNothing)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string kept = saveAs(device, "Kept", 0.4f);
    const std::string before = bytesOf(kept);
    // A folder that does not exist, and a folder in the way of the name.
    const std::string missing = temp.at("nowhere/Lost.qebpreset");
    const std::string blocked = folderOf(device) + "/Blocked.qebpreset";
    fs::create_directories(blocked);
    for (const std::string& path : {missing, blocked})
    {
        played.messages.clear();
        played.savePaths = {path};
        setGain(device, 0.8f);
        EXPECT_FALSE(device.savePreset()) << path;
        ASSERT_EQ(played.messages.size(), 1u);
        EXPECT_EQ(played.messages[0], "Could not create file.\n" + path);
        EXPECT_EQ(nameOf(device), "Kept");
        EXPECT_EQ(device.getCurrentPreset(), kept);
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(bytesOf(kept), before);
    // Only the kept preset and the folder in the way: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folderOf(device)), fs::directory_iterator()), 2);
    // A cancelled dialog saves nothing and says nothing.
    played.messages.clear();
    EXPECT_FALSE(device.savePreset());
    EXPECT_TRUE(played.messages.empty());
}

TEST_F(PluginPresets, PresetOfAnotherClassOrUnreadableLeavesThePluginAlone)
{
    InstalledPlugin plugin("QvPresets");
    InstalledPlugin other("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    QebCtrlInternalEffect& stranger = load(other);
    const std::string foreign = saveAs(stranger, "Foreign", 0.1f);
    const std::string garbage = temp.at("garbage.qebpreset");
    ASSERT_TRUE(QuivraTesting::writeFile(garbage, "QEB3 but not a preset"));
    // The right class, a component state the plug-in takes, then a
    // controller state it refuses: the component must not keep the former.
    const std::string halfway = temp.at("halfway.qebpreset");
    {
        IBStream* stream = FileStream::open(halfway.c_str(), "w+b");
        ASSERT_NE(stream, nullptr);
        PresetFile file(stream);
        file.setClassID(plugin.component());
        PresetFile::Entry entry{};
        const float gain = 0.55f;
        const char16 half = 1;
        int32 moved = 0;
        ASSERT_TRUE(file.writeFileHeader());
        ASSERT_TRUE(file.openChunk(entry, kComponentState));
        stream->write(const_cast<float*>(&gain), 4, &moved);
        ASSERT_TRUE(file.closeChunk(entry));
        ASSERT_TRUE(file.openChunk(entry, kControllerState));
        stream->write(const_cast<char16*>(&half), 2, &moved);
        ASSERT_TRUE(file.closeChunk(entry));
        ASSERT_TRUE(file.writeChunkDirectory());
        stream->release();
    }

    setGain(device, 0.7f);
    setZoom(device, 2.0f);
    device.getProgramNameValue()->setString(u"Mine");
    for (const std::string& path : {foreign, garbage, halfway, temp.at("missing.qebpreset")})
    {
        EXPECT_FALSE(device.loadPreset(path)) << path;
        EXPECT_FLOAT_EQ(gainOf(device), 0.7f) << path;
        EXPECT_FLOAT_EQ(zoomOf(device), 2.0f) << path;
        EXPECT_EQ(nameOf(device), "Mine") << path;
    }
}

TEST_F(PluginPresets, BrowsingAppliesEachPresetAndCancellingRestores)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string a = saveAs(device, "A", 0.2f);
    const std::string b = saveAs(device, "B", 0.4f);
    const std::string c = saveAs(device, "C", 0.6f);
    setGain(device, 0.9f);
    setZoom(device, 5.0f);
    device.getProgramNameValue()->setString(u"Before");

    std::vector<float> heard;
    std::vector<std::string> names;
    played.browse = {a, b, c};
    played.afterSelect = [&](const std::string&)
    {
        heard.push_back(gainOf(device));
        names.push_back(nameOf(device));
    };
    EXPECT_FALSE(device.browsePresets());
    EXPECT_EQ(heard, (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FLOAT_EQ(gainOf(device), 0.9f);
    EXPECT_FLOAT_EQ(zoomOf(device), 5.0f);
    EXPECT_EQ(nameOf(device), "Before");
    EXPECT_FLOAT_EQ(device.getValueByTag(QebCtrlInternalEffect::kTagBase)->getNormalized(), 0.9f);

    // What the browser was asked to show.
    const WzMedia::MediaBrowserConfiguration& shown = played.lastConfiguration;
    EXPECT_EQ(shown.view, "SelectPreset");
    EXPECT_EQ(shown.title, "Load Preset");
    EXPECT_EQ(fs::path(shown.folder), fs::path(folderOf(device)));
    char8 digits[33] = {};
    plugin.component().toString(digits);
    EXPECT_EQ(shown.filter, (std::vector<std::pair<std::string, std::string>>{{"MediaType", "QebPreset"},
                                                                              {"QEB3UniqueID", digits}}));
    // The media browser lists its query's answer at its location, flat,
    // with the columns of the view (the names among them).
    EXPECT_EQ(shown.location, "Presets/Qeb Presets");
    EXPECT_TRUE(shown.hasFlag(0x2000)) << "the preset locations";
    EXPECT_TRUE(shown.hasFlag(0x1)) << "flat";
    EXPECT_EQ(shown.fixedMediaType, "SelectPreset");
    EXPECT_EQ(shown.windowTitle, u"Load Preset");
    EXPECT_NE(shown.getQuery(), nullptr) << "the class's presets";
    // The browse is remembered in the device's configuration.
    ASSERT_NE(device.getBrowserConfiguration(), nullptr);

    // Choosing the preset browsed last keeps it.
    played.browse = {a, b};
    played.browseAnswer = b;
    played.afterSelect = nullptr;
    EXPECT_TRUE(device.browsePresets());
    EXPECT_FLOAT_EQ(gainOf(device), 0.4f);
    EXPECT_EQ(nameOf(device), "B");
    EXPECT_EQ(device.getCurrentPreset(), b);
    EXPECT_EQ(played.lastConfiguration.selected, c);

    // A switched-off device does not browse.
    device.getOnValue().setEnabled(false);
    const int32 browsers = played.browsers;
    EXPECT_FALSE(device.browsePresets());
    EXPECT_EQ(played.browsers, browsers);
}

// Before the media layer installs its dialog nothing is chosen, and the
// plug-in keeps its state.
TEST_F(PluginPresets, WithoutASelectDialogNothingLoads)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    saveAs(device, "A", 0.2f);
    setGain(device, 0.9f);
    WzMedia::setSelectMediaRunner(nullptr);
    EXPECT_FALSE(device.browsePresets());
    EXPECT_FLOAT_EQ(gainOf(device), 0.9f);
    EXPECT_EQ(played.browsers, 0);
}

TEST_F(PluginPresets, ConversionWritesOnePresetPerProgramThatLoadsByProgramData)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    device.setActive(true);
    ASSERT_TRUE(device.convertPresets(0));
    EXPECT_TRUE(device.isActive());
    const std::string folder = folderOf(device);
    for (const char* name : {"Warm", "Bright", "Dark"})
        EXPECT_TRUE(fs::exists(folder + "/" + name + ".qebpreset")) << name;
    EXPECT_TRUE(played.questions.empty());

    // No component state in these files: the program data carries the gain.
    setGain(device, 0.9f);
    ASSERT_TRUE(device.loadPreset(folder + "/Bright.qebpreset"));
    EXPECT_FLOAT_EQ(gainOf(device), 0.5f);
    EXPECT_EQ(nameOf(device), "Bright");
    EXPECT_FLOAT_EQ(device.getValueByTag(QebCtrlInternalEffect::kTagBase)->getNormalized(), 0.5f);

    // The older store's presets convert the same way.
    FPresetList* store = FPresetPool::instance().findList("My.Preset", FPresetPool::kCreate);
    auto* kept = new FMemoryStream;
    const float oldGain = 0.35f;
    kept->writeRaw(&oldGain, 4);
    store->addPreset(kept, u"Old", true);
    ASSERT_TRUE(device.convertPresets(1));
    FPresetPool::instance().removeList("My.Preset");
    ASSERT_TRUE(device.loadPreset(folder + "/Old.qebpreset"));
    EXPECT_FLOAT_EQ(gainOf(device), 0.35f);

    // Such a file of another class is still refused.
    InstalledPlugin other("QvPresets");
    QebCtrlInternalEffect& stranger = load(other);
    setGain(stranger, 0.1f);
    EXPECT_FALSE(stranger.loadPreset(folder + "/Dark.qebpreset"));
    EXPECT_FLOAT_EQ(gainOf(stranger), 0.1f);
}

TEST_F(PluginPresets, ConversionCollisionsAskUntilAnsweredForAll)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string folder = folderOf(device);
    fs::create_directories(folder);
    for (const char* name : {"Warm", "Bright", "Dark"})
        ASSERT_TRUE(QuivraTesting::writeFile(folder + "/" + name + ".qebpreset", "old"));

    // "Overwrite" with the box: asked once, the rest overwritten silently.
    played.collisionAnswer = 1;
    played.collisionForAll = true;
    ASSERT_TRUE(device.convertPresets(0));
    EXPECT_EQ(played.questions, std::vector<std::string>{"There is already a preset with the name 'Warm'."});
    for (const char* name : {"Warm", "Bright", "Dark"})
        EXPECT_NE(bytesOf(folder + "/" + name + ".qebpreset"), "old") << name;

    // "Make unique name" without the box: asked at each collision.
    played.questions.clear();
    played.collisionAnswer = 2;
    played.collisionForAll = false;
    ASSERT_TRUE(device.convertPresets(0));
    EXPECT_EQ(played.questions.size(), 3u);
    for (const char* name : {"Warm-01", "Bright-01", "Dark-01"})
        EXPECT_TRUE(fs::exists(folder + "/" + name + ".qebpreset")) << name;

    // "Don't convert" skips each program and leaves its file alone.
    ASSERT_TRUE(QuivraTesting::writeFile(folder + "/Warm.qebpreset", "mine"));
    played.collisionAnswer = 3;
    EXPECT_FALSE(device.convertPresets(0));
    EXPECT_EQ(bytesOf(folder + "/Warm.qebpreset"), "mine");
    EXPECT_FALSE(fs::exists(folder + "/Warm-02.qebpreset"));

    // A program list of one program converts too, but a plug-in without the
    // knob-mode interface converts nothing.
    InstalledPlugin plain("QvPresetsPlain");
    EXPECT_FALSE(load(plain).convertPresets(0));
}

TEST_F(PluginPresets, ImportTakesPresetAndBankFiles)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string preset = temp.at("old.fxp");
    const std::string bank = temp.at("old.fxb");
    ASSERT_TRUE(QuivraTesting::writeFile(preset, floatBytes(0.7f)));
    ASSERT_TRUE(QuivraTesting::writeFile(bank, floatBytes(0.1f)));
    played.openPaths = {preset};
    ASSERT_TRUE(device.importFxpFxb());
    EXPECT_FLOAT_EQ(gainOf(device), 0.7f);
    played.openPaths = {bank};
    ASSERT_TRUE(device.importFxpFxb());
    EXPECT_FLOAT_EQ(gainOf(device), 0.1f);
    // A cancelled dialog and an empty file change nothing.
    EXPECT_FALSE(device.importFxpFxb());
    const std::string empty = temp.at("empty.fxp");
    ASSERT_TRUE(QuivraTesting::writeFile(empty, ""));
    played.openPaths = {empty};
    EXPECT_FALSE(device.importFxpFxb());
    EXPECT_FLOAT_EQ(gainOf(device), 0.1f);
}

TEST_F(PluginPresets, MenuEntriesAndActionsReachTheirOperations)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string a = saveAs(device, "A", 0.2f);
    const std::string b = saveAs(device, "B", 0.4f);
    // Another copy of the plug-in has the same vendor and name, so the same
    // folder; its presets are not this class's.
    InstalledPlugin other("QvPresets");
    saveAs(load(other), "AB", 0.5f);

    // "Save Preset..." from the file menu asks for a path.
    auto* menu = static_cast<UStringListValue*>(device.getPresetValues().findValue("QebFileMenu"));
    ASSERT_NE(menu, nullptr);
    const int32 dialogs = played.dialogs;
    menu->setValue(menu->indexOf(u"Save Preset..."));
    EXPECT_EQ(played.dialogs, dialogs + 1);
    // "Load Preset..." browses.
    menu->setValue(menu->indexOf(u"Load Preset..."));
    EXPECT_EQ(played.browsers, 1);
    // "PresetStore" saves.
    device.getPresetValues().findValue("PresetStore")->setValue(1);
    EXPECT_EQ(played.dialogs, dialogs + 2);

    // The preset menu lists the class's presets by name; "Next" and
    // "Previous" step it and load.
    auto* list = dynamic_cast<WzMedia::PresetMenuValue*>(device.findValueByPath("karnboxPresetSyncronous"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getTag(), QebCtrlInternalEffect::kPresetListTag);
    ASSERT_EQ(list->getList()->count(), 2);
    EXPECT_EQ(presetlisttesting::pathOf(list->getList()->getMedium(0)), a);
    EXPECT_EQ(presetlisttesting::chosenPath(*list), b) << "the current preset is selected";
    EXPECT_EQ(presetlisttesting::pathOf(list->getCurrent()), b);
    list->prepareMenu();
    ASSERT_EQ(list->countLeaves(), 2);
    EXPECT_EQ(text8(list->leafAt(0)->getTitle().text16()), "A");
    EXPECT_EQ(text8(list->leafAt(1)->getTitle().text16()), "B");
    const auto act = [&](const char8* message, const char8* name)
    {
        GAction action("Preset", name);
        FMessage request(message);
        request.setObject("Action", &action, 0);
        return device.notify(request);
    };
    EXPECT_TRUE(act("Interpret", "Previous"));
    EXPECT_EQ(nameOf(device), "A");
    EXPECT_FLOAT_EQ(gainOf(device), 0.2f);
    EXPECT_TRUE(act("Interpret", "Next"));
    EXPECT_EQ(nameOf(device), "B");
    // "CanInterpret" answers without acting.
    EXPECT_TRUE(act("CanInterpret", "Previous"));
    EXPECT_EQ(nameOf(device), "B");
    EXPECT_TRUE(act("Interpret", "Open Browser"));
    EXPECT_TRUE(act("Interpret", "Open Browser"));
    EXPECT_EQ(played.browsers, 3);
    // A browser opened this way opens no second one while it runs.
    played.browse = {a};
    played.afterSelect = [&](const std::string&) { act("Interpret", "Open Browser"); };
    EXPECT_TRUE(act("Interpret", "Open Browser"));
    EXPECT_EQ(played.browsers, 4);
    played.browse.clear();
    played.afterSelect = nullptr;
    // The cancelled browse put back the preset the device held.
    EXPECT_EQ(nameOf(device), "B");
    EXPECT_EQ(device.getCurrentPreset(), b);
    EXPECT_EQ(presetlisttesting::chosenPath(*list), b);
    EXPECT_FALSE(act("Interpret", "Unknown"));
    // Choosing an entry of the menu loads it.
    list->setValue(1);
    EXPECT_EQ(nameOf(device), "A");
    EXPECT_FLOAT_EQ(gainOf(device), 0.2f);
    // A new preset joins the list before the database took it in; the
    // chosen entry stays chosen.
    const std::string first = saveAs(device, "0 First", 0.1f, false);
    EXPECT_EQ(presetlisttesting::chosenPath(*list), first);
    presetlisttesting::choose(*list, b);
    EXPECT_EQ(device.findValueByPath("karnboxPresetSyncronous"), list);
    EXPECT_EQ(list->getList()->count(), 3);
    EXPECT_EQ(presetlisttesting::chosenPath(*list), first) << "the current preset";
    EXPECT_EQ(device.findValueByPath("preset"), list);
    EXPECT_EQ(presetlisttesting::chosenPath(*list), first) << "no refill, no change";
    list->prepareMenu();
    ASSERT_EQ(list->countLeaves(), 3);
    EXPECT_EQ(text8(list->leafAt(0)->getTitle().text16()), "0 First");
}

// A freeze greys the preset values and the unfreeze enables them again,
// which the values announce as changes: neither may browse, save or load.
TEST_F(PluginPresets, TheFreezeLockOpensNoBrowserAndSavesOrLoadsNothing)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    const std::string a = saveAs(device, "A", 0.2f);
    auto* list = dynamic_cast<WzMedia::PresetMenuValue*>(device.findValueByPath("karnboxPresetSyncronous"));
    ASSERT_NE(list, nullptr);
    presetlisttesting::choose(*list, a);
    // The store and the browser's values keep what their last use left.
    device.getPresetValues().findValue("PresetStore")->setValue(1);
    GAction open("Preset", "Open Browser");
    FMessage request("Interpret");
    request.setObject("Action", &open, 0);
    ASSERT_TRUE(device.notify(request));
    setGain(device, 0.9f);
    device.getProgramNameValue()->setString(u"Tweaked");
    const int32 browsers = played.browsers;
    const int32 dialogs = played.dialogs;

    for (const bool lock : {true, false, true, false})
    {
        SCOPED_TRACE(lock ? "locked" : "unlocked");
        device.setFreezeLock(lock);
        EXPECT_EQ(device.getPresetValues().findValue("QebFileMenu")->isEnabled(), !lock);
        EXPECT_EQ(played.browsers, browsers);
        EXPECT_EQ(played.dialogs, dialogs);
        EXPECT_FLOAT_EQ(gainOf(device), 0.9f);
        EXPECT_EQ(nameOf(device), "Tweaked");
    }
    // Unlocked, the values work as before.
    ASSERT_TRUE(device.notify(request));
    EXPECT_EQ(played.browsers, browsers + 1);
}

TEST_F(PluginPresets, ProgramNameAndBrowserConfigurationStayWithTheProject)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    saveAs(device, "Kept", 0.3f);
    device.browsePresets();
    ASSERT_NE(device.getBrowserConfiguration(), nullptr);
    FAttributes stored;
    ASSERT_TRUE(device.storeAttributes(stored));

    auto* copy = new QebCtrlInternalEffect;
    devices.push_back(copy);
    ASSERT_TRUE(copy->restoreAttributes(stored));
    EXPECT_EQ(nameOf(*copy), "Kept");
    ASSERT_NE(copy->getBrowserConfiguration(), nullptr);
    WzMedia::MediaBrowserConfiguration back("");
    back.applyStored(*copy->getBrowserConfiguration());
    EXPECT_EQ(fs::path(back.folder), fs::path(folderOf(device)));

    // A device stored without them keeps neither.
    FAttributes bare;
    QebCtrlInternalEffect empty;
    ASSERT_TRUE(empty.storeAttributes(bare));
    EXPECT_FALSE(bare.hasAttribute("Karn Program"));
    EXPECT_FALSE(bare.hasAttribute("Karnbox Config"));
    ASSERT_TRUE(copy->restoreAttributes(bare));
    EXPECT_EQ(copy->getBrowserConfiguration(), nullptr);
}

TEST_F(PluginPresets, DescriptionViewsShowTheProgramNameAndOpenTheBrowser)
{
    InstalledPlugin plugin("QvPresets");
    QebCtrlInternalEffect& device = load(plugin);
    struct Case
    {
        const char* style;
        const char* just;
        int32 word;
        int32 justification;
        uint8 alignment; // as the text is drawn
    };
    const Case cases[] = {
        {nullptr, nullptr, 0x800, KarnboxProgramEdit::kCentred, 0},
        {"transparent", "left", 0xA00, KarnboxProgramEdit::kLeft, 1},
        {"led nodraw fit-string", "right", 0x800 | 0x20 | 0x2000 | 0x80, KarnboxProgramEdit::kRight, 2},
    };
    for (const Case& c : cases)
    {
        FViewNode node(FViewNode::kView, "programName", "", URect(0, 0, 80, 16));
        if (c.style) node.setAttribute("style", c.style);
        if (c.just) node.setAttribute("just", c.just);
        UView* view = device.createDescriptionView(&node);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isA("KarnboxProgramEdit"));
        auto* field = static_cast<KarnboxProgramEdit*>(view);
        EXPECT_EQ(field->getStyle(), c.word) << (c.style ? c.style : "none");
        EXPECT_EQ(field->getJustification(), c.justification);
        EXPECT_EQ(field->getAlignment(), c.alignment);
        EXPECT_EQ(field->getValue(), device.findValueByPath("karnProg"));
        view->release();
    }
    FViewNode title(FViewNode::kView, "name", "", URect(0, 0, 80, 16));
    UView* label = device.createDescriptionView(&title);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isA("ULabel"));
    label->release();
    FViewNode other(FViewNode::kView, "other", "", URect(0, 0, 80, 16));
    EXPECT_EQ(device.createDescriptionView(&other), nullptr);
    // A description built for the device reaches them through its factory;
    // a text element named "name" stays the description's own.
    FViewNode asked(FViewNode::kView, "programName", "", URect(0, 0, 80, 16));
    UView* field = device.createSubView(&asked);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isA("KarnboxProgramEdit"));
    field->release();
    FViewNode text(FTextDisplayNode::kKind, "name", "", URect(0, 0, 80, 16));
    UView* notOurs = device.createSubView(&text);
    EXPECT_EQ(notOurs, nullptr);
    if (notOurs) notOurs->release();

    // A click on the field browses at the click.
    FViewNode node(FViewNode::kView, "programName", "", URect(0, 0, 80, 16));
    UView* view = device.createDescriptionView(&node);
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(played.browsers, 1);
    EXPECT_TRUE(played.browsedAtPosition);
    EXPECT_EQ(played.browsedMode, WzMedia::kSelectPopup);
    view->release();
}

TEST_F(PluginPresets, RemoteFileEntriesAskTheirTextsInMode7)
{
    InstalledPlugin plugin("QvPresets");
    const int32 mode = QebCtrlEffect::applicationMode();
    QebCtrlEffect::applicationMode() = 7;
    QebCtrlInternalEffect& device = load(plugin);
    static std::vector<QebCtrlInternalEffect::RemoteFileRequest> requests;
    requests.clear();
    const auto before = QebCtrlInternalEffect::setRemoteFileHandler(
        [](QebCtrlInternalEffect&, const QebCtrlInternalEffect::RemoteFileRequest& request)
        {
            requests.push_back(request);
            return true;
        });
    std::vector<std::string> prompts;
    std::vector<std::string> answers;
    const auto oldText = UCommonDialog::setTextRunner(
        [&](const char16* title, const char16*, const char16* initial, String& out)
        {
            prompts.push_back(text8(title) + "=" + text8(initial));
            if (answers.empty()) return false;
            out = String(answers.front().c_str());
            answers.erase(answers.begin());
            return true;
        });
    auto* menu = static_cast<UStringListValue*>(device.getPresetValues().findValue("QebFileMenu"));
    answers = {"Pad", "Acme", "2.0", "12"};
    menu->setValue(menu->indexOf(u"Create Rerur XML File from Factory"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].createFromFactory);
    EXPECT_EQ(utf8(requests[0].name), "Pad");
    EXPECT_EQ(utf8(requests[0].vendor), "Acme");
    EXPECT_EQ(utf8(requests[0].version), "2.0");
    EXPECT_EQ(requests[0].cellsPerPage, 12);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Remote Name=S5MC", "Vendor Name=Euphonix", "Version=1.0",
                                                 "Number of Cells per Page=8"}));
    // Loading asks three texts and takes 8 cells; a declined prompt asks
    // nothing of the handler.
    answers = {"Pad", "Acme", "2.0"};
    menu->setValue(menu->indexOf(u"Load Rerur XML File"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].createFromFactory);
    EXPECT_EQ(requests[1].cellsPerPage, 8);
    answers = {"Pad"};
    EXPECT_FALSE(device.remoteFileEntry(true));
    EXPECT_EQ(requests.size(), 2u);
    UCommonDialog::setTextRunner(oldText);
    QebCtrlInternalEffect::setRemoteFileHandler(before);
    QebCtrlEffect::applicationMode() = mode;
}
