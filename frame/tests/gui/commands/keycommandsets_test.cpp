/*
 * Checks alternate key command sets, XML files in the Alt_Keycommands folder under the settings:
 * storing, listing, loading, toggling through them, the editor's list and the copying of shipped
 * sets. The fixture works on the global command manager, restores its keys afterwards, and answers
 * alerts and the text prompt itself. A set is recognised by the key it gives SetTest/One: storeSet
 * binds that key and writes the set, and keysOf reads it back after a load.
 */
#include "gui/commands/gkeycommandsets.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ulabel.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uview.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KeyCommandSetTests
{

using Names = std::vector<std::string>;

// Converts a copy, because toMultiByte changes the string it is called on; 65001 is the UTF-8 code
// page. A null text becomes an empty string, since std::string cannot be built from null.
std::string narrowOf(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

std::string keysOf(GCommandManager& manager, const char8* category, const char8* name)
{
    std::vector<GKeyCommand*> bindings;
    manager.findKeyCommands(category, name, bindings);
    std::string keys;
    for (GKeyCommand* binding : bindings)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, false);
        keys += (keys.empty() ? "" : "; ") + narrowOf(text);
    }
    return keys;
}

int32 gSetQuestions = 0;
// The answer given to the question: in the editor test, 1 lets the deletion go ahead and 2 keeps
// the set.
int32 gSetAnswer = 1;
int32 answerSetQuestion(const FAlertRequest&)
{
    ++gSetQuestions;
    return gSetAnswer;
}

// A temporary settings folder and bundle, the global manager's "SetTest"
// category, the questions and the text prompt answered.
class KeyCommandSets : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        QuivraTesting::SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        previousAlert = UAlert::setPresenter(&answerSetQuestion);
        gSetQuestions = 0;
        gSetAnswer = 1;
        GKeyCommandSets::cursor() = 0;
        GCommandManager& global = GCommandManager::instance();
        // Applying a set rebinds every command the set names: the program's
        // keys as they are now come back at the end.
        keysBefore = new FAttributes;
        global.storeAttributes(*keysBefore);
        global.addCommand("SetTest", "One");
        global.addCommand("SetTest", "Two");
        previousText = UCommonDialog::setTextRunner(
            [this](const char16*, const char16*, const char16*, Veltraxon::String& out)
            {
                // An empty typedName plays a cancelled prompt.
                if (typedName.empty()) return false;
                out.fromUtf8(typedName.c_str());
                return true;
            });
    }
    // The order matters here. The prompt's lambda holds a pointer to this fixture, so it must be
    // gone before the fixture is. The SetTest commands are removed before the saved keys return,
    // pop-ups are disposed while the headless display is still set, and the base class comes last.
    void TearDown() override
    {
        UCommonDialog::setTextRunner(previousText);
        GCommandManager::instance().removeCommands("SetTest");
        GCommandManager::instance().restoreAttributes(*keysBefore);
        keysBefore->releaseRef();
        CmArray open;
        UDesktop::collectWindows("UPopupWindow", open);
        for (int32 i = 0; i < open.count(); ++i)
            static_cast<UPopupWindow*>(open.at(i))->dispose();
        UAlert::setPresenter(previousAlert);
        UPlatformDisplay::set(nullptr);
        GKeyCommandSets::cursor() = 0;
        QuivraTesting::SettingsFolderTest::TearDown();
    }

    FAttributes* keysBefore = nullptr;
    std::filesystem::path setsFolder() const { return settings / "Alt_Keycommands"; }

    // Binds SetTest/One to the key and stores the manager as the set.
    void storeSet(const std::string& name, const char16* key)
    {
        GCommandManager& global = GCommandManager::instance();
        global.removeKeyCommandsOf("SetTest", "One");
        global.addKeyCommand("SetTest", "One", UKeyCode::fromString(key));
        auto* attributes = new FAttributes;
        ASSERT_TRUE(global.storeAttributes(*attributes));
        ASSERT_TRUE(GKeyCommandSets::store(name, *attributes));
        attributes->releaseRef();
    }

    // Answers an empty text unless exactly one pop-up is open and its single sub-view is a label.
    // Reading disposes the pop-up, so a message is seen only once.
    static std::string shownMessage()
    {
        CmArray open;
        if (UDesktop::collectWindows("UPopupWindow", open) != 1) return "";
        auto* popup = static_cast<UPopupWindow*>(open.at(0));
        auto* label = popup->countSubViews() == 1 ? dynamic_cast<ULabel*>(popup->getSubView(0)) : nullptr;
        const std::string text = label ? narrowOf(label->getText()) : "";
        popup->dispose();
        return text;
    }

    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlert = nullptr;
    UCommonDialog::TextRunner previousText;
    std::string typedName;
};

