/*
 * Runs stored logical presets through the settings and the preset menu and checks which command
 * results and which preset is current at that moment. Presets are saved into memory streams and
 * put into preset lists; running one makes it current, sends an action through the command manager
 * and then puts the former preset back. LogicalCommandRecorder catches that action as an
 * interpreter, so the tests see the order and content of the runs. Settings, command manager and
 * preset pool are shared between tests, which is why scope objects set them up and clean them.
 */
#include "midi/logical/logicalsettings.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "midi/logical/logicalpreset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Works on a copy because toMultiByte() converts the string in place. A null text8() becomes an
// empty string, as std::string must not be built from a null pointer.
std::string settingsText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Records the logical preset commands it is asked to run, with the current
// preset of the settings at that moment.
class LogicalCommandRecorder : public CmObject
{
public:
    // The manager is given a plain pointer to this object, so the destructor has to take it out
    // again before the recorder goes away.
    LogicalCommandRecorder() { GCommandManager::instance().addInterpreter(this); }
    ~LogicalCommandRecorder() override { GCommandManager::instance().removeInterpreter(this); }

    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        const std::string command = settingsText(action->getCategory()) + "/" + settingsText(action->getName());
        // Other commands are left unanswered and unrecorded. The two accepted ones are the MIDI
        // form and the project form of running a preset.
        if (command != "MIDI/Logical Preset" && command != "Edit/Process Project Logical Editor") return false;
        // Has to be read while the command is being handled, because the stored preset is current
        // just for the run and the old one is back when the caller gets control again.
        logicalPreset* current = LogicalSettings::instance()->getCurrentPreset(false);
        runs.push_back(command + ":" + (current ? settingsText(current->getComment()) : "none"));
        return GCommandManager::answer(message, 1);
    }

    // One entry per run as category/name:comment, for example "MIDI/Logical Preset:stored", with
    // "none" after the colon if there was no current preset.
    std::vector<std::string> runs;
};

// The settings' current preset for the test, and back after it.
struct CurrentPresetScope
{
    CurrentPresetScope()
    {
        auto* preset = new logicalPreset;
        preset->setComment(u"editing");
        LogicalSettings::instance()->setCurrentPreset(preset);
        current = preset;
    }
    // Leaves the settings without a current preset.
    ~CurrentPresetScope() { LogicalSettings::instance()->setCurrentPreset(nullptr); }
    // Kept for comparing pointers: a test that finds this address again knows that the same object
    // was put back, not an equal copy.
    logicalPreset* current;
};

// Saves a temporary preset and returns the stream that holds it. Domain 0 makes the preset run as
// the MIDI command, 1 as the project command. The stream is handed over unreleased: a caller
// releases it itself or passes it on to addPreset().
FMemoryStream* storedPreset(const char16* comment, int32 domain)
{
    auto* preset = new logicalPreset;
    preset->setComment(comment);
    preset->getDomainValue()->setValue(domain);
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(preset->savePreset(*stream));
    preset->releaseRef();
    return stream;
}

// The preset list the MIDI editor's stored presets live in, emptied again
// after the test.
struct LogicalPresetList
{
    // The list comes from the shared pool, so presets left there would shift the indexes and
    // counts the tests expect. It is emptied on both ends.
    LogicalPresetList() : list(FPresetPool::instance().getList(u"Logical Edit", false)) { list->clear(); }
    ~LogicalPresetList() { list->clear(); }
    // The target list is a parameter so that presets can also go into sub-lists, or into a list
    // outside the pool.
    void add(FPresetList* into, const char16* name, const char16* comment)
    {
        into->addPreset(storedPreset(comment, 0), name, true);
    }
    FPresetList* list;
};

} // namespace

