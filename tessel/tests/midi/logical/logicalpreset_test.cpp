/*
 * Checks logicalPreset as a whole: copying, script reading, validity, running over events,
 * history, row editing and storage in attributes. It also covers MFolderOpenCommand and the
 * InputTransformer that a channel makes by name. A run goes through prepare() and then process()
 * once per event, and the tests read the outcome from the events' selection, the match count or
 * the history. Conditions and actions are mostly built from script text and compared again as
 * printed text. Two things are shared by the whole process, the alert presenter and the settings'
 * key index, so a test that changes one puts it back at its end.
 */
#include "midi/logical/logicalpreset.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/notify/falerthost.h"
#include "base/object/fclass.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/mfolderopencommand.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Gives back the one reference a holder owns. It works on CmObject, so one alias serves presets,
// events and commands alike.
struct LogicalPresetReleaser
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
using LogicalPresetHeld = std::unique_ptr<CmObject, LogicalPresetReleaser>;

// A preset with something in every field the copy takes.
logicalPreset* makeFilledPreset()
{
    // The caller owns the reference of the finished preset and releases it by hand, since the copy
    // test needs to choose the moment.
    auto* preset = new logicalPreset;
    preset->setName(u"Velocity up");
    preset->setComment(u"louder");
    preset->setExtraText(u"extra");
    preset->setEventKindMask(1);
    preset->setEachDivisor(4);
    preset->setFunction(logicalPreset::kInsert);
    preset->getDomainValue()->setValue(1);
    preset->getExpertValue()->setValue(1);
    preset->getContext()[0] = 1;
    preset->getHistory().first[60] = 100;
    preset->getHistory().numbers[2] = 7;
    preset->getHistory().pending.insertSorted(new PMidiEvent(0x90, 60, 100));
    // The queue holds a reference of its own. Releasing the one from new leaves the queue as the
    // sole owner, and as the queue was empty before, first() is the event just added.
    preset->getHistory().pending.first()->releaseRef();

    preset->getConditions().append(new leToken(101));
    auto* condition = new leValue1Target;
    condition->setOperatorCode(204);
    condition->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    condition->getParameter1()->setValue(60);
    preset->getConditions().append(condition);
    preset->getConditions().append(new leToken(102));
    // The action is given its own preset, so a copy has to redirect this pointer to the new
    // preset. The copy test checks that.
    preset->getActions().append(new leActionTargetValue2(preset, 301, 10.0, 0.0));
    preset->getThirdList().append(new leToken(103));
    return preset;
}

} // namespace

// The copy owns lists of its own: every line a clone of the source's, in the
// same order, so either preset may go first.
TEST(LogicalPreset, CopyOwnsClonesAndSurvivesEitherOrder)
{
    // Both orders are run, because a line or value shared by the two presets might go unnoticed
    // when one side is released first and not when the other is.
    for (bool sourceFirst : {true, false})
    {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "copy destroyed first");
        logicalPreset* source = makeFilledPreset();
        auto* copy = static_cast<logicalPreset*>(source->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), "logicalPreset");

        const CmLinkedList* lists[][2] = {{&source->getConditions(), &copy->getConditions()},
                                          {&source->getActions(), &copy->getActions()},
                                          {&source->getThirdList(), &copy->getThirdList()}};
        for (auto& pair : lists)
        {
            ASSERT_NE(pair[0], pair[1]);
            ASSERT_EQ(pair[1]->count(), pair[0]->count());
            for (int32 i = 0; i < pair[0]->count(); ++i)
            {
                // The positions are compared pair by pair: a different object of the same class at
                // the same index shows both the cloning and the order.
                EXPECT_NE(pair[1]->at(i), pair[0]->at(i)) << "line " << i << " is a clone";
                EXPECT_STREQ(pair[1]->at(i)->className(), pair[0]->at(i)->className());
            }
        }
        auto* copiedCondition = static_cast<leValue1Target*>(copy->getConditions().at(1));
        auto* sourceCondition = static_cast<leValue1Target*>(source->getConditions().at(1));
        EXPECT_NE(copiedCondition->getParameter1(), sourceCondition->getParameter1());
        EXPECT_EQ(static_cast<leToken*>(copy->getConditions().at(2))->getCode(), 102);
        auto* copiedAction = static_cast<leActionBase*>(copy->getActions().at(0));
        EXPECT_EQ(copiedAction->getPreset(), copy) << "a copied action belongs to the copy";
        EXPECT_EQ(copiedAction->getOperation(), 301);

        EXPECT_EQ(std::u16string(copy->getName().text16()), u"Velocity up");
        EXPECT_EQ(std::u16string(copy->getComment().text16()), u"louder");
        EXPECT_EQ(std::u16string(copy->getExtraText().text16()), u"extra");
        EXPECT_EQ(copy->getEventKindMask(), 1);
        EXPECT_EQ(copy->getEachDivisor(), 4);
        EXPECT_EQ(copy->getFunction(), logicalPreset::kInsert);
        // The function can be read as a number and through a value object. Both must agree in the
        // copy, and the value object must not be the source's.
        EXPECT_EQ(copy->getFunctionValue()->getValue(), logicalPreset::kInsert);
        EXPECT_NE(copy->getFunctionValue(), source->getFunctionValue());
        EXPECT_EQ(copy->getDomainValue()->getValue(), 1);
        EXPECT_EQ(copy->getExpertValue()->getValue(), 1);
        EXPECT_EQ(copy->getContext()[0], 1);
        EXPECT_EQ(copy->getHistory().first[60], 100);
        EXPECT_EQ(copy->getHistory().numbers[2], 7);
        ASSERT_EQ(copy->getHistory().pending.count(), 1);
        // The queued note end is cloned as well, so flushing one preset's queue does not touch an
        // event of the other.
        EXPECT_NE(copy->getHistory().pending.first(), source->getHistory().pending.first());

        // From here the two presets differ on purpose: the copy's condition holds 72 and the
        // source's still 60. The survivor can then be recognised by its number.
        copy->getDomainValue()->setValue(0);
        copiedCondition->getParameter1()->setValue(72);
        EXPECT_EQ(source->getDomainValue()->getValue(), 1) << "editing the copy leaves the source";
        EXPECT_EQ(sourceCondition->getParameter1()->getValue(), 60);

        logicalPreset* first = sourceFirst ? source : copy;
        logicalPreset* second = sourceFirst ? copy : source;
        first->releaseRef();
        ASSERT_EQ(second->getConditions().count(), 3);
        auto* kept = static_cast<leValue1Target*>(second->getConditions().at(1));
        // With the source gone first, the copy is left with 72. In the other pass the source is
        // left with 60.
        EXPECT_EQ(kept->getParameter1()->getValue(), sourceFirst ? 72 : 60);
        EXPECT_EQ(second->getHistory().pending.count(), 1);
        second->releaseRef();
    }
}

