// The preference manager: its tree of folders, key commands that step
// switchable values, presets of all or of the marked preferences, the focus
// index of the editor and the settings hooks.

#include "gui/preferences/gpreference.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/tree/gtree.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Registers preferences with a new GPreferenceManager, calls it directly or through key command
// messages, and reads back the tree, the commands, the popup messages, the attribute lists and the
// settings. A command is made while a preference is being registered, so tests that need one
// enable commands first. Commands, popups and defaults live outside the manager, so TearDown
// removes them as well as releasing it. The group named here keeps the stored values apart from
// other settings.
constexpr const char8* kPrefManagerTestGroup = "GPreferenceManagerTest";

// The conversion changes the string in place, so it works on a copy. A string without text gives
// "" and not a null pointer, from which std::string must not be built.
std::string prefManagerNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// A page that counts what the manager asks of it and keeps one number in
// presets.
class PrefManagerTestPage : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(PrefManagerTestPage, GPreference)

    explicit PrefManagerTestPage(const char16* name = nullptr, bool section = false)
        : GPreference(name), section(section)
    {
    }
    bool isSection() const override { return section; }
    void save() override { ++saves; }
    void load() override { ++loads; }
    // The plain name "Number" is enough, because the manager gives each preference a sub-list of
    // its own.
    bool storeAttributes(FAttributes& attributes) override
    {
        attributes.setInt("Number", number);
        return true;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        attributes.getInt("Number", number);
        return true;
    }

    bool section;
    int32 saves = 0;
    int32 loads = 0;
    int32 number = 0;
};

// One small tree for every test:
//   MIDI (folder)
//     Filter (folder): "Thru" (on/off, section), "Mode" (choice 0..2, section)
//     Import (page)
//   Editing (folder): "Name" (text, section)
class PreferenceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        FDefaultPool::instance()->removeDefaults(kPrefManagerTestGroup);
        manager = new GPreferenceManager;
    }
    void TearDown() override
    {
        manager->releaseRef();
        // The command manager is shared, so commands made here would otherwise still be found by
        // the next test.
        GCommandManager::instance().removeCommands(GPreferenceManager::kCategory);
        // The popups are gathered into an array first, so disposing of them does not disturb the
        // search for open windows.
        CmArray open;
        UDesktop::collectWindows("UPopupWindow", open);
        for (int32 i = 0; i < open.count(); ++i)
            static_cast<UPopupWindow*>(open.at(i))->dispose();
        FDefaultPool::instance()->removeDefaults(kPrefManagerTestGroup);
        UPlatformDisplay::set(nullptr);
    }

    // Not part of SetUp, because some tests enable commands first or build a tree of their own. A
    // failed ASSERT in here leaves only this function and not the calling test.
    void fill()
    {
        // Thru and Mode get a group and a key, the other two a key alone. The preset test needs
        // both kinds, as the name of a sub-list is made from the two.
        thru = new GPreferenceValue(GPreferenceValue::kOnOff, u"Thru");
        thru->setDefaultsLocation(kPrefManagerTestGroup, "Thru");
        mode = new GPreferenceValue(GPreferenceValue::kChoice, u"Mode", new UIntValue(0, 2));
        mode->setDefaultsLocation(kPrefManagerTestGroup, "Mode");
        import = new PrefManagerTestPage(u"Import");
        import->setDefaultsKey("Import");
        name = new GPreferenceValue(GPreferenceValue::kText, u"Name");
        name->setDefaultsKey("Name");
        // Thru is registered before Mode on purpose, so that the sorting test can tell sorted
        // entries from registered ones.
        ASSERT_TRUE(manager->addPreference(thru, filter));
        ASSERT_TRUE(manager->addPreference(mode, filter));
        ASSERT_TRUE(manager->addPreference(import, midi));
        ASSERT_TRUE(manager->addPreference(name, editing));
    }

    // The text of the one message on screen, or empty.
    static std::string shownMessage()
    {
        CmArray open;
        // No popup and several popups both give an empty text. A test that shows one message after
        // another therefore also checks that a new one replaces the last.
        if (UDesktop::collectWindows("UPopupWindow", open) != 1) return "";
        auto* popup = static_cast<UPopupWindow*>(open.at(0));
        // Only a popup with a single label counts; another content reads as empty.
        auto* label = popup->countSubViews() == 1 ? dynamic_cast<ULabel*>(popup->getSubView(0)) : nullptr;
        EXPECT_TRUE(popup->getPopupState() & UPopupWindow::kAutoCloseArmed) << "the message closes itself";
        return label ? prefManagerNarrow(label->getText()) : "";
    }

    // What the manager answers to a key command of (category, name).
    int32 command(const char8* message, const char8* category, const char8* commandName,
                  const char16* title = nullptr)
    {
        // Name and title are separate: the name has to match a command, while the title is what
        // the message shows. Asking for "filter - solo" with the title "x" thus matches nothing
        // and reports "Changed: x".
        auto* action = new GAction(category, commandName);
        if (title) action->setTitle(title);
        FMessage note(message);
        note.setObject("Action", action, 1);
        // As the command manager asks its responders.
        return GCommandManager::ask(manager, note);
    }

    Platform::HeadlessDisplay display;
    GPreferenceManager* manager = nullptr;
    GPreferenceValue* thru = nullptr;
    GPreferenceValue* mode = nullptr;
    PrefManagerTestPage* import = nullptr;
    GPreferenceValue* name = nullptr;
    const char16* midi[2] = {u"MIDI", nullptr};
    const char16* filter[3] = {u"MIDI", u"Filter", nullptr};
    const char16* editing[2] = {u"Editing", nullptr};
};


