// The skin chosen at start-up: the remembered skin, the skin manager's
// default, its first skin; the alerts of a failing load; what is remembered;
// and the choice made on a thread of its own.

#include "../skin/skintesting.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/fskinmanager.h"
#include "gui/skin/uiwizard.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ApplicationSkinTests
{

using SkinTesting::narrowText;
using SkinTesting::wideText;

namespace
{

// recordAlert fills this list, and SetUp empties it, so a test counts just the alerts of its own
// loads.
std::vector<std::u16string> alerts;
int32 recordAlert(const UAlert::Request& request)
{
    // A request without text is recorded as an empty string, so the number of entries still equals
    // the number of alerts.
    alerts.push_back(request.text ? request.text : u"");
    return 0;
}

// The hooks the skin manager asks for the Contents folder and the name.
class ContentsHooks final : public FApplicationHooks
{
public:
    // The folder stays a UTF-8 std::string here and is widened on each call of getApplicationPath.
    explicit ContentsHooks(std::string contents) : contents(std::move(contents)) {}
    void showStartStatus(const char16_t*) override {}
    bool getApplicationPath(Veltraxon::String& folder) override
    {
        folder.assign(wideText(contents).c_str());
        return true;
    }
    bool getApplicationName(Veltraxon::String& name) override
    {
        name.assign(u"Quivra");
        return true;
    }

private:
    std::string contents;
};

// The smallest skin these tests load: a header with the name and one empty template, Main. The
// name goes in unescaped, so it must hold no XML special characters.
std::string skinText(const std::string& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n<info name=\"Skin-Name\" value=\"" +
           name + "\"/>\n</header>\n<templates>\n<template name=\"Main\"/>\n</templates>\n</skin>\n";
}

// Eleven good lines, then a line the parser refuses.
std::string brokenAtLine12()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n";
    for (int line = 4; line <= 11; ++line)
        text += "<!-- line " + std::to_string(line) + " -->\n";
    text += "<templates><<broken\n</skin>\n";
    return text;
}

class ApplicationSkinTest : public testing::Test
{
protected:
    // The order matters. A new UApplication makes itself the current hooks, so the ContentsHooks
    // go in after it; the other way round, the manager would get the application's folder instead
    // of the temporary one. savedHooks is therefore whatever was current once the application
    // existed.
    void SetUp() override
    {
        std::filesystem::create_directories(contents());
        savedAlert = UAlert::setPresenter(&recordAlert);
        alerts.clear();
        // An FNFileSystem is made just when the program has none yet. `files` stays null
        // otherwise, and TearDown then leaves the existing one alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        application = new UApplication;
        hooks = new ContentsHooks(contents());
        savedHooks = FApplicationHooks::current();
        FApplicationHooks::install(hooks);
        savedManager = FSkinManager::getGlobal();
        // The tests put other managers in the global place, or null. This extra reference keeps
        // the earlier one alive until TearDown has put it back.
        if (savedManager) savedManager->retain();
        // The pool outlives a single test, so a path remembered by an earlier one is cleared;
        // remembered() then gives "" until a load stores something.
        FDefaultPool::instance()->setObject(UApplication::kSkinGroup, UApplication::kLastSkinKey, nullptr);
    }
    void TearDown() override
    {
        FDefaultPool::instance()->setObject(UApplication::kSkinGroup, UApplication::kLastSkinKey, nullptr);
        // Put back first and released afterwards: the reference taken in SetUp is given up once
        // the global place refers to the manager again.
        FSkinManager::setGlobal(savedManager);
        if (savedManager) savedManager->release();
        // The earlier hooks are back before the ContentsHooks are deleted, so the current hooks do
        // not point to a deleted object. The application goes after that, since it may itself be
        // the hooks restored here.
        FApplicationHooks::install(savedHooks);
        delete static_cast<ContentsHooks*>(hooks);
        application->release();
        // finishSkinLoad sets this flag on the one shared controller when no skin could be loaded,
        // and it would reach the next test.
        UController::instance().setQuitRequested(false);
        UAlert::setPresenter(savedAlert);
        if (files) files->releaseRef();
    }

    std::string contents() const { return folder.at("app/Contents"); }
    std::string skin(const std::string& name) const { return contents() + "/Skins/" + name + "/skin.xml"; }
    // A failing ASSERT leaves just this helper, not the test that called it; the test goes on and
    // is reported as failed.
    void write(const std::string& name, const std::string& text) const
    {
        ASSERT_TRUE(QuivraTesting::writeFile(skin(name), text));
    }
    // A manager over the Skins folder, with `preferred` as its default.
    void startManager(const char16* preferred)
    {
        // The local reference is released after setGlobal, so the global place is what keeps the
        // manager. The scan comes first, which means that skins written later are unknown to it
        // and that files changed later stay listed.
        auto* manager = new FSkinManager;
        manager->scan(preferred);
        FSkinManager::setGlobal(manager);
        manager->release();
    }
    // The caller gets the reference made by new. Tests that keep the pointer release it at their
    // end, while remember hands it straight to the pool.
    static FNPath* path(const std::string& native)
    {
        return new FNPath(wideText(native).c_str(), FPath::kFile);
    }
    void remember(const std::string& native)
    {
        FDefaultPool::instance()->setObject(UApplication::kSkinGroup, UApplication::kLastSkinKey,
                                            path(native));
    }
    static std::string remembered()
    {
        auto* stored = FDefaultPool::instance()->getObject(UApplication::kSkinGroup,
                                                           UApplication::kLastSkinKey, "FNPath");
        // The cast of a null pointer gives null as well, so an empty result stands for both an
        // empty entry and an object of another type.
        auto* remembered = dynamic_cast<FNPath*>(stored);
        std::string native;
        if (remembered) remembered->toNative(native);
        return native;
    }
    QuivraTesting::TempFolder folder{"appskin"};
    FNFileSystem* files = nullptr;
    UApplication* application = nullptr;
    ContentsHooks* hooks = nullptr;
    FApplicationHooks* savedHooks = nullptr;
    FSkinManager* savedManager = nullptr;
    UAlert::Presenter savedAlert = nullptr;
};

} // namespace