TEST(LogicalSettingsCommands, StoredPresetRunsAsTheCurrentOneThenTheOldOneIsBack)
{
    const struct
    {
        int32 domain;
        const char* run;
    } cases[] = {
        {0, "MIDI/Logical Preset:stored"},
        {1, "Edit/Process Project Logical Editor:stored"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.domain);
        CurrentPresetScope scope;
        LogicalCommandRecorder recorder;
        FMemoryStream* data = storedPreset(u"stored", each.domain);
        // A stream that was read before is read from its start again.
        data->seek(0, 2);
        EXPECT_TRUE(LogicalSettings::instance()->applyStoredPreset(data));
        data->releaseRef();
        EXPECT_EQ(recorder.runs, std::vector<std::string>{each.run});
        EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), scope.current);
        // The comment is unchanged as well, so the stored data was loaded into another preset and
        // not over the current one.
        EXPECT_EQ(settingsText(scope.current->getComment()), "editing");
    }
}

TEST(LogicalSettingsCommands, DataThatHoldsNoPresetRunsNothing)
{
    CurrentPresetScope scope;
    LogicalCommandRecorder recorder;
    CmString text(u"no stream");
    // Three ways to fail: an object that is no stream, no object at all, and a stream whose seven
    // bytes are no preset. None may send a command or change the current preset.
    EXPECT_FALSE(LogicalSettings::instance()->applyStoredPreset(&text));
    EXPECT_FALSE(LogicalSettings::instance()->applyStoredPreset(nullptr));
    FMemoryStream garbage;
    garbage.writeRaw("garbage", 7);
    EXPECT_FALSE(LogicalSettings::instance()->applyStoredPreset(&garbage));
    EXPECT_TRUE(recorder.runs.empty());
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), scope.current);
}

// Sub-lists count breadth first: the list, its sub-lists, then theirs.
TEST(LogicalSettingsCommands, PresetsOfSubListsCountBreadthFirst)
{
    // A1 is created before B but lies one level deeper, so B's presets must come first. Depth
    // first would give r0 r1 a0 d0 d1 b0 b1 b2 instead.
    FPresetList root(u"Root");
    FPresetList* first = root.addSubList(u"A");
    FPresetList* deeper = first->addSubList(u"A1");
    FPresetList* second = root.addSubList(u"B");
    LogicalPresetList helper;
    helper.add(&root, u"r0", u"");
    helper.add(&root, u"r1", u"");
    helper.add(first, u"a0", u"");
    helper.add(deeper, u"d0", u"");
    helper.add(deeper, u"d1", u"");
    helper.add(second, u"b0", u"");
    helper.add(second, u"b1", u"");
    helper.add(second, u"b2", u"");

    EXPECT_EQ(LogicalSettings::countPresets(&root), 8);
    EXPECT_EQ(LogicalSettings::countPresets(deeper), 2);
    EXPECT_EQ(LogicalSettings::countPresets(nullptr), 0);
    std::string order;
    for (int32 i = 0; i < 8; ++i)
    {
        int32 local = -1;
        // Turns the overall index into a list and an index within it. Root takes 0 and 1, A takes
        // 2, B takes 3 to 5 and A1 takes 6 and 7, so 6 gives A1 with local 0.
        FPresetList* list = LogicalSettings::findPresetAt(&root, i, local);
        ASSERT_NE(list, nullptr) << i;
        order += settingsText(Veltraxon::String(list->getName(local))) + " ";
    }
    EXPECT_EQ(order, "r0 r1 a0 b0 b1 b2 d0 d1 ");
    int32 local = 0;
    // The index equal to the count is the first invalid one.
    EXPECT_EQ(LogicalSettings::findPresetAt(&root, 8, local), nullptr);
    EXPECT_EQ(LogicalSettings::findPresetAt(&root, -1, local), nullptr);
}