TEST_F(PreferenceManagerTest, TwoPreferencesUnderOnePathShareTheFoldersAndAreSorted)
{
    fill();
    GTreeEntry* root = manager->getRootEntry();
    EXPECT_EQ(prefManagerNarrow(root->getNameText()), "Preferences");
    ASSERT_EQ(root->countSubEntries(false), 2) << "MIDI and Editing, each made once";
    GTreeEntry* midiEntry = manager->findEntry(midi, false);
    ASSERT_NE(midiEntry, nullptr);
    ASSERT_EQ(midiEntry->countSubEntries(false), 2) << "Filter and the Import page";
    GTreeEntry* filterEntry = manager->findEntry(filter, false);
    ASSERT_NE(filterEntry, nullptr);
    ASSERT_EQ(filterEntry->countSubEntries(false), 2);
    // Sorted whatever the order of registration: "Mode" before "Thru".
    EXPECT_EQ(filterEntry->firstSubEntry()->getDataObject(), mode);
    EXPECT_EQ(filterEntry->lastSubEntry()->getDataObject(), thru);

    // A section's entry is no folder; a page's stays one.
    EXPECT_FALSE(filterEntry->firstSubEntry()->hasFlags(GTreeEntry::kFolder));
    // The page is looked up by its object. It keeps the folder flag although nothing lies below
    // it, and so remains a row of the editor's tree.
    GTreeEntry* importEntry = manager->getTree()->findEntryByObject(import);
    ASSERT_NE(importEntry, nullptr);
    EXPECT_TRUE(importEntry->hasFlags(GTreeEntry::kFolder));

    const char16* thruPath[] = {u"MIDI", u"Filter", u"Thru", nullptr};
    EXPECT_EQ(manager->findPreference(thruPath), thru);
    const char16* wrongCase[] = {u"midi", nullptr};
    EXPECT_EQ(manager->findEntry(wrongCase, false), nullptr) << "titles compare case-sensitively";
    // A null path stands for the root.
    EXPECT_EQ(manager->findEntry(nullptr, false), root);
    CmArray direct;
    EXPECT_TRUE(manager->collectPreferences(filter, direct));
    EXPECT_EQ(direct.count(), 2);
    CmArray none;
    // Stepping past the only title leaves just the closing null, an empty path, which leads to the
    // root. The root has folders below it but no preference, so the answer is false.
    EXPECT_FALSE(manager->collectPreferences(editing + 1, none)) << "the root holds no preference itself";

    // The sort key is kept; a null preference is refused.
    auto* keyed = new PrefManagerTestPage(u"Keyed", true);
    // The manager keeps the new preference; the test does not release it.
    EXPECT_TRUE(manager->addPreference(keyed, editing, "B"));
    EXPECT_EQ(prefManagerNarrow(keyed->getSortKey()), "B");
    EXPECT_FALSE(manager->addPreference(nullptr, editing));
}

