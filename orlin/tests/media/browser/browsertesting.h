#pragma once
// What the media browser's dialog tests share: the registry and the media
// library settings as the start-up leaves them, a real media database in a
// temporary folder, the settings and freedesktop folders below it (nothing
// reaches the user's own files), a headless display with the default
// schemes, the program skin's templates, the settings groups the dialogs
// store their state in emptied, and the alerts answered by the test.

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/notify/falerthost.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace BrowserTesting
{

// The program skin's template of that name, as its text; empty when the
// skin has none.
inline std::string programTemplate(const std::string& name)
{
    std::ifstream file(std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    const size_t start = skin.find("<template name=\"" + name + "\"");
    const size_t end = start == std::string::npos ? start : skin.find("</template>", start);
    if (end == std::string::npos) return {};
    return skin.substr(start, end + std::string("</template>").size() - start);
}

class BrowserDialogTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        std::filesystem::create_directories(folder.at("settings"));
        std::filesystem::create_directories(folder.at("app"));
        folders.set(Platform::kSettingsFolder, folder.at("settings"));
        folders.set(Platform::kContentsFolder, folder.at("app"));
        folders.set(Platform::kTemporaryFolder, folder.path);
        environment.redirect(folder.path, {"XDG_CONFIG_HOME", "XDG_DATA_HOME"});
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        volumes = std::make_unique<DatabaseTesting::TestVolumes>(folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        previousPresenter = UAlert::setPresenter(&answerAlert);
        questions.clear();
        alertAnswer = 1;
        for (const char* group : storedGroups) FDefaultPool::instance()->removeDefaults(group);
    }
    void TearDown() override
    {
        for (const char* group : storedGroups) FDefaultPool::instance()->removeDefaults(group);
        UAlert::setPresenter(previousPresenter);
        base.reset();
        volumes.reset();
        UPlatformDisplay::set(nullptr);
        WzMedia::MediaDefaults::destroy();
        if (files) files->releaseRef();
        files = nullptr;
        folders.restore();
        environment.restore();
        StandardRegistry::TearDown();
    }
    // Puts the program skin's templates into the application's description.
    void useProgramTemplates(const std::vector<std::string>& names)
    {
        std::string text = "<skin><templates>";
        for (const std::string& name : names)
        {
            const std::string found = programTemplate(name);
            ASSERT_FALSE(found.empty()) << name;
            text += found;
        }
        text += "</templates></skin>";
        UIWizard::instance()->parseText(text.c_str());
    }
    void settle() { ASSERT_TRUE(base->getWriter()->waitIdle(120000)); }
    bool hasColumn(const char* id)
    {
        settle();
        return base->getTable()->hasColumn(id);
    }
    std::string attribs(const std::string& id)
    {
        settle();
        return DatabaseTesting::cli(folder.at("karnbox.db"), "SELECT name FROM attribs WHERE id='" + id + "'");
    }

    static int32 answerAlert(const FAlertRequest& request)
    {
        questions.push_back(AttributeTesting::utf8(Veltraxon::String(request.text ? request.text : u"")));
        return alertAnswer;
    }

    QuivraTesting::TempFolder folder{"mediadialogs"};
    QuivraTesting::ScopedEnvironment environment;
    QuivraTesting::ScopedStandardFolders folders;
    FNFileSystem* files = nullptr;
    Platform::HeadlessDisplay display;
    std::unique_ptr<DatabaseTesting::TestVolumes> volumes;
    std::unique_ptr<WzMedia::MediaBase> base;
    FAlertHost::Presenter previousPresenter = nullptr;
    std::vector<const char*> storedGroups{"WzMedia::AttrListMatrixDef", "AttributeSelector"};
    static inline std::vector<std::string> questions;
    static inline int32 alertAnswer = 1;
};

} // namespace BrowserTesting
