// Selecting events by a logical preset: what reaches the conditions for a
// MIDI and for an audio event, how the condition lines combine, the folder
// command's objects and redo, the pitch command's identity, and a copied
// input transformer owning all it holds.

#include "midi/logical/mlogicaleventfilter.h"

#include "audio/events/maudioevent.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/values/fcontroller.h"
#include "midi/commands/mmidicommands.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/mfolderopencommand.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace LogicalFilterTests
{

// A condition line with a fixed answer that keeps what reached it.
class FixedLine : public leValue1Target
{
public:
    explicit FixedLine(bool answer) : answer(answer) {}
    bool evaluate(const leEventRef& event) override
    {
        seen.push_back(event);
        return answer;
    }
    bool answer;
    std::vector<leEventRef> seen;
};

// Passes MIDI notes only.
class NotesLine : public leTypesTarget
{
public:
    bool evaluate(const leEventRef& event) override
    {
        seen.push_back(event);
        return event.midiEvent && event.midiEvent->getStatus() == 0x90;
    }
    std::vector<leEventRef> seen;
};

struct Released
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
template <class T>
using Held = std::unique_ptr<T, Released>;

class LogicalFilterTest : public ::testing::Test
{
protected:
    Held<MMidiNote> note{new MMidiNote(60, 100)};
    Held<MMidiController> controller{new MMidiController(7, 90)};
    Held<MAudioEvent> audio{new MAudioEvent};
};

// An empty filter lets nothing through; one true line lets everything.
TEST_F(LogicalFilterTest, AnEmptyFilterTakesNothingAndATrueLineTakesMidiAndAudioEventsAlike)
{
    MLogicalEventFilter filter;
    EXPECT_FALSE(filter.accepts(note.get()));
    EXPECT_FALSE(filter.accepts(audio.get()));
    EXPECT_FALSE(filter.accepts(nullptr));

    auto* line = new FixedLine(true);
    filter.getPreset()->getConditions().append(line);
    EXPECT_TRUE(filter.accepts(note.get()));
    EXPECT_TRUE(filter.accepts(audio.get()));
    EXPECT_FALSE(filter.accepts(nullptr));
}

TEST_F(LogicalFilterTest, ANoteConditionTakesTheNoteAndSeesTheAudioEventAsAnOtherEvent)
{
    MLogicalEventFilter filter;
    auto* line = new NotesLine;
    filter.getPreset()->getConditions().append(line);
    EXPECT_TRUE(filter.accepts(note.get()));
    EXPECT_FALSE(filter.accepts(controller.get()));
    EXPECT_FALSE(filter.accepts(audio.get()));
    ASSERT_EQ(line->seen.size(), 3u);
    EXPECT_EQ(line->seen[0].midiEvent, note.get());
    EXPECT_EQ(line->seen[0].midiEventTest, note.get());
    EXPECT_EQ(line->seen[0].otherEvent, nullptr);
    EXPECT_EQ(line->seen[0].message, nullptr);
    EXPECT_EQ(line->seen[2].otherEvent, audio.get());
    EXPECT_EQ(line->seen[2].midiEvent, nullptr);
    EXPECT_EQ(line->seen[2].midiEventTest, nullptr);

    // A filter read from the script text: notes by their type.
    MLogicalEventFilter plain;
    ASSERT_TRUE(plain.getPreset()->readConditions(u"( Type is 144 )"));
    EXPECT_TRUE(plain.accepts(note.get()));
    EXPECT_FALSE(plain.accepts(controller.get()));
    EXPECT_FALSE(plain.accepts(audio.get()));
}

// No precedence: everything combines left to right, a bracket group is one
// operand, a word stays in force until the next, and before any word a later
// line replaces the earlier one.
TEST_F(LogicalFilterTest, LinesCombineLeftToRightWithBracketsAndNot)
{
    // T true, F false; 100 a bare token, 101 "(", 102 ")", 103 AND, 104 OR,
    // 105 NOT.
    constexpr int32 T = -1;
    constexpr int32 F = -2;
    const struct
    {
        const char* name;
        std::vector<int32> tokens;
        bool passes;
    } cases[] = {
        {"A AND B OR C with F T T", {F, 103, T, 104, T}, true},
        {"A OR B AND C with T T F", {T, 104, T, 103, F}, false},
        {"A OR B AND C with T F F", {T, 104, F, 103, F}, false},
        {"brackets group", {T, 104, 101, F, 103, F, 102}, true},
        {"a group then AND", {101, T, 104, F, 102, 103, F}, false},
        {"both true", {T, 103, T}, true},
        {"or of falses", {F, 104, F}, false},
        {"not", {105, F}, true},
        {"not of a group", {105, 101, T, 104, F, 102}, false},
        {"no word yet: the later replaces", {T, F}, false},
        {"no word yet: the later replaces (true)", {F, T}, true},
        {"the last word stays in force", {T, 103, F, T}, false},
        {"the last word stays in force (or)", {F, 104, F, T}, true},
        {"unclosed bracket closes at the end", {101, T, 104, F}, true},
        {"a surplus closing bracket ends the list", {T, 102, 103, F}, true},
        {"nested", {101, 101, F, 104, T, 102, 103, T, 102}, true},
        {"a bare token is no operand", {F, 104, 100, T}, true},
        {"an empty group", {101, 102}, false},
        {"no tokens", {}, false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        MLogicalEventFilter filter;
        for (int32 code : each.tokens)
            filter.getPreset()->getConditions().append(
                code < 0 ? static_cast<CmObject*>(new FixedLine(code == T)) : new leToken(code));
        EXPECT_EQ(filter.accepts(note.get()), each.passes);
    }
}

// ---------------------------------------------------------------------------
// Commands

// Counts what the core's execute and undo would do.
class CountingFolderCommand : public MFolderOpenCommand
{
public:
    using MFolderOpenCommand::MFolderOpenCommand;
    void doIt() override { ++done; }
    void undoIt() override { ++undone; }
    int32 done = 0;
    int32 undone = 0;
};

TEST(LogicalCommands, FolderCommandHandsOverItsObjectsAndRedoesByDoing)
{
    Held<CmObject> byName(FClassRegistry::instance()->createInstance("MFolderOpenCommand"));
    ASSERT_NE(byName, nullptr);
    auto* empty = static_cast<MFolderOpenCommand*>(byName.get());
    EXPECT_EQ(empty->getTrack(), nullptr);
    EXPECT_EQ(empty->getListener(), nullptr);
    EXPECT_EQ(empty->getOpenState(), 0);
    CmLinkedList none;
    empty->collectObjects(&none, &none);
    EXPECT_EQ(none.count(), 0);

    CmObject track;
    CmObject listener;
    CountingFolderCommand command(&track, &listener, MFolderOpenCommand::kOpen);
    CmLinkedList first;
    CmLinkedList second;
    command.collectObjects(&first, &second);
    ASSERT_EQ(first.count(), 1);
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(first.at(0), &listener);
    EXPECT_EQ(second.at(0), &track);
    command.collectObjects(nullptr, &second);
    command.collectObjects(&first, nullptr);
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(second.count(), 2);

    command.doIt();
    command.undoIt();
    command.redoIt();
    EXPECT_EQ(command.done, 2);
    EXPECT_EQ(command.undone, 1);
}

TEST(LogicalCommands, PitchCommandIsAVerticalCommandOfItsOwnClass)
{
    Held<MMidiNote> note(new MMidiNote(60, 100));
    MMidiPitchCommand command(note.get(), nullptr, 64);
    EXPECT_STREQ(command.className(), "MMidiPitchCommand");
    EXPECT_TRUE(command.isA("MVerticalCommand"));
    Held<CmObject> copy(command.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "MMidiPitchCommand");
    Held<CmObject> byName(FClassRegistry::instance()->createInstance("MMidiPitchCommand"));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->isA("MVerticalCommand"));
}

// ---------------------------------------------------------------------------
// The input transformer's copy

TEST(LogicalInputTransformer, ACopyOwnsItsValuesTextAndBuffers)
{
    LogicalSettings::buildTables();
    auto* source = new InputTransformer;
    logicalPreset* preset = source->getPreset(2);
    ASSERT_TRUE(preset->readConditions(u"( Type is 144 ) "));
    ASSERT_TRUE(preset->readActions(u" Value1 add 12"));
    preset->changed(UValue::kChanged);
    source->getActiveValue(2)->setValueAndUpdate(1);
    source->selectTransformer(2);
    source->getInfoDisplay()->setString(u"thru");

    auto* copy = static_cast<InputTransformer*>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "InputTransformer");
    EXPECT_EQ(copy->getOwner(), nullptr);
    EXPECT_EQ(copy->getActionTypeValue()->getValue(), InputTransformer::kTransform);
    EXPECT_EQ(copy->getActionTypeValue()->count(), 2);
    EXPECT_EQ(std::u16string(copy->getActionTypeValue()->getString(0)), u"Filter");
    EXPECT_EQ(std::u16string(copy->getInfoDisplay()->getString().text16()), u"thru");
    EXPECT_EQ(copy->selectedIndex(), 2);
    EXPECT_TRUE(copy->isActive(2));
    EXPECT_EQ(copy->getSelectedValue(2)->getValue(), 1);
    EXPECT_EQ(copy->getSelectedValue(0)->getValue(), 0);
    EXPECT_EQ(copy->getActiveValue(4), nullptr);
    EXPECT_EQ(copy->getPreset(4), nullptr);
    // The copy runs live input with presets of its own.
    ASSERT_NE(copy->getPreset(2), preset);
    EXPECT_EQ(copy->getPreset(2)->getConditions().count(), preset->getConditions().count());
    PMidiEvent event(0x90, 60, 100);
    EXPECT_EQ(copy->transformInput(&event), InputTransformer::kKeep);
    EXPECT_EQ(event.getData1(), 72);

    // Nothing is shared: switching the copy or editing its preset leaves the
    // source alone.
    EXPECT_NE(copy->getActionTypeValue(), source->getActionTypeValue());
    copy->getActiveValue(2)->setValueAndUpdate(0);
    copy->getPreset(2)->getActions().removeAll();
    copy->getActionTypeValue()->setValueAndUpdate(InputTransformer::kFilter);
    EXPECT_TRUE(source->isActive(2));
    EXPECT_EQ(preset->getActions().count(), 1);
    EXPECT_EQ(preset->getFunction(), logicalPreset::kTransform);
    EXPECT_EQ(source->getActionTypeValue()->getValue(), InputTransformer::kTransform);

    // Either order of going releases everything once (the sanitizer checks).
    copy->releaseRef();
    PMidiEvent after(0x90, 60, 100);
    EXPECT_EQ(source->transformInput(&after), InputTransformer::kKeep);
    EXPECT_EQ(after.getData1(), 72);
    source->releaseRef();

    auto* second = new InputTransformer;
    auto* third = static_cast<InputTransformer*>(second->clone());
    second->releaseRef();
    EXPECT_EQ(third->getActionTypeValue()->getValue(), InputTransformer::kTransform);
    EXPECT_EQ(third->selectedIndex(), 0);
    third->releaseRef();
}

} // namespace LogicalFilterTests