TEST_F(PreferenceManagerTest, OnlySwitchableValuesGetAKeyCommand)
{
    // Enabled before the loop, as a preference registered earlier would stay without a command.
    manager->setCommandsEnabled(true);
    struct Case
    {
        int32 kind;
        bool command;
    } const cases[] = {
        {GPreferenceValue::kOnOff, true},   {GPreferenceValue::kText, false},   {GPreferenceValue::kChoice, true},
        {GPreferenceValue::kNumber, false}, {GPreferenceValue::kSlider, false}, {GPreferenceValue::kFramedSlider, false},
        {GPreferenceValue::kButton, false}, {GPreferenceValue::kPassword, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Veltraxon::String title;
        title.printf(u"Kind %d", static_cast<int>(c.kind));
        auto* value = new GPreferenceValue(c.kind, title.text16());
        ASSERT_TRUE(manager->addPreference(value, filter));
        // A command is named after the nearest folder and not the whole path: "Kind 2" under MIDI
        // and Filter becomes "Filter - Kind 2".
        const std::string expected = "Filter - " + prefManagerNarrow(title);
        // A kind without a command has an empty command name, so both the preference and the
        // command manager are asked.
        EXPECT_EQ(prefManagerNarrow(value->getCommandName()), c.command ? expected : "");
        GCommand* made = GCommandManager::instance().findCommand("Preferences", expected.c_str());
        EXPECT_EQ(made != nullptr, c.command);
        if (made)
        {
            EXPECT_EQ(prefManagerNarrow(made->getTitle()), expected) << "the titles as registered";
        }
    }
    // A page is no value: no command.
    auto* page = new PrefManagerTestPage(u"Page");
    ASSERT_TRUE(manager->addPreference(page, filter));
    EXPECT_EQ(GCommandManager::instance().findCommand("Preferences", "Filter - Page"), nullptr);
}

TEST_F(PreferenceManagerTest, CommandNamesComeFromTheSourceTextsAndTitlesFromTheRegisteredOnes)
{
    UTranslator* translator = UTranslator::global();
    const char8* code = translator->getLanguageCode();
    // The translations are used backwards: from the registered "Quantisieren" the manager finds
    // the source text "Quantize". The name of a command is thus the same in every language, and
    // only its title changes.
    ASSERT_TRUE(translator->addTranslation(u"Quantize", code, u"Quantisieren"));
    ASSERT_TRUE(translator->addTranslation(u"Snap", code, u"Einrasten"));
    manager->setCommandsEnabled(true);
    const char16* folder[] = {u"Quantisieren", nullptr};
    auto* snap = new GPreferenceValue(GPreferenceValue::kOnOff, u"Einrasten");
    auto* plain = new GPreferenceValue(GPreferenceValue::kOnOff, u"Ohne Quelle");
    ASSERT_TRUE(manager->addPreference(snap, folder));
    ASSERT_TRUE(manager->addPreference(plain, folder));
    // The names were formed at registration, so they must still hold once the translations are
    // gone. This also clears the shared translator for other tests.
    translator->resetForTesting();
    EXPECT_EQ(prefManagerNarrow(snap->getCommandName()), "Quantize - Snap");
    // A text without a source text stands as it is.
    EXPECT_EQ(prefManagerNarrow(plain->getCommandName()), "Quantize - Ohne Quelle");
    GCommand* made = GCommandManager::instance().findCommand("Preferences", "Quantize - Snap");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(prefManagerNarrow(made->getTitle()), "Quantisieren - Einrasten");
}

TEST_F(PreferenceManagerTest, KeyCommandsStepTheValueAndSayWhatHappened)
{
    fill();
    // Comes after fill(), so the four preferences made there have no commands and cannot answer
    // the steps below.
    manager->setCommandsEnabled(true);
    // Commands are given at registration: register two with commands on.
    auto* solo = new GPreferenceValue(GPreferenceValue::kOnOff, u"Solo");
    auto* choice = new GPreferenceValue(GPreferenceValue::kChoice, u"Colour", new UStringListValue);
    auto* colours = static_cast<UStringListValue*>(choice->getValue());
    // Red is entry 0 and the starting value, so the first step leads to Blue and the second, past
    // the last entry, back to Red.
    colours->appendString(u"Red");
    colours->appendString(u"Blue");
    ASSERT_TRUE(manager->addPreference(solo, filter));
    ASSERT_TRUE(manager->addPreference(choice, filter));

    struct Step
    {
        const char8* command;
        const char16* title;
        int32 answer;
        std::string message;
    } const steps[] = {
        {"Filter - Solo", u"Filter - Solo", 1, "Activated: Filter - Solo"},
        {"Filter - Solo", u"Filter - Solo", 1, "Deactivated: Filter - Solo"},
        {"Filter - Colour", u"Filter - Colour", 1, "Filter - Colour: Blue"},
        {"Filter - Colour", u"Filter - Colour", 1, "Filter - Colour: Red"},
        {"Filter - Nothing", u"Filter - Nothing", 0, "Changed: Filter - Nothing"},
        {"filter - solo", u"x", 0, "Changed: x"},
    };
    // The steps build on each other: Solo goes from 0 to 1 and back to 0. An unknown name answers
    // 0 but still shows a "Changed" message.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.message);
        EXPECT_EQ(command("Interpret", "Preferences", step.command, step.title), step.answer);
        EXPECT_EQ(shownMessage(), step.message);
    }
    EXPECT_EQ(solo->getValue()->getValue(), 0);
    EXPECT_EQ(colours->getValue(), 0) << "the choice wrapped from the last entry";

    // Asking steps nothing; another category is not the manager's.
    EXPECT_EQ(command("CanInterpret", "Preferences", "Filter - Solo"), 1);
    EXPECT_EQ(solo->getValue()->getValue(), 0);
    EXPECT_EQ(command("CanInterpret", "Edit", "Filter - Solo"), 0);
    EXPECT_EQ(command("Interpret", "Edit", "Filter - Solo"), 0);
    EXPECT_EQ(solo->getValue()->getValue(), 0);

    // While the editor holds an edit copy the step fails and nothing shows.
    UView* view = solo->createView(URect(0, 0, 200, 20));
    // The message of the last step is still on screen and would be taken for a new one, so it is
    // removed before the command is tried.
    CmArray open;
    UDesktop::collectWindows("UPopupWindow", open);
    for (int32 i = 0; i < open.count(); ++i)
        static_cast<UPopupWindow*>(open.at(i))->dispose();
    EXPECT_EQ(command("Interpret", "Preferences", "Filter - Solo", u"Filter - Solo"), 0);
    EXPECT_EQ(shownMessage(), "");
    EXPECT_EQ(solo->getValue()->getValue(), 0);
    // The edit is ended before the view is released.
    solo->closeView();
    if (view) view->releaseRef();
}