TEST_F(ApplicationSkinTest, AMissingRememberedSkinShowsNoAlertAndTheDefaultIsTriedNext)
{
    write("alpha", skinText("Alpha"));
    write("beta", skinText("Beta"));
    startManager(u"beta");
    // Alpha is remembered and also listed by the manager, which scanned while the file was there.
    // What makes it fail is the missing file alone.
    remember(skin("alpha"));
    std::filesystem::remove_all(std::filesystem::path(skin("alpha")).parent_path());
    // Errors are to be shown here, so the empty alert list proves that a missing remembered skin
    // is passed over silently, not that alerts were off.
    EXPECT_TRUE(application->loadLastSkin(true));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(remembered(), skin("beta")) << "the default's path is remembered now";
}

TEST_F(ApplicationSkinTest, ARememberedSkinEqualToTheFailingDefaultIsTriedOnce)
{
    write("alpha", skinText("Alpha"));
    write("beta", skinText("Beta"));
    startManager(u"beta");
    // The remembered path and the manager's default are now the same file, so two of the three
    // candidates coincide.
    remember(skin("beta"));
    // Known to the manager, but broken by the time it loads.
    write("beta", brokenAtLine12());
    // The first pack is tried last, unless it is the broken one again.
    std::string first;
    // The test does not rely on the order in which the scan lists the folders. With alpha as pack
    // 0, beta fails once and alpha then loads and is remembered. With beta as pack 0, all three
    // candidates are the broken file, the result is false and beta stays remembered.
    static_cast<FNPath*>(FSkinManager::getGlobal()->getPack(0)->getPath())->toNative(first);
    const bool alphaFirst = first == skin("alpha");
    EXPECT_EQ(application->loadLastSkin(true), alphaFirst);
    EXPECT_EQ(alerts.size(), 1u) << "the broken skin was tried once";
    EXPECT_EQ(remembered(), alphaFirst ? skin("alpha") : skin("beta")) << "a failure leaves the memory";
}

TEST_F(ApplicationSkinTest, AParseFailureShowsTheMessageAndItsContextAndLeavesTheMemory)
{
    write("broken", brokenAtLine12());
    // This path need not exist: it is a mark in the pool that a failed load has to leave
    // untouched.
    remember("/nowhere/skin.xml");
    FNPath* broken = path(skin("broken"));
    EXPECT_FALSE(application->loadSkin(broken, true));
    // The expected alert is built from the wizard's own message and position, so the test fixes
    // the frame around them and not the parser's wording.
    UIWizard* wizard = UIWizard::instance();
    Veltraxon::String message(wizard->getLoadMessage());
    Veltraxon::String position(wizard->getLoadPosition());
    // text16 is read further down, so both strings are made wide first.
    message.toWideString();
    position.toWideString();
    ASSERT_FALSE(message.isEmpty());
    ASSERT_FALSE(position.isEmpty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], u"Skin parsing failed: " + std::u16string(message.text16()) + u"\nContext: " +
                             std::u16string(position.text16()));
    EXPECT_EQ(remembered(), "/nowhere/skin.xml") << "a failed load leaves the memory";
    // Emptied so that the second load of the same file, now without the flag, is judged by itself.
    alerts.clear();
    EXPECT_FALSE(application->loadSkin(broken, false));
    EXPECT_TRUE(alerts.empty()) << "without the flag nothing is shown";
    broken->release();
}