TEST_F(KeyCommandSets, TheToggleLoadsTheSetsInNameOrderAndWraps)
{
    EXPECT_FALSE(GCommandEditController::toggleAlternateKeySet()) << "no set";
    // Stored out of name order, so the toggle has to follow the sorted list. The last store leaves
    // Command+3 in force, so the first expected key, Command+1, must come from a load.
    storeSet("b-laptop", u"Command+2");
    storeSet("a-studio", u"Command+1");
    storeSet("c-live", u"Command+3");
    // Neither listed nor counted.
    ASSERT_TRUE(QuivraTesting::writeFile(setsFolder() / "notes.txt", "<KeyCommands/>"));
    EXPECT_EQ(GKeyCommandSets::list(), (Names{"a-studio", "b-laptop", "c-live"}));

    GCommandManager& global = GCommandManager::instance();
    const char* expected[] = {"Command+1", "Command+2", "Command+3", "Command+1"};
    const char* names[] = {"a-studio", "b-laptop", "c-live", "a-studio"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(GCommandEditController::toggleAlternateKeySet());
        EXPECT_EQ(keysOf(global, "SetTest", "One"), expected[i]);
        EXPECT_EQ(shownMessage(), std::string("'") + names[i] + "' Key Commands Loaded");
    }

    // The cursor is at 1; with two sets gone it points past the end.
    EXPECT_TRUE(GKeyCommandSets::remove("b-laptop"));
    EXPECT_TRUE(GKeyCommandSets::remove("c-live"));
    // The fourth toggle already left Command+1 in force; without this removal the last check would
    // pass even if nothing was loaded. Only a-studio remains, so a cursor of 1 has to wrap to 0.
    global.removeKeyCommandsOf("SetTest", "One");
    EXPECT_TRUE(GCommandEditController::toggleAlternateKeySet());
    EXPECT_EQ(keysOf(global, "SetTest", "One"), "Command+1");
}

TEST_F(KeyCommandSets, ASetThatDoesNotReadStillCountsAndTheCursorStays)
{
    storeSet("a", u"Command+1");
    storeSet("b", u"Command+2");
    // Replaces the stored set with a file that has another root element. The toggle still answers
    // true, but it loads nothing, shows no message and does not move on to b.
    ASSERT_TRUE(QuivraTesting::writeFile(setsFolder() / "a.xml", "<Other/>"));
    GCommandManager& global = GCommandManager::instance();
    EXPECT_TRUE(GCommandEditController::toggleAlternateKeySet());
    EXPECT_EQ(GKeyCommandSets::cursor(), 0);
    EXPECT_EQ(keysOf(global, "SetTest", "One"), "Command+2") << "the last stored stays";
    EXPECT_EQ(shownMessage(), "");
}

TEST_F(KeyCommandSets, StoredNamesStayInsideTheFolderAndReplaceTheirFile)
{
    // Names with a slash, a leading dot or no characters are refused; letters outside ASCII are
    // accepted.
    struct Case
    {
        const char* name;
        bool stored;
    } cases[] = {
        {"Studio", true}, {"../outside", false}, {"a/b", false}, {".hidden", false}, {"", false},
        {"Größe", true},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        auto* attributes = new FAttributes;
        GCommandManager::instance().storeAttributes(*attributes);
        EXPECT_EQ(GKeyCommandSets::store(entry.name, *attributes), entry.stored);
        attributes->releaseRef();
    }
    EXPECT_FALSE(std::filesystem::exists(settings / "outside.xml"));
    EXPECT_EQ(GKeyCommandSets::list(), (Names{"Größe", "Studio"}));

    // Studio exists already and is overwritten. Storing Other then puts Command+6 in force and the
    // removal clears it, so Command+5 can only come from the Studio file.
    storeSet("Studio", u"Command+5");
    storeSet("Other", u"Command+6");
    GCommandManager::instance().removeKeyCommandsOf("SetTest", "One");
    EXPECT_TRUE(GKeyCommandSets::load("Studio", GCommandManager::instance()));
    EXPECT_EQ(keysOf(GCommandManager::instance(), "SetTest", "One"), "Command+5");
    EXPECT_FALSE(std::filesystem::exists(setsFolder() / "Studio.xml_new")) << "renamed into place";
}