TEST(PreferenceMessages, OnlyTheSourcesDirectivesAreFilledIn)
{
    struct Case
    {
        const char16* translated;
        const char16* expected;
    } const cases[] = {
        {u"Aktiviert: %s", u"Aktiviert: Solo"},
        {nullptr, u"Activated: Solo"},
        {u"%s aktiviert", u"Solo aktiviert"},
        {u"Aktiviert: %d", u"Activated: Solo"},       // another directive: the source text
        {u"Aktiviert: %s %s", u"Activated: Solo"},    // one more argument than there is
        {u"Aktiviert", u"Activated: Solo"},           // none at all
        {u"100%% aktiviert: %s", u"100% aktiviert: Solo"},
    };
    // A translation is used only if it has the same directive as the source, once. "%s aktiviert"
    // passes, as the position is free; "%d", two "%s" or none fall back to "Activated: Solo". The
    // pair "%%" is no directive and becomes a single "%".
    for (const Case& c : cases)
    {
        const Veltraxon::String made = GPreferenceManager::formatMessage(c.translated, u"Activated: %s", u"Solo");
        EXPECT_TRUE(made == c.expected) << prefManagerNarrow(made);
    }
}

TEST_F(PreferenceManagerTest, PresetsStoreAllOrTheMarkedPreferences)
{
    fill();
    import->number = 7;
    // These values differ from the ones set before restoring, so a restored preference can be told
    // from an untouched one.
    mode->getValue()->setValue(2);
    name->getValue()->fromString(u"Hello");

    FAttributes all;
    EXPECT_TRUE(manager->storeAttributes(all));
    // Keys are group and key run together; each preference a sub-list.
    EXPECT_NE(all.getSubAttributes("GPreferenceManagerTestThru"), nullptr);
    EXPECT_NE(all.getSubAttributes("GPreferenceManagerTestMode"), nullptr);
    EXPECT_NE(all.getSubAttributes("Import"), nullptr);
    EXPECT_NE(all.getSubAttributes("Name"), nullptr);

    // Marked only, nothing marked: an empty list.
    manager->setStoreMarkedOnly(true);
    FAttributes empty;
    // Storing nothing is still a success: the answer is true and the list is empty.
    EXPECT_TRUE(manager->storeAttributes(empty));
    EXPECT_EQ(empty.countEntries(), 0);

    // A marked folder takes its section preferences; a marked page itself.
    manager->findEntry(filter, false)->setFlags(GPreferenceManager::kMarked, true);
    manager->getTree()->findEntryByObject(import)->setFlags(GPreferenceManager::kMarked, true);
    FAttributes marked;
    EXPECT_TRUE(manager->storeAttributes(marked));
    EXPECT_EQ(marked.countEntries(), 3);
    EXPECT_NE(marked.getSubAttributes("GPreferenceManagerTestMode"), nullptr);
    EXPECT_NE(marked.getSubAttributes("Import"), nullptr);
    EXPECT_EQ(marked.getSubAttributes("Name"), nullptr);
    manager->setStoreMarkedOnly(false);

    // Restoring marks the restored ones for the editor's next apply and
    // leaves the others as they are.
    import->number = 1;
    // Changed after storing, so that the 2 and the 7 found later can only have come from the list.
    mode->getValue()->setValue(0);
    name->getValue()->fromString(u"Changed");
    // The list holds no entry for Name, so its text must remain "Changed" and it must not be
    // marked for the next apply.
    EXPECT_TRUE(manager->restoreAttributes(marked));
    EXPECT_EQ(import->number, 7);
    EXPECT_EQ(mode->getValue()->getValue(), 2);
    EXPECT_TRUE(import->isInEditor());
    EXPECT_TRUE(mode->isInEditor());
    EXPECT_FALSE(name->isInEditor());
    Veltraxon::String text;
    name->getValue()->toString(text);
    EXPECT_EQ(prefManagerNarrow(text), "Changed");
}