TEST_F(ApplicationSkinTest, WithoutAManagerOnlyThePathAndTheParseDecide)
{
    // With no manager there is no list to check the path against, so a file that exists and parses
    // is enough.
    FSkinManager::setGlobal(nullptr);
    write("lone", skinText("Lone"));
    FNPath* lone = path(skin("lone"));
    EXPECT_TRUE(application->loadSkin(lone, true));
    EXPECT_EQ(remembered(), skin("lone"));
    lone->release();

    FNPath* missing = path(contents() + "/Skins/missing/skin.xml");
    EXPECT_FALSE(application->loadSkin(missing, true));
    ASSERT_EQ(alerts.size(), 1u);
    // A missing file is reported with its full path, unlike a file the manager refuses, where the
    // alert names just "skin.xml".
    EXPECT_EQ(alerts[0], u"Skin file '" + wideText(contents() + "/Skins/missing/skin.xml") + u"' not found!");
    missing->release();
}

TEST_F(ApplicationSkinTest, ASkinTheManagerDoesNotListIsRefused)
{
    write("alpha", skinText("Alpha"));
    startManager(u"alpha");
    // The text is a good skin, as in the other tests, so the refusal can come from the manager's
    // list alone: the file lies outside the Skins folder that was scanned.
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("elsewhere/skin.xml"), skinText("Elsewhere")));
    FNPath* elsewhere = path(folder.at("elsewhere/skin.xml"));
    EXPECT_FALSE(application->loadSkin(elsewhere, true));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], u"'skin.xml' is not a valid skin file for this application!");
    EXPECT_EQ(remembered(), "");
    elsewhere->release();
}

TEST_F(ApplicationSkinTest, TheThreadOnlyParsesAndTheGuiThreadInstallsAndRemembers)
{
    write("alpha", skinText("Alpha"));
    startManager(u"alpha");
    EXPECT_EQ(application->getSkinLoadState(), UApplication::kSkinLoadNone);
    application->startSkinLoadThread();
    // The thread may already be done at this point, so the test asks just for "not none" and not
    // for the running state.
    EXPECT_NE(application->getSkinLoadState(), UApplication::kSkinLoadNone) << "set before the thread runs";
    // Joins the thread, then installs the parsed skin and remembers its path on the calling
    // thread. The state is none again afterwards, which lets the second start below begin afresh.
    EXPECT_TRUE(application->finishSkinLoad());
    EXPECT_EQ(application->getSkinLoadState(), UApplication::kSkinLoadNone);
    EXPECT_EQ(remembered(), skin("alpha")) << "stored on the GUI thread after the join";
    EXPECT_FALSE(UController::instance().isQuitRequested());

    // Nothing to load: the start-up asks to quit.
    FSkinManager::setGlobal(nullptr);
    // The first half remembered alpha. With that entry and the manager both gone, no candidate is
    // left for the thread.
    FDefaultPool::instance()->setObject(UApplication::kSkinGroup, UApplication::kLastSkinKey, nullptr);
    application->startSkinLoadThread();
    EXPECT_FALSE(application->finishSkinLoad());
    EXPECT_TRUE(UController::instance().isQuitRequested());
    EXPECT_TRUE(alerts.empty()) << "the thread shows no errors";
}