TEST(LogicalPreset, FreshAndResetHistory)
{
    logicalPreset preset;
    EXPECT_EQ(preset.getConditions().count(), 0);
    EXPECT_EQ(preset.getActions().count(), 0);
    // -1 is what a fresh preset has in place of a divisor. The filled preset above uses 4.
    EXPECT_EQ(preset.getEachDivisor(), -1);
    EXPECT_EQ(preset.getFunctionValue()->getMax(), 6);
    EXPECT_EQ(preset.getDomainValue()->getMax(), 2);
    EXPECT_TRUE(preset.isValid());
    EXPECT_FALSE(preset.isBusy());

    logicalPreset::HistoryState& history = preset.getHistory();
    // Each field gets a number that differs from its empty state, so a field the reset forgot
    // would show up below.
    history.first[5] = 3;
    history.second[5] = 3;
    history.numbers[0] = 3;
    history.last[1] = 3;
    history.event.setData1(1);
    history.pending.insertSorted(new PMidiEvent(0x80, 1, 0));
    history.pending.first()->releaseRef();
    preset.resetHistory();
    for (int32 i = 0; i < logicalPreset::kHistoryNotes; ++i)
    {
        // The two arrays have different empty states. first holds the last number seen, so -1
        // means none yet, while second counts sounding notes and starts from 0.
        ASSERT_EQ(history.first[size_t(i)], -1) << i;
        ASSERT_EQ(history.second[size_t(i)], 0) << i;
    }
    for (int32 number : history.numbers)
        EXPECT_EQ(number, -1);
    EXPECT_EQ(history.last[0], -1);
    EXPECT_EQ(history.last[1], -1);
    EXPECT_EQ(history.event.getStatus(), 0);
    // 255 lies outside the 0 to 127 of a MIDI data byte, so an empty event cannot be taken for a
    // real one.
    EXPECT_EQ(history.event.getData1(), 255);
    EXPECT_EQ(history.event.getData2(), 255);
    EXPECT_EQ(history.pending.count(), 0);
}