TEST(LogicalSettingsCommands, PresetMenuSelectsByTagOnlyOnceEnabled)
{
    LogPresetMenu* menu = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(menu, nullptr);
    LogicalPresetList presets;
    presets.add(presets.list, u"First", u"first");
    presets.add(presets.list->addSubList(u"More"), u"Second", u"second");
    CurrentPresetScope scope;
    LogicalCommandRecorder recorder;

    FMessage canSelect("MenuCanSelect");
    // What an earlier check of the MIDI functions left: nothing runs now.
    LogicalSettings::setMidiEventsAvailable(false);
    // Either of two switches lets the menu be selected: the shared flag for available MIDI events
    // or the menu's own enabled state. Both are tried alone, with the other one off.
    EXPECT_FALSE(menu->notify(canSelect)) << "not before the MIDI functions enable it";
    LogicalSettings::setMidiEventsAvailable(true);
    EXPECT_TRUE(menu->notify(canSelect)) << "the MIDI functions found events";
    LogicalSettings::setMidiEventsAvailable(false);
    menu->setEnabled(true);
    EXPECT_TRUE(menu->notify(canSelect));
    // Both switches are off from here on, and tag 1 below still runs its preset: they govern the
    // answer to MenuCanSelect, not MenuSelect.
    menu->setEnabled(false);

    // With two presets the valid tags are 0 and 1, and 1 is "Second" in the sub-list. The tag 1 <<
    // 40 must be checked before it is narrowed, as its low 32 bits are 0 and would run "First".
    // Invalid tags still return true: the message counts as handled though nothing runs.
    for (int64 tag : {int64(1), int64(2), int64(-1), int64(1) << 40})
    {
        FMessage select("MenuSelect");
        select.setInt("Tag", tag);
        EXPECT_TRUE(menu->notify(select));
    }
    EXPECT_EQ(recorder.runs, std::vector<std::string>{"MIDI/Logical Preset:second"});
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), scope.current);
}

namespace
{

// The editor hook is a free function, so the test shares its state with it through these two
// globals.
std::vector<std::string> gLoadedIntoEditor;
bool gEditorOpen = false;

// Stands in for the editor window. Returning false means no window is open, and the preset is then
// run; returning true means it was taken, and no command follows.
bool recordLoadIntoEditor(CmObject* data)
{
    if (!gEditorOpen) return false;
    logicalPreset preset;
    EXPECT_TRUE(data && data->isA("FMemoryStream") && preset.loadPreset(*static_cast<FMemoryStream*>(data)));
    gLoadedIntoEditor.push_back(settingsText(preset.getComment()));
    return true;
}

} // namespace

// By name: an open editor window loads the preset in place of running it.
TEST(LogicalSettingsCommands, PresetByNameLoadsIntoAnOpenEditorElseRuns)
{
    LogPresetMenu* menu = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(menu, nullptr);
    LogicalPresetList presets;
    presets.add(presets.list, u"Up", u"up");
    presets.add(presets.list->addSubList(u"Sub"), u"Down", u"down");
    CurrentPresetScope scope;
    LogicalCommandRecorder recorder;

    const LogicalSettings::EditorHooks* installed = LogicalSettings::getEditorHooks();
    LogicalSettings::EditorHooks hooks;
    // Starts from the installed hooks, if there are some, so that replacing one leaves the others
    // working.
    if (installed) hooks = *installed;
    hooks.loadIntoOpenEditor = &recordLoadIntoEditor;
    // These hooks are local, so the installed ones must be back before the test ends. An ASSERT_
    // between here and the restoring call would return early and skip it.
    LogicalSettings::setEditorHooks(&hooks);
    gLoadedIntoEditor.clear();

    gEditorOpen = false;
    EXPECT_TRUE(menu->applyPresetByName(u"Down"));
    // "down" is the comment of the preset named "Down", so this also shows that comments are not
    // searched.
    EXPECT_FALSE(menu->applyPresetByName(u"down")) << "names compare exactly";
    EXPECT_FALSE(menu->applyPresetByName(u"Sideways"));
    gEditorOpen = true;
    EXPECT_TRUE(menu->applyPresetByName(u"Up"));
    LogicalSettings::setEditorHooks(installed);

    EXPECT_EQ(recorder.runs, std::vector<std::string>{"MIDI/Logical Preset:down"});
    EXPECT_EQ(gLoadedIntoEditor, std::vector<std::string>{"up"});
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), scope.current);
}