// The reset option resets the default scheme before a skin's scheme goes
// in. The GUI thread draws with that scheme while the thread parses, so the
// reset waits for the GUI thread's install step.
TEST_F(ApplicationSkinTest, TheThreadLeavesTheSchemeAndTheInstallResetsIt)
{
    // The options are shared by all of FTagNode, so the earlier value is kept and set again at the
    // end.
    const uint32 savedOptions = FTagNode::getOptions();
    FTagNode::setOptions(savedOptions | FTagNode::kOptionResetScheme);
    UScheme::createDefaultSchemes();
    // With no current scheme, getDefault gives the scheme that the skin's colours are applied to,
    // as the lookups below show.
    UScheme::setCurrent(nullptr);
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(UScheme::getApplicationScheme(), nullptr);
    // The skin written below has no colour of this name, so finding it means "not reset yet" and
    // missing it means "reset".
    scheme->setColorEntry("earlier", UColor::fromRgb(0x112233)); // left by the skin before
    write("alpha", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><header/>"
                   "<scheme><color name='alpha.back' value='#102030'/></scheme>"
                   "<templates><template name='Main'/></templates></skin>\n");
    startManager(u"alpha");

    application->startSkinLoadThread();
    // Waiting ends after 20 seconds, so a thread that hangs fails the check of the state below
    // instead of blocking the test here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (application->getSkinLoadState() == UApplication::kSkinLoadRunning &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The thread has finished parsing but its result is not installed: this is the one moment at
    // which the thread's own effect on the scheme can be seen.
    ASSERT_EQ(application->getSkinLoadState(), UApplication::kSkinLoadDone);
    UColor found;
    EXPECT_TRUE(scheme->findColor("earlier", found))
        << "the thread reset the scheme the GUI thread draws with";

    EXPECT_TRUE(application->finishSkinLoad());
    EXPECT_FALSE(scheme->findColor("earlier", found)) << "reset when the GUI thread installed the skin";
    ASSERT_TRUE(scheme->findColor("alpha.back", found)) << "the skin's own scheme, on the fresh one";
    EXPECT_EQ(found, UColor::fromRgb(0x102030));
    // Compared with the value set above and not with savedOptions, so a load that lost the reset
    // option would be noticed.
    EXPECT_EQ(FTagNode::getOptions(), savedOptions | FTagNode::kOptionResetScheme) << "the option is back";

    FTagNode::setOptions(savedOptions);
    UScheme::createDefaultSchemes();
}

namespace
{

// The threads the skin's translation files were handed to the translator on.
std::vector<std::thread::id> translationThreads;
// The file's data is ignored. One entry is added per call, so the list shows both how often the
// reader ran and on which thread.
void recordTranslationThread(const char8*, int32, const char16*)
{
    translationThreads.push_back(std::this_thread::get_id());
}

} // namespace

// Without the reset option the parse still applies the skin's scheme and
// hands its translation files to the translator: both wait for the GUI
// thread's install step, and a parse on the GUI thread keeps doing them at once.
TEST_F(ApplicationSkinTest, TheThreadLeavesSchemeAndTranslatorToTheInstallStep)
{
    // The reader is shared by all descriptions. It is replaced before the load and put back at the
    // end.
    UIDescription::TranslationReader savedReader = UIDescription::getTranslationReader();
    UIDescription::setTranslationReader(&recordTranslationThread);
    translationThreads.clear();
    UScheme::createDefaultSchemes();
    UScheme::setCurrent(nullptr);
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(UScheme::getApplicationScheme(), nullptr);
    // Clears the colours of earlier skins, so alpha.deferred can come from this test's skin alone.
    scheme->resetSkin();
    // Written beside skin.xml, because the skin names it by the bare file name texts.xml.
    ASSERT_TRUE(QuivraTesting::writeFile(contents() + "/Skins/alpha/texts.xml", "<Strings/>"));
    write("alpha", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><header>"
                   "<translations file='texts.xml'/></header>"
                   "<scheme><color name='alpha.deferred' value='#405060'/></scheme>"
                   "<templates><template name='Main'/></templates></skin>\n");
    startManager(u"alpha");
    UColor found;

    application->startSkinLoadThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (application->getSkinLoadState() == UApplication::kSkinLoadRunning &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(application->getSkinLoadState(), UApplication::kSkinLoadDone);
    EXPECT_FALSE(scheme->findColor("alpha.deferred", found))
        << "the thread changed the scheme the GUI thread draws with";
    EXPECT_TRUE(translationThreads.empty()) << "the thread fed the translator";

    EXPECT_TRUE(application->finishSkinLoad());
    ASSERT_TRUE(scheme->findColor("alpha.deferred", found)) << "applied by the install step";
    EXPECT_EQ(found, UColor::fromRgb(0x405060));
    // One comparison checks two things: the file was handed over exactly once, and on the thread
    // that called finishSkinLoad.
    EXPECT_EQ(translationThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // No effect is left waiting, so a later install step could not apply the scheme or the
    // translations a second time.
    EXPECT_EQ(UIWizard::instance()->peekDescription()->getPendingEffects(), 0u);

    // On the GUI thread the load applies both while it parses.
    scheme->resetSkin();
    // The entry of the install step is dropped; the single entry expected below then comes from
    // the direct load.
    translationThreads.clear();
    auto* alpha = path(skin("alpha"));
    EXPECT_TRUE(application->loadSkin(alpha, true));
    alpha->release();
    EXPECT_TRUE(scheme->findColor("alpha.deferred", found));
    EXPECT_EQ(translationThreads.size(), 1u);
    EXPECT_EQ(UIWizard::instance()->peekDescription()->getPendingEffects(), 0u);

    UIDescription::setTranslationReader(savedReader);
    UScheme::createDefaultSchemes();
}

} // namespace ApplicationSkinTests