namespace LogicalFilterTests
{

// A folder track's controller as the track list gives it: "folderOpen".
class FolderController : public FController
{
public:
    UValue* getValue(const char8* path) override
    {
        return path && std::string(path) == "folderOpen" ? &open : nullptr;
    }
    UIntValue open{0, 1};
};

// The command sets the track's "folderOpen" to its state, a toggle flips it,
// and undo turns close into open and anything else into close, so a toggle
// reverts to close. A track without the value leaves it undoable no more.
TEST(LogicalCommands, FolderCommandSetsTheTracksOpenValueAndAToggleRevertsToClose)
{
    using LogicalFilterTests::FolderController;
    const struct
    {
        uint16 state;
        int32 before;
        int32 done;
        uint16 undoneState;
        int32 undone;
    } cases[] = {
        {MFolderOpenCommand::kOpen, 0, 1, MFolderOpenCommand::kClose, 0},
        {MFolderOpenCommand::kClose, 1, 0, MFolderOpenCommand::kOpen, 1},
        {MFolderOpenCommand::kToggle, 0, 1, MFolderOpenCommand::kClose, 0},
        {MFolderOpenCommand::kToggle, 1, 0, MFolderOpenCommand::kClose, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int32(c.state) * 10 + c.before);
        Held<MAudioEvent> track(new MAudioEvent);
        auto* controller = new FolderController;
        controller->open.setValue(c.before);
        ASSERT_TRUE(track->setObject(MEvent::kControllerId, controller, 1, 3));
        MFolderOpenCommand command(track.get(), nullptr, c.state);
        command.doIt();
        EXPECT_EQ(controller->open.getValue(), c.done);
        EXPECT_TRUE(command.isUndoable());
        command.undoIt();
        EXPECT_EQ(command.getOpenState(), c.undoneState);
        EXPECT_EQ(controller->open.getValue(), c.undone);
    }
    Held<MAudioEvent> plain(new MAudioEvent);
    MFolderOpenCommand nothing(plain.get(), nullptr, MFolderOpenCommand::kToggle);
    nothing.doIt();
    EXPECT_FALSE(nothing.isUndoable()) << "no folder value to change";
}

} // namespace LogicalFilterTests