TEST_F(PreferenceManagerTest, TheFocusIndexCountsTheFoldersBeforeThePath)
{
    fill();
    // Folder rows in tree order: Editing, MIDI, MIDI-Filter, MIDI-Import.
    struct Case
    {
        const char16* name;
        int32 index;
    } const cases[] = {
        {u"Editing", 0}, {u"MIDI", 1},        {u"MIDI-Filter", 2}, {u"MIDI-Import", 3},
        {u"midi", -1},   {u"Preferences", -1}, {u"", -1},           {nullptr, -1},
    };
    // Editing comes first because the tree is sorted, although it was registered last. Thru and
    // Mode are sections and take no number, so Import follows Filter directly with 3. The root
    // "Preferences" is not a row and gives -1, like an unknown, empty or null name.
    for (const Case& c : cases)
        EXPECT_EQ(manager->findFocusIndex(c.name), c.index);
    manager->openEditor(u"MIDI"); // nothing opens until the editor exists
}

TEST_F(PreferenceManagerTest, TheSettingsHooksSaveAndLoadEveryPreferenceOnlyWithAManager)
{
    fill();
    // The hooks are static and work through the current instance. This test's manager has not been
    // set as that yet, so its page must not be touched.
    GPreferenceManager::saveAllHook();
    GPreferenceManager::loadAllHook();
    EXPECT_EQ(import->saves, 0);
    EXPECT_EQ(import->loads, 0);

    GPreferenceManager* before = GPreferenceManager::instance();
    GPreferenceManager::setInstance(manager);
    thru->getValue()->setValue(1);
    GPreferenceManager::saveAllHook();
    // The pool's answer of 1 says that the key was found, and the -1 makes sure that the value was
    // really written.
    int32 stored = -1;
    EXPECT_EQ(FDefaultPool::instance()->getInt(kPrefManagerTestGroup, "Thru", stored), 1);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(import->saves, 1);
    // Written straight into the pool, past the preference, so that only loading can bring the 1
    // into Mode, which still stands at 0.
    FDefaultPool::instance()->setInt(kPrefManagerTestGroup, "Mode", 1);
    GPreferenceManager::loadAllHook();
    EXPECT_EQ(mode->getValue()->getValue(), 1);
    EXPECT_EQ(import->loads, 1);
    // TearDown releases this manager, so the earlier instance is put back first; otherwise the
    // hooks would go on using a released object.
    GPreferenceManager::setInstance(before);
}

} // namespace