// Each class made by name: its registry parent and flags, the exact name
// test (no parent's name), the "is a" chain through its own base, and a
// clone of the same class that outlives its source.
TEST(LogicalPreset, RegistrationsAndIdentity)
{
    struct Case
    {
        const char* name;
        const char* registryParent;
        uint16 flags;
        // Shorter chains are filled up with null, which the loop below skips.
        const char* bases[3];
    };
    // The registry parent and the chain that isA() follows are separate facts. LeMenuSelector is
    // registered under CmObject, yet isA() also answers for UControl and UView, and
    // InputTransformer does the same with its own bases. This is why the table lists both.
    const Case cases[] = {
        {"MFolderOpenCommand", "MCommand", 0, {"MCommand", "CmObject", nullptr}},
        {"logicalPreset", "CmObject", 1, {"CmObject", nullptr, nullptr}},
        {"LeMenuSelector", "CmObject", 0, {"UControl", "UView", "CmObject"}},
        {"InputTransformer", "CmObject", 0, {"PMidiEffectBase", "PDevice", "CmObject"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.registryParent);
        EXPECT_EQ(record->getVersion(), c.flags);

        LogicalPresetHeld made(FClassRegistry::instance()->createInstance(c.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classInfo(), record);
        EXPECT_STREQ(made->className(), c.name);
        EXPECT_TRUE(made->isTypeOf(c.name));
        EXPECT_TRUE(made->isA(c.name));
        for (const char* base : c.bases)
            if (base)
            {
                EXPECT_TRUE(made->isA(base)) << base;
                // isTypeOf() compares the exact class and must refuse the bases that isA() has
                // just accepted.
                EXPECT_FALSE(made->isTypeOf(base)) << base;
            }
        EXPECT_FALSE(made->isA("leToken"));

        CmObject* copy = made->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, made.get());
        EXPECT_STREQ(copy->className(), c.name);
        // The source is released before the copy is asked again, so a copy that leaned on its
        // source would fail here.
        made.reset();
        EXPECT_STREQ(copy->className(), c.name);
        copy->releaseRef();
    }
}

TEST(LogicalPreset, FolderOpenCommandCopiesItsFields)
{
    CmObject track;
    CmObject listener;
    MFolderOpenCommand command(&track, &listener, MFolderOpenCommand::kToggle);
    LogicalPresetHeld copy(command.clone());
    auto* copied = static_cast<MFolderOpenCommand*>(copy.get());
    // The command's clone points at the same track and listener: these are carried over as
    // pointers, not cloned. Both objects stand on the stack ahead of the command and outlive it
    // and its copy.
    EXPECT_EQ(copied->getTrack(), &track);
    EXPECT_EQ(copied->getListener(), &listener);
    EXPECT_EQ(copied->getOpenState(), MFolderOpenCommand::kToggle);

    LogicalPresetHeld byName(FClassRegistry::instance()->createInstance("MFolderOpenCommand"));
    auto* empty = static_cast<MFolderOpenCommand*>(byName.get());
    EXPECT_EQ(empty->getTrack(), nullptr);
    EXPECT_EQ(empty->getListener(), nullptr);
    // A command made by name has no track and no listener, and its state is kClose.
    EXPECT_EQ(empty->getOpenState(), MFolderOpenCommand::kClose);
}

// The channel makes its input transformer by class name: it now gets one,
// which lets input pass unchanged and offers its preset storage.
TEST(LogicalPreset, InputTransformerLetsInputPass)
{
    // The class name comes from the constant in PMidiChannel, so the test fails if that name and
    // the registered one drift apart.
    LogicalPresetHeld made(FClassRegistry::instance()->createInstance(PMidiChannel::kInputTransformerClass));
    ASSERT_NE(made, nullptr);
    PMidiEvent event(0x91, 60, 100);
    EXPECT_EQ(transformMidiInput(made.get(), &event), InputTransformer::kKeep);
    EXPECT_EQ(event.getStatusByte(), 0x91);
    EXPECT_EQ(event.getData1(), 60);
    EXPECT_EQ(event.getData2(), 100);

    void* storage = nullptr;
    // A successful query adds a reference that release() must give back. The count of 1 at the end
    // proves that the pair balances.
    ASSERT_EQ(made->queryInterface(Veltraxon::IPresetStorage::iid, &storage), Veltraxon::kResultOk);
    auto* presets = static_cast<Veltraxon::IPresetStorage*>(storage);
    // The selected (empty) preset's stored form, which applies back.
    CmObject* stored = presets->createPresetObject(nullptr);
    ASSERT_NE(stored, nullptr);
    // The stored form is taken back by the same object that made it. Without one, the next call
    // answers false.
    EXPECT_TRUE(presets->applyPresetObject(nullptr, stored));
    EXPECT_FALSE(presets->applyPresetObject(nullptr, nullptr));
    // createPresetObject() hands its reference to the caller, so the test releases the object
    // itself.
    stored->releaseRef();
    presets->release();
    EXPECT_EQ(made->getRefCount(), 1);
}

// ---------------------------------------------------------------------------
// Evaluation and runs

namespace
{

// The script text with single blanks between words and none at the ends.
std::u16string logicalPrinted(const logicalPreset& preset, bool conditions)
{
    Veltraxon::String text;
    if (conditions)
        preset.printConditions(text, true);
    else
        preset.printActions(text, true);
    std::u16string words;
    // A blank is copied just when a word stands before it, so leading blanks vanish and a run of
    // blanks shrinks to one. At most one blank can remain at the end, and the step after the loop
    // removes it.
    for (const char16* c = text.text16(); *c; ++c)
        if (*c != u' ')
            words += *c;
        else if (!words.empty() && words.back() != u' ')
            words += u' ';
    if (!words.empty() && words.back() == u' ') words.pop_back();
    return words;
}

// The presenter is a plain function without state, so the texts are gathered here. A test has to
// clear the list before it counts.
std::vector<std::u16string> gLogicalAlerts;

int32 logicalKeepAlert(const FAlertRequest& request)
{
    // A request without text is kept as an empty string, so it still counts as one alert.
    gLogicalAlerts.emplace_back(request.text ? request.text : u"");
    return 1;
}

// Eight events of a part, not in a part: notes 60 to 67 (velocity 100),
// every other one a controller 7, all selected.
struct EightEvents
{
    EightEvents()
    {
        for (int32 i = 0; i < 8; ++i)
        {
            // Even indexes give the notes 60, 62, 64 and 66. Odd ones give controller 7 with the
            // values 10, 30, 50 and 70. The casts bring both branches of the choice to one type.
            MMidiEvent* event = i % 2 == 0 ? static_cast<MMidiEvent*>(new MMidiNote(60 + i, 100))
                                           : static_cast<MMidiEvent*>(new MMidiController(7, 10 * i));
            event->setStart(480.0 * i);
            event->setSelected(true);
            // The holder takes over the reference from new, so the events live exactly as long as
            // the fixture.
            events.emplace_back(event);
        }
    }
    std::vector<bool> selected() const
    {
        std::vector<bool> out;
        for (size_t i = 0; i < events.size(); ++i)
            out.push_back(at(i)->isSelected());
        return out;
    }
    std::vector<LogicalPresetHeld> events;
    MMidiEvent* at(size_t i) const { return static_cast<MMidiEvent*>(events[i].get()); }
};

} // namespace

TEST(LogicalPreset, DefaultPresetsOfBothModes)
{
    LogicalPresetHeld midi(logicalPreset::makeDefault(false));
    auto* preset = static_cast<logicalPreset*>(midi.get());
    EXPECT_EQ(preset->getConditions().count(), 3);
    EXPECT_EQ(preset->getActions().count(), 1);
    EXPECT_EQ(preset->getFunction(), logicalPreset::kTransform);
    EXPECT_TRUE(preset->isValid());
    // The default MIDI preset yields mask 1. The project preset has conditions too, but none on
    // Type, and yields 128.
    EXPECT_EQ(preset->getEventKindMask(), 1);
    EXPECT_EQ(preset->getDomainValue()->getValue(), 0);

    LogicalPresetHeld project(logicalPreset::makeDefault(true));
    auto* projectPreset = static_cast<logicalPreset*>(project.get());
    EXPECT_EQ(projectPreset->getDomainValue()->getValue(), 1);
    EXPECT_EQ(projectPreset->getConditions().count(), 3);
    EXPECT_EQ(projectPreset->getActions().count(), 1);
    EXPECT_TRUE(projectPreset->isValid());
    EXPECT_EQ(projectPreset->getEventKindMask(), 128) << "no Type condition";
}

// A text that cannot be read shows the alert of its list and leaves that
// list as it was; the other list is still read.
TEST(LogicalPreset, ScriptErrorsShowTheirAlert)
{
    // The presenter is shared by the whole process. The former one is kept here and put back at
    // the end, or later tests would report into this list.
    FAlertHost::Presenter before = FAlertHost::setPresenter(&logicalKeepAlert);
    gLogicalAlerts.clear();
    {
        logicalPreset preset(u"( Value1 >= 60 )", u"Value1 add 1", logicalPreset::kTransform, 0);
        EXPECT_TRUE(gLogicalAlerts.empty());
        EXPECT_EQ(preset.getConditions().count(), 3);
    }
    {
        // Script words are case-sensitive: "value1" cannot be read, while "Value1" with the same
        // sign is accepted elsewhere in these tests.
        logicalPreset preset(u"value1 = 3", u"Value1 add 1", logicalPreset::kDelete, 0);
        ASSERT_EQ(gLogicalAlerts.size(), 1u);
        EXPECT_EQ(gLogicalAlerts[0], u"Script Error Select");
        EXPECT_EQ(preset.getConditions().count(), 0);
        // The failed conditions do not stop the constructor: the action list is filled and the
        // function is set.
        EXPECT_EQ(preset.getActions().count(), 1);
        EXPECT_EQ(preset.getFunction(), logicalPreset::kDelete);
    }
    // Without clearing, the alert of the block before would still be in the list and the next
    // count would be 2.
    gLogicalAlerts.clear();
    {
        // Brackets belong to conditions. The same opening bracket in front of an action makes the
        // action text unreadable.
        logicalPreset preset(u"( Value1 >= 60 )", u"( Value1 add 1", logicalPreset::kTransform, 0);
        ASSERT_EQ(gLogicalAlerts.size(), 1u);
        EXPECT_EQ(gLogicalAlerts[0], u"Script Error Action");
        EXPECT_EQ(preset.getConditions().count(), 3);
        EXPECT_EQ(preset.getActions().count(), 0);
    }
    FAlertHost::setPresenter(before);
}

// Validity counts brackets after the empty pairs went, and limits nesting.
TEST(LogicalPreset, ValidateRemovesEmptyPairsAndCountsBrackets)
{
    // Builds one condition inside the given number of bracket pairs. Brackets are tokens and a
    // whole condition is one more, so depth 64 gives 64 + 1 + 64 = 129 tokens and depth 65 gives
    // 131.
    auto deep = [](int32 depth)
    {
        std::u16string text;
        for (int32 i = 0; i < depth; ++i)
            text += u"( ";
        text += u"Value1 = 60 ";
        for (int32 i = 0; i < depth; ++i)
            text += u") ";
        return text;
    };
    // The table below keeps plain pointers into these strings, so they need names and must live as
    // long as the table.
    const std::u16string deep64 = deep(64);
    const std::u16string deep65 = deep(65);
    const struct
    {
        const char* name;
        const char16* text;
        bool valid;
        int32 tokens;
    } cases[] = {
        {"balanced", u"( Value1 = 60 )", true, 3},
        {"no closing bracket", u"( Value1 = 60", false, 2},
        {"an empty pair", u"( )", true, 0},
        {"nested empty pairs", u"( ( ) ) Value1 = 60", true, 1},
        {"closing before opening counts", u") Value1 = 60 (", true, 3},
        {"64 deep", deep64.c_str(), true, 129},
        {"65 deep", deep65.c_str(), false, 131},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        logicalPreset preset;
        // Reading succeeds for unbalanced text as well. Whether the brackets match is left to
        // isValid().
        ASSERT_TRUE(preset.readConditions(c.text));
        EXPECT_EQ(preset.isValid(), c.valid);
        // Counted after isValid(), for the list without its empty pairs: "( ( ) ) Value1 = 60" has
        // five tokens as written and one afterwards. The row that closes before it opens passes
        // because the numbers of brackets are compared, not their order.
        EXPECT_EQ(preset.getConditions().count(), c.tokens);
        // An invalid list prints this text in place of its tokens.
        if (!c.valid) EXPECT_EQ(logicalPrinted(preset, true), u"Syntax Error");
    }
}

// Select over the eight events shows which items a run acts on: the ones
// that pass, every third of them under "each" 3, none of an invalid preset.
TEST(LogicalPreset, ProcessSelectsByTheFilter)
{
    // The mixed row has no brackets and is read from the left, as (Value1 = 7 AND Value2 > 20) OR
    // Value1 = 60. Note 60 at index 0 tells the readings apart: with OR taken first it would fail
    // the test on 7. Index 1 drops out because its controller value is 10.
    const std::vector<bool> all(8, true);
    const struct
    {
        const char* name;
        const char16* conditions;
        bool each;
        bool startSelected;
        std::vector<bool> selected;
    } cases[] = {
        {"notes", u"( Type is 144 )", false, true, {true, false, true, false, true, false, true, false}},
        {"left to right", u"Value1 = 7 AND Value2 > 20 OR Value1 = 60", false, true,
         {true, false, false, true, false, true, false, true}},
        {"an empty list deselects every item", u"", false, true, std::vector<bool>(8, false)},
        // The third and the sixth passing item; the others are left alone.
        {"each 3", u"( Channel >= 0 )", true, false, {false, false, true, false, false, true, false, false}},
        {"invalid: nothing happens", u"( Type is 144", false, true, all},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EightEvents fixture;
        // Select also deselects what fails the filter, so most rows start selected to make that
        // visible. The "each" row starts deselected, so the items it picks stand out.
        for (size_t i = 0; i < 8; ++i)
            fixture.at(i)->setSelected(c.startSelected);
        logicalPreset preset(c.conditions, nullptr, logicalPreset::kSelect, 0);
        if (c.each)
        {
            // The divisor is added as an object behind the conditions read from text, and it needs
            // an AND to join it to them. The first condition passes all eight events, so a divisor
            // of 3 picks the third and the sixth, indexes 2 and 5.
            preset.getConditions().append(new leToken(logicalPreset::kAnd));
            leConditionTarget* every = preset.createCondition(4009, 215);
            ASSERT_NE(every, nullptr);
            every->getParameter1()->setValue(4);
            every->getParameter2()->setValue(3);
            preset.getConditions().append(every);
        }
        // Has to come before the events, as it starts the run and sets the match count back to 0.
        preset.prepare(nullptr, nullptr, nullptr, nullptr);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(preset.process(leEventRef::ofMidiEvent(fixture.at(i))), 0);
        EXPECT_EQ(fixture.selected(), c.selected);
    }
}

// A busy preset and one of the project domain leave MIDI items alone.
TEST(LogicalPreset, BusyOrProjectPresetsDoNothingToMidiItems)
{
    EightEvents fixture;
    // The filter asks for controllers while event 0 is a note. A Select run would therefore
    // deselect it, and its staying selected shows that the run did nothing.
    logicalPreset busy(u"( Type is 176 )", nullptr, logicalPreset::kSelect, 0);
    busy.setBusy(true);
    // The last argument, 1, puts the preset in the project domain, the same number that
    // makeDefault(true) sets. The fixture's events are MIDI items and fall outside it.
    logicalPreset project(u"( Type is 176 )", nullptr, logicalPreset::kSelect, 1);
    for (logicalPreset* preset : {&busy, &project})
    {
        preset->prepare(nullptr, nullptr, nullptr, nullptr);
        preset->process(leEventRef::ofMidiEvent(fixture.at(0)));
        EXPECT_TRUE(fixture.at(0)->isSelected());
        EXPECT_EQ(preset->getMatchCount(), 0);
        // A runner of its own counts what passed; the next run starts at 0.
        preset->countMatch();
        EXPECT_EQ(preset->getMatchCount(), 1);
        preset->prepare(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(preset->getMatchCount(), 0);
    }
}

// The history record: what a raw note-on with a length queues, what the
// other kinds store, and counts that never fall below 0.
TEST(LogicalPreset, HistoryRecordsItemsAndQueuesNoteEnds)
{
    logicalPreset preset;
    // A reference into the preset, so the checks below see each change as it happens.
    logicalPreset::HistoryState& history = preset.getHistory();
    LogicalPresetHeld on(new PMidiEvent(0x90, 60, 100));
    auto* message = static_cast<PMidiEvent*>(on.get());
    message->setTime(1000.0);
    message->setLength(480.0);
    preset.updateHistory(leEventRef::ofMessage(message));
    EXPECT_EQ(history.second[60], 1);
    ASSERT_EQ(history.pending.count(), 1);
    // The queued note end is due at start plus length: 1000 + 480 = 1480.
    EXPECT_DOUBLE_EQ(history.pending.first()->getTime(), 1480.0);
    // The note-on also leaves its pitch and velocity in the last-seen numbers, at indexes 4 and 5.
    EXPECT_EQ(history.numbers[4], 60);
    EXPECT_EQ(history.numbers[5], 100);
    preset.flushPendingNoteOffs(1479.0);
    EXPECT_EQ(history.second[60], 1);
    EXPECT_EQ(history.pending.count(), 1);
    // The limit is inclusive: at 1479 the note still sounds, and at exactly 1480 its end is taken
    // from the queue and the count returns to 0.
    preset.flushPendingNoteOffs(1480.0);
    EXPECT_EQ(history.second[60], 0);
    EXPECT_EQ(history.pending.count(), 0);

    // A live note-on with a length queues nothing: its note-off comes.
    LogicalPresetHeld liveOn(new PMidiEvent(0x90, 62, 100));
    auto* live = static_cast<PMidiEvent*>(liveOn.get());
    live->setLength(480.0);
    // This flag marks the event as live input. It alone sets this note-on apart from the first,
    // which had a length too and did queue an end.
    live->setFlags(live->getFlags() | PMidiEvent::kImmediate);
    preset.updateHistory(leEventRef::ofMessage(live));
    EXPECT_EQ(history.second[62], 1);
    EXPECT_EQ(history.pending.count(), 0);

    const struct
    {
        uint8 status;
        int32 value1;
        int32 value2;
        // Picks the field to look at. The lambdas capture nothing, so they fit a plain function
        // pointer.
        int32 (*read)(const logicalPreset::HistoryState&);
        int32 expected;
    } cases[] = {
        {0xB0, 7, 90, [](const logicalPreset::HistoryState& h) { return h.first[7]; }, 90},
        {0xC0, 5, 0, [](const logicalPreset::HistoryState& h) { return h.numbers[3]; }, 5},
        {0xD0, 33, 0, [](const logicalPreset::HistoryState& h) { return h.numbers[2]; }, 33},
        {0xE0, 1, 70, [](const logicalPreset::HistoryState& h) { return h.numbers[0] * 1000 + h.numbers[1]; }, 1070},
        // Velocity 0 and a note-off each end one note, then stay at 0.
        {0x90, 62, 0, [](const logicalPreset::HistoryState& h) { return h.second[62]; }, 0},
        {0x80, 62, 64, [](const logicalPreset::HistoryState& h) { return h.second[62]; }, 0},
    };
    for (const auto& c : cases)
    {
        LogicalPresetHeld held(new PMidiEvent(c.status, c.value1, c.value2));
        preset.updateHistory(leEventRef::ofMessage(static_cast<PMidiEvent*>(held.get())));
        EXPECT_EQ(c.read(history), c.expected) << std::hex << int32(c.status);
        // Whatever its kind, the newest message is also kept as a whole in event.
        EXPECT_EQ(history.event.getStatus(), c.status);
        EXPECT_EQ(history.event.getData1(), c.value1);
    }
    preset.resetHistory();
    EXPECT_EQ(history.wasReset, 1);
    // Controller 7 held 90 from the table above, so -1 shows that the reset reached it.
    EXPECT_EQ(history.first[7], -1);
}

// Rows: adding into an empty list makes one condition and no word; the
// second row is joined by AND; deleting the only row with clearAll empties
// the list, brackets included.
TEST(LogicalPreset, AddAndDeleteConditionRows)
{
    logicalPreset preset;
    ASSERT_TRUE(preset.addConditionRow(4002, 0));
    ASSERT_EQ(preset.getConditions().count(), 1);
    EXPECT_TRUE(preset.getConditions().at(0)->isA("leValue1Target"));
    // A new row starts with operator 200.
    EXPECT_EQ(static_cast<leConditionTarget*>(preset.getConditions().at(0))->getOperator(), 200);
    ASSERT_TRUE(preset.addConditionRow(4005, 0));
    // Two rows make three entries: condition, AND, condition. Rows are numbered without the words
    // between them, so row 1 stands at list index 2.
    ASSERT_EQ(preset.getConditions().count(), 3);
    EXPECT_EQ(static_cast<leToken*>(preset.getConditions().at(1))->getCode(), logicalPreset::kAnd);
    EXPECT_TRUE(preset.getConditions().at(2)->isA("leChannelTarget"));
    // A target code without a class is refused and adds nothing. The delete below relies on the
    // list still having two rows.
    EXPECT_FALSE(preset.addConditionRow(4999, 0));

    // Deleting the last row takes the word that joined it.
    ASSERT_TRUE(preset.deleteConditionRow(1, false));
    ASSERT_EQ(preset.getConditions().count(), 1);
    EXPECT_TRUE(preset.getConditions().at(0)->isA("leValue1Target"));

    logicalPreset bracketed;
    ASSERT_TRUE(bracketed.readConditions(u"( Value1 = 60 )"));
    // With true, the brackets left without content go as well, and an empty list counts as valid.
    ASSERT_TRUE(bracketed.deleteConditionRow(0, true));
    EXPECT_EQ(bracketed.getConditions().count(), 0);
    EXPECT_TRUE(bracketed.isValid());
    EXPECT_FALSE(bracketed.isBusy());

    logicalPreset joined;
    ASSERT_TRUE(joined.readConditions(u"Value1 = 60 OR Value2 = 1 AND Channel = 3"));
    // The first row has no word before it, so the word after it goes: OR disappears, and the AND
    // between the other two stays.
    ASSERT_TRUE(joined.deleteConditionRow(0, false));
    EXPECT_EQ(logicalPrinted(joined, true), u"Value2 = 1 AND Channel = 3");
}

// Dropped events build a filter into an empty list; into a filled one the
// first event fills in the first condition of each kind.
TEST(LogicalPreset, ConditionsFromEvents)
{
    LogicalPresetHeld note(new MMidiNote(64, 90));
    LogicalPresetHeld bend(new MMidiPitchBend(0, 64));
    // The vector holds bare pointers. The two holders above own the events and must stay alive
    // while it is used.
    std::vector<MEvent*> events{static_cast<MEvent*>(note.get()), static_cast<MEvent*>(bend.get())};
    logicalPreset empty;
    empty.conditionsFromEvents(events);
    // Both events get their own brackets, joined by OR, with one pair around the whole. The note
    // gives its type and pitch but not its velocity of 90, and the pitch bend gives its type
    // alone.
    EXPECT_EQ(logicalPrinted(empty, true),
              u"( ( Type = 144 AND Value1 = 64 ) OR ( Type = 224 ) )");
    EXPECT_TRUE(empty.isValid());

    logicalPreset one;
    one.conditionsFromEvents({static_cast<MEvent*>(note.get())});
    // A single event needs no outer pair, so there is one level of brackets less than with two.
    EXPECT_EQ(logicalPrinted(one, true), u"( Type = 144 AND Value1 = 64 )");

    logicalPreset filled;
    ASSERT_TRUE(filled.readConditions(u"Value1 noteEqual 0 AND Value1 = 1 AND Value2 = 0"));
    filled.conditionsFromEvents(events);
    // The note 64 fills the list. noteEqual compares the note within its octave, so it gets 64 mod
    // 12 = 4. The second Value1 condition keeps its 1, because the first of that kind has been
    // served, and Value2 gets the velocity 90. The pitch bend changes nothing.
    EXPECT_EQ(logicalPrinted(filled, true), u"Value1 noteEqual 4 AND Value1 = 1 AND Value2 = 90");
}

// Presets in attributes: a little-endian memory stream under "LogPreset"
// and the character 0x40 + the settings' key index.
TEST(LogicalPreset, AttributeFormUsesTheKeyIndex)
{
    LogicalSettings* settings = LogicalSettings::instance();
    // The settings object is shared by the whole process, so the index found here is put back at
    // the end.
    const int32 kept = settings->getKeyIndex();
    for (int32 index : {0, 1, 2})
    {
        SCOPED_TRACE(index);
        settings->setKeyIndex(index);
        logicalPreset source(u"( Value1 inside 60 72 )", u"Value2 = 10", logicalPreset::kInsert, 0);
        FAttributes attributes;
        ASSERT_TRUE(source.storeAttributes(attributes));
        // In ASCII, 0x40 is '@', so the indexes 0, 1 and 2 give the keys "LogPreset@",
        // "LogPresetA" and "LogPresetB". The character is worked out here so that the test does
        // not lean on the preset's own way of forming the key.
        const char8 key[] = {'L', 'o', 'g', 'P', 'r', 'e', 's', 'e', 't', char8(0x40 + index), 0};
        CmObject* stored = attributes.getXmlObject(key);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->isA("FMemoryStream"));
        logicalPreset restored;
        ASSERT_TRUE(restored.restoreAttributes(attributes));
        // The printed texts are compared, which covers targets, operators and parameters of both
        // lists at once.
        EXPECT_EQ(logicalPrinted(restored, true), logicalPrinted(source, true));
        EXPECT_EQ(logicalPrinted(restored, false), logicalPrinted(source, false));
        EXPECT_EQ(restored.getFunction(), logicalPreset::kInsert);
    }
    // Another class under the key, or none: the preset stays.
    settings->setKeyIndex(0);
    FAttributes other;
    // Index 0 gives this key, so the preset does find an object, but not the memory stream it
    // stores itself.
    other.setObject("LogPreset@", new CmObject, 1);
    logicalPreset unchanged(u"( Value1 = 1 )", nullptr, logicalPreset::kDelete, 0);
    // true does not mean that a preset was restored: the wrong class here and the empty attributes
    // below both give it and leave the conditions and the function alone.
    EXPECT_TRUE(unchanged.restoreAttributes(other));
    FAttributes none;
    EXPECT_TRUE(unchanged.restoreAttributes(none));
    EXPECT_EQ(logicalPrinted(unchanged, true), u"( Value1 = 1 )");
    EXPECT_EQ(unchanged.getFunction(), logicalPreset::kDelete);
    settings->setKeyIndex(kept);
}

// Live input has no positions or lengths: neither list offers them there.
TEST(LogicalPreset, RealTimePresetsOfferNoPositionOrLength)
{
    logicalPreset preset;
    for (bool live : {false, true})
    {
        SCOPED_TRACE(live);
        preset.setRealTime(live);
        std::vector<int32> conditions;
        std::vector<int32> actions;
        preset.getConditionTargetCodes(conditions);
        preset.getActionTargetCodes(actions);
        for (const auto* list : {&conditions, &actions})
        {
            ASSERT_FALSE(list->empty());
            // Both lists close with this end mark, so code that walks them can stop there instead
            // of using the size.
            EXPECT_EQ(list->back(), logicalPreset::kEndOfTargets);
            // 4000 and 4001 are the codes for start and length, as the action classes of these
            // names report them. They must be present exactly when the preset is not live.
            for (int32 code : {4000, 4001})
                EXPECT_EQ(std::find(list->begin(), list->end(), code) != list->end(), !live) << code;
            // Value1 is offered in both modes, which shows that live input takes out single
            // targets and not the whole list.
            EXPECT_NE(std::find(list->begin(), list->end(), 4002), list->end());
        }
    }
}