// The editor's list: the typed name stores a set, the selected row's set is
// loaded or, after the question, deleted; a folder changed behind the list
// never makes another set load.
TEST_F(KeyCommandSets, TheEditorActsOnTheSetOfTheSelectedRow)
{
    GCommandManager& global = GCommandManager::instance();
    auto* controller = new GCommandEditController(&global, "KeyCommands");
    storeSet("b", u"Command+2");
    // The dialog's reference, given back when the dialog would go.
    UView* shown = controller->createView("altKeySetList", nullptr);
    ASSERT_NE(shown, nullptr);
    UStringList* list = controller->getAltKeySetList();
    ASSERT_EQ(list->getCount(), 1);

    global.removeKeyCommandsOf("SetTest", "One");
    global.addKeyCommand("SetTest", "One", UKeyCode::fromString(u"Command+9"));
    typedName = "";
    EXPECT_FALSE(controller->storeAlternateSet()) << "cancelled";
    typedName = "../x";
    EXPECT_FALSE(controller->storeAlternateSet());
    typedName = "a";
    EXPECT_TRUE(controller->storeAlternateSet());
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ(narrowOf(list->getString(0)), "a");

    // Without a selected row both calls answer false, and the delete returns before asking its
    // question.
    list->setSelection(-1);
    EXPECT_FALSE(controller->loadAlternateSet());
    EXPECT_FALSE(controller->deleteAlternateSet());
    EXPECT_EQ(gSetQuestions, 0);

    // A set made behind the list comes first in a new listing.
    storeSet("0-new", u"Command+0");
    // The shown list is a, b, so row 1 is b. In a fresh listing of 0-new, a, b, row 1 would be a
    // with Command+9; getting Command+2 shows that the row's name decides, not its index.
    list->setSelection(1);
    EXPECT_TRUE(controller->loadAlternateSet());
    EXPECT_EQ(keysOf(global, "SetTest", "One"), "Command+2") << "the row's set b";

    gSetAnswer = 2;
    EXPECT_FALSE(controller->deleteAlternateSet());
    EXPECT_EQ(gSetQuestions, 1);
    EXPECT_TRUE(std::filesystem::exists(setsFolder() / "b.xml"));
    gSetAnswer = 1;
    EXPECT_TRUE(controller->deleteAlternateSet());
    EXPECT_FALSE(std::filesystem::exists(setsFolder() / "b.xml"));
    EXPECT_EQ(GKeyCommandSets::list(), (Names{"0-new", "a"}));
    // Still two rows although b is gone: the list was read anew and picked up 0-new, which it had
    // not shown before.
    EXPECT_EQ(list->getCount(), 2);
    shown->releaseRef();
    controller->releaseRef();
}

TEST_F(KeyCommandSets, ShippedSetsAreCopiedOnlyToAUserWithout)
{
    std::filesystem::create_directories(application / "Alt_Keycommands");
    ASSERT_TRUE(QuivraTesting::writeFile(application / "Alt_Keycommands" / "Shipped.xml", "<KeyCommands/>"));
    GKeyCommandSets::installShippedSets();
    EXPECT_EQ(GKeyCommandSets::list(), Names{"Shipped"});

    ASSERT_TRUE(QuivraTesting::writeFile(application / "Alt_Keycommands" / "More.xml", "<KeyCommands/>"));
    // Removing the file leaves the user's folder in place, now empty. That is enough to stop the
    // copying, of the new More.xml as well as of Shipped.xml.
    std::filesystem::remove(setsFolder() / "Shipped.xml");
    GKeyCommandSets::installShippedSets();
    EXPECT_EQ(GKeyCommandSets::list(), Names{}) << "the user's folder stays as it is";
}

} // namespace KeyCommandSetTests