// The menu of stored presets: one item per preset with its index in the
// breadth-first order as tag and the preset menu as target, sub-lists as
// sub-menus; a rebuild follows the list, and choosing an item runs its
// preset.
TEST(LogicalSettingsCommands, PresetMenuFillsAMenuFromTheList)
{
    LogPresetMenu* stored = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(stored, nullptr);
    LogicalPresetList presets;
    presets.add(presets.list, u"First", u"first");
    FPresetList* more = presets.list->addSubList(u"More");
    presets.add(more, u"Second", u"second");
    presets.add(presets.list, u"Third", u"third");

    auto* menu = new UMenu(u"Logical Presets");
    stored->setMenu(menu);
    ASSERT_EQ(menu->getItemCount(), 3);
    // The presets of a list come before those of its sub-lists, whatever the order of adding.
    // "Third" was added last but has tag 1, and "Second" in the sub-menu has tag 2.
    const struct
    {
        const char* title;
        int32 tag;
    } top[] = {{"First", 0}, {"Third", 1}};
    for (int32 i = 0; i < 2; ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(settingsText(item->getTitle()), top[i].title);
        EXPECT_EQ(item->getTag(), top[i].tag);
        EXPECT_EQ(item->getTarget(), stored);
    }
    UMenu* sub = menu->getItem(2)->getSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->getItemCount(), 1);
    EXPECT_EQ(settingsText(sub->getItem(0)->getTitle()), "Second");
    EXPECT_EQ(sub->getItem(0)->getTag(), 2);

    CurrentPresetScope scope;
    LogicalCommandRecorder recorder;
    sub->getItem(0)->select();
    EXPECT_EQ(recorder.runs, std::vector<std::string>{"MIDI/Logical Preset:second"});

    presets.list->remove(0);
    // Removing "First" moves the rest down by one: "Third" becomes 0 and "Second" becomes 1. The
    // items have to be rebuilt, since an old tag would now run the wrong preset or none.
    stored->update(nullptr, 0);
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(settingsText(menu->getItem(0)->getTitle()), "Third");
    EXPECT_EQ(menu->getItem(1)->getSubMenu()->getItem(0)->getTag(), 1);

    // Detaches the preset menu first, so that it does not keep pointing at a menu whose reference
    // is given up next.
    stored->setMenu(nullptr);
    menu->releaseRef();
}

// Every stored preset has a command of the category "Process Logical
// Preset"; commands of presets that went are removed, others stay.
TEST(LogicalSettingsCommands, PresetCommandsFollowTheList)
{
    LogPresetMenu* stored = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(stored, nullptr);
    LogicalPresetList presets;
    presets.add(presets.list, u"Louder", u"");
    presets.add(presets.list->addSubList(u"Sub"), u"Softer", u"");
    GCommandManager& manager = GCommandManager::instance();
    // Clears away commands that earlier tests may have left, so that the counts below depend on
    // this list alone.
    stored->removeStalePresetCommands();
    // Returns how many commands were added, not how many exist, hence 0 on the second call.
    // Presets in sub-lists count too, and their commands go by the plain preset name without the
    // name of the sub-list.
    EXPECT_EQ(stored->registerPresetCommands(), 2);
    EXPECT_EQ(stored->registerPresetCommands(), 0) << "already there";
    EXPECT_NE(manager.findCommand("Process Logical Preset", "Louder"), nullptr);
    EXPECT_NE(manager.findCommand("Process Logical Preset", "Softer"), nullptr);

    presets.list->remove(0);
    EXPECT_EQ(stored->removeStalePresetCommands(), 1);
    EXPECT_EQ(manager.findCommand("Process Logical Preset", "Louder"), nullptr);
    EXPECT_NE(manager.findCommand("Process Logical Preset", "Softer"), nullptr);
    presets.list->clear();
    // Just "Softer" was left, so one is removed and the test leaves none of its commands behind.
    EXPECT_EQ(stored->removeStalePresetCommands(), 1);
}
