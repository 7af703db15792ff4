/*
 * Drives PMidiSetup through its getters and setters: the current quantize, editor values,
 * recording options, chase filter, selector notices, the quantize panel command and storage. The
 * tests work on a local setup, yet the panel opener is static and the settings folder is global,
 * so a test that changes one has to put it back. Storage goes from the setup into an FDefaultPool,
 * on to an XML file, into a second pool and from there into a second setup, so that nothing but
 * the file can carry a value across.
 */
#include "../quantizetesting.h"

#include "midi/setup/pmidisetup.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "storage/xml/fxmlarchive.h"

#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MidiTesting::TestGridQuantize;

namespace
{

// Narrows character by character, which is right for the ASCII names compared here. A null pointer
// gives an empty text.
std::string text(const char16* wide)
{
    std::string out;
    for (; wide && *wide; ++wide)
        out += char(*wide);
    return out;
}

// Hears what the setup tells its lane selectors, and can leave or bring
// another selector when it does.
class Selector : public CmObject
{
public:
    // The count goes up before the handler runs, so a handler that changes the list of selectors
    // does not affect it. Other messages run the handler too but are not counted.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("ControllersSetup Changed")) ++heard;
        if (onNotice) onNotice();
        return true;
    }
    int heard = 0;
    std::function<void()> onNotice;
};

} // namespace

TEST(PMidiSetup, QuantizeIsMadeOnceByClassNameAndKept)
{
    PMidiSetup setup;
    // The counter is static and may hold objects made by earlier tests, so the test compares it
    // with its value before.
    const int32 before = TestGridQuantize::made.load();
    CmObject* first = setup.getQuantize();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isA("MGridQuantize"));
    EXPECT_EQ(setup.getQuantize(), first);
    EXPECT_EQ(setup.getGridQuantize(), first);
    EXPECT_EQ(TestGridQuantize::made.load(), before + 1);

    // Another current quantize: no grid quantize then.
    auto* groove = new MidiTesting::TestGrooveQuantize;
    setup.setQuantize(groove);
    // One reference is the test's and one the setup's; setting null below gives the setup's back
    // and leaves 1.
    EXPECT_EQ(groove->getRefCount(), 2);
    EXPECT_EQ(setup.getQuantize(), groove);
    EXPECT_EQ(setup.getGridQuantize(), nullptr);
    setup.setQuantize(nullptr);
    EXPECT_EQ(groove->getRefCount(), 1);
    groove->release();
    // Made afresh when asked again.
    EXPECT_NE(setup.getGridQuantize(), nullptr);
}

TEST(PMidiSetup, EditorValuesAndTheirDefaults)
{
    PMidiSetup setup;
    EXPECT_EQ(setup.getInsertVelocity(), 100);
    setup.findValue("insertVelocity")->setValue(90);
    EXPECT_EQ(setup.getInsertVelocity(), 90);
    // With the value gone the getter falls back to 100, not to the 90 set before.
    setup.removeValue("insertVelocity");
    EXPECT_EQ(setup.findValue("insertVelocity"), nullptr);
    EXPECT_EQ(setup.getInsertVelocity(), 100);

    EXPECT_TRUE(setup.isEditFeedbackOn());
    setup.findValue("editFeedback")->setValue(0);
    EXPECT_FALSE(setup.isEditFeedbackOn());
    EXPECT_EQ(setup.findValue("nonsense"), nullptr);
    EXPECT_EQ(setup.findValue(nullptr), nullptr);

    // The step input options: the insert mode only when asked.
    setup.enableStepInputOptions(false, false);
    for (const char* name : {"pitchFilter", "onVeloFilter", "offVeloFilter"})
        EXPECT_FALSE(setup.findValue(name)->isEnabled()) << name;
    // The second argument decides whether the insert mode follows the first. With false it keeps
    // its state, here enabled.
    EXPECT_TRUE(setup.findValue("moveInsertMode")->isEnabled());
    setup.enableStepInputOptions(false, true);
    EXPECT_FALSE(setup.findValue("moveInsertMode")->isEnabled());
    setup.enableStepInputOptions(true, true);
    EXPECT_TRUE(setup.findValue("pitchFilter")->isEnabled());
    EXPECT_TRUE(setup.findValue("moveInsertMode")->isEnabled());

    UStringListValue* colours = setup.getEventColorMode();
    ASSERT_EQ(colours->count(), 5);
    EXPECT_EQ(colours->getValue(), 0);
    const char* names[] = {"Velocity", "Pitch", "Channel", "Part", "GridMatch"};
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(text(colours->getStringAt(i)), names[i]);
    // No colour sets until their layer installs the lookup.
    for (int32 index = 0; index <= 5; ++index)
        EXPECT_EQ(setup.getColorSet(index), nullptr);

    CmBitSet& controllers = setup.getMenuControllers();
    EXPECT_EQ(controllers.size(), 128);
    // The bit is set through the returned reference and seen by the next call, so callers edit the
    // setup's own set.
    controllers.setBit(74);
    EXPECT_TRUE(setup.getMenuControllers().getBit(74));
}

TEST(PMidiSetup, RecordingSettingsAreHeldInTheirRanges)
{
    PMidiSetup setup;
    EXPECT_EQ(setup.getRecordCatchRange(), 200);
    struct Case
    {
        int32 set, expected;
    };
    for (const Case& c : {Case{0, 0}, Case{300, 300}, Case{301, 300}, Case{-5, 0}, Case{150, 150}})
    {
        setup.setRecordCatchRange(c.set);
        EXPECT_EQ(setup.getRecordCatchRange(), c.expected) << c.set;
    }
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{-1, 0}})
    {
        setup.setReplaceMode(c.set);
        EXPECT_EQ(setup.getReplaceMode(), c.expected) << c.set;
    }
    setup.setOption(PMidiSetup::kResetOnStop, true);
    setup.setOption(PMidiSetup::kClearRecordedQuantize, true);
    // kResetOnStop is 0x8 and kClearRecordedQuantize 0x100. Clearing the one has to leave the
    // other.
    EXPECT_EQ(setup.getOptions(), 0x108u);
    setup.setOption(PMidiSetup::kResetOnStop, false);
    EXPECT_EQ(setup.getOptions(), 0x100u);
    setup.setStateFlag(PMidiSetup::kSnapRecordToPart, true);
    // isSnapRecordToBars answers from the kSnapRecordToPart bit, 0x80; with the MIDI thru bit,
    // 0x1, the flags become 0x81.
    EXPECT_TRUE(setup.isSnapRecordToBars());
    EXPECT_EQ(setup.getStateFlags(), 0x80u);
    setup.setStateFlag(PMidiSetup::kMidiThruActive, true);
    EXPECT_EQ(setup.getStateFlags(), 0x81u);
    EXPECT_EQ(setup.getResetEventsValue()->getValue(), 1);
}

TEST(PMidiSetup, ChaseFilterByKindOfMessage)
{
    // Each status kind and the bit that leaves it out.
    struct Case
    {
        uint8 status;
        int bit;
    };
    const Case cases[] = {{0x80, 0}, {0x93, 0}, {0xA0, 1}, {0xB5, 2}, {0xC0, 3},
                          {0xDF, 4}, {0xE0, 5}, {0xF0, 6}, {0xF8, 6}, {0xFF, 6}};
    PMidiSetup setup;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.status));
        setup.setChaseFilter(0);
        EXPECT_FALSE(setup.isChaseFiltered(c.status));
        // Bit 7 is tried along with the kinds and must filter none of them.
        for (int bit = 0; bit < 8; ++bit)
        {
            setup.setChaseFilter(1u << bit);
            EXPECT_EQ(setup.isChaseFiltered(c.status), bit == c.bit) << "bit " << bit;
        }
        setup.setChaseFilter(0x7F);
        EXPECT_TRUE(setup.isChaseFiltered(c.status));
        // The reverse: the bits other than the kind's own are set, so for 0xB5 the mask is 0xFF
        // less 0x4, that is 0xFB.
        setup.setChaseFilter(0xFF & ~(1u << c.bit));
        EXPECT_FALSE(setup.isChaseFiltered(c.status));
    }
    // Bit 7 is a switch, no kind.
    setup.setChaseFilter(0x80);
    EXPECT_TRUE(setup.isFirstPassProgramChaseOff());
    EXPECT_FALSE(setup.isChaseFiltered(0xC0));
    setup.setChaseFilter(0x7F);
    EXPECT_FALSE(setup.isFirstPassProgramChaseOff());
    // The seven kind bits are still set, so a byte below 0x80 is let through because it is no
    // status at all.
    EXPECT_FALSE(setup.isChaseFiltered(0x40)); // a data byte
}

TEST(PMidiSetup, SelectViewsHearChangesButTheSender)
{
    PMidiSetup setup;
    Selector a, b, c;
    setup.addSelectView(&a);
    setup.addSelectView(&b);
    // Being added twice must not mean being told twice, which the count of 1 after the second
    // notice checks.
    setup.addSelectView(&b); // once
    setup.addSelectView(&c);
    setup.notifySelectViews(&b);
    EXPECT_EQ(a.heard, 1);
    EXPECT_EQ(b.heard, 0);
    EXPECT_EQ(c.heard, 1);

    // A handler that removes a later selector: that one is not told.
    a.onNotice = [&] { setup.removeSelectView(&c); };
    // The order is a, b, c: a's handler takes c out while the round is running, b is still told,
    // and c stays at 1.
    setup.notifySelectViews(nullptr);
    EXPECT_EQ(a.heard, 2);
    EXPECT_EQ(b.heard, 1);
    EXPECT_EQ(c.heard, 1);
    a.onNotice = nullptr;
    // The selectors are declared after the setup and so destroyed before it, which is why they
    // leave its list here. c is out already.
    setup.removeSelectView(&a);
    setup.removeSelectView(&b);
    setup.notifySelectViews(nullptr);
    EXPECT_EQ(a.heard, 2);
}

TEST(PMidiSetup, QuantizeSetupIsNotAvailableUntilThePanelExists)
{
    PMidiSetup::startUp();
    const auto* command = GCommandManager::instance().findCommand("MIDI", "Quantize Setup");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(GCommandManager::instance().isInterpreter(PMidiSetup::instance()));

    PMidiSetup setup;
    auto* action = new GAction("MIDI", "Quantize Setup");
    // Without an opener the command exists but is refused; this relies on no earlier test leaving
    // one installed.
    EXPECT_FALSE(setup.canInterpret(action));
    EXPECT_FALSE(setup.interpret(action));

    // Static, so that the lambda can write it without a capture.
    static CmObject* opened = nullptr;
    PMidiSetup::setQuantizePanelOpener(
        [](CmObject* quantize)
        {
            opened = quantize;
            return true;
        });
    EXPECT_TRUE(setup.canInterpret(action));
    FMessage message("Interpret");
    // notify takes the action out of the message's Action entry and interprets it; the opener then
    // receives this setup's current quantize.
    message.setObject("Action", action, 2);
    EXPECT_TRUE(setup.notify(message));
    EXPECT_EQ(opened, setup.getQuantize());
    auto* other = new GAction("MIDI", "Quantize");
    EXPECT_FALSE(setup.canInterpret(other));
    // The opener is static and outlives this setup, so it is removed for the tests that follow.
    PMidiSetup::setQuantizePanelOpener(nullptr);
    other->release();
    action->release();
}

TEST(PMidiSetup, AStoredSetupRoundTripsThroughTheDefaultsFile)
{
    QuivraTesting::TempFolder temp("midisetup");
    QuivraTesting::ScopedStandardFolders folders;
    // The defaults file goes to the temporary folder instead of the real settings folder. temp is
    // declared first, so the folders are put back before it goes.
    folders.set(Platform::kSettingsFolder, temp.path);

    PMidiSetup setup;
    PMidiSetup::QuantizeOptions& q = setup.getQuantizeOptions();
    // The numbers in this group differ from one another, so that two swapped fields would show.
    // 42.5 is exact in binary and can be compared with EXPECT_EQ.
    q.nonQuantize = 3;
    q.randomQuantize = 7;
    q.iterativeStrength = 42.5f;
    q.preQuantize = 4;
    q.origPosition = 1;
    q.maxMove = 240;
    q.positionAmount = 80;
    q.lengthAmount = 20;
    q.velocityAmount = 30;
    setup.setAutoQuantize(true);
    setup.setLegatoOverlap(-10);
    setup.setLegatoBetweenSelected(true);
    setup.setLengthCorrection(-2);
    setup.setRecordCatchRange(250);
    setup.setReplaceMode(PMidiSetup::kReplaceController);
    setup.setOption(PMidiSetup::kResetOnStop, true);
    setup.setStateFlag(PMidiSetup::kMidiThruActive, true);
    setup.setChaseFilter(0x85);
    setup.getResetEventsValue()->setValue(0);
    setup.getEventColorMode()->setValue(4);
    setup.getMenuControllers().setBit(127);
    // One bit is set and one cleared, to show that both survive. Bit 1 is left alone and must come
    // back set.
    setup.getMenuControllers().clearBit(7);
    setup.findValue("insertVelocity")->setValue(77);
    setup.findValue("maxFeedbackTime")->setValue(250);
    setup.getFilterSetup().recordTypes = 0x44;
    setup.getFilterSetup().channels = 0x8001;
    setup.getFilterSetup().controllers.set(64);
    setup.getFileFilterSetup().importFlags = 0x201;
    setup.getFileFilterSetup().exportFlags = 0x140;
    setup.getFileFilterSetup().setExportResolution(960);
    setup.getDefaultLaneSetup().addLane(80, 1, 7);

    FDefaultPool pool;
    setup.store(pool);
    ASSERT_TRUE(FXmlArchive::writeObject(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool, false));
    FDefaultPool read;
    ASSERT_TRUE(FXmlArchive::loadFile(FDefaultPool::kFileName, FDefaultPool::kRootElement, &read));
    ASSERT_NE(read.getDefaults(PMidiSetup::kGroup, 0, false), nullptr);

    PMidiSetup back;
    back.load(read);
    const PMidiSetup::QuantizeOptions& r = back.getQuantizeOptions();
    EXPECT_EQ(r.nonQuantize, 3);
    EXPECT_EQ(r.randomQuantize, 7);
    EXPECT_EQ(r.iterativeStrength, 42.5f);
    EXPECT_EQ(r.preQuantize, 4);
    EXPECT_EQ(r.origPosition, 1);
    EXPECT_EQ(r.maxMove, 240);
    EXPECT_EQ(r.positionAmount, 80);
    EXPECT_EQ(r.lengthAmount, 20);
    EXPECT_EQ(r.velocityAmount, 30);
    EXPECT_TRUE(back.isAutoQuantize());
    EXPECT_EQ(back.getLegatoOverlap(), -10);
    EXPECT_TRUE(back.isLegatoBetweenSelected());
    EXPECT_EQ(back.getLengthCorrection(), -2);
    EXPECT_EQ(back.getRecordCatchRange(), 250);
    EXPECT_EQ(back.getReplaceMode(), PMidiSetup::kReplaceController);
    EXPECT_EQ(back.getOptions(), PMidiSetup::kResetOnStop);
    EXPECT_EQ(back.getStateFlags(), PMidiSetup::kMidiThruActive);
    EXPECT_EQ(back.getChaseFilter(), 0x85u);
    EXPECT_EQ(back.getResetEventsValue()->getValue(), 0);
    EXPECT_EQ(back.getEventColorMode()->getValue(), 4);
    EXPECT_TRUE(back.getMenuControllers().getBit(127));
    EXPECT_FALSE(back.getMenuControllers().getBit(7));
    EXPECT_TRUE(back.getMenuControllers().getBit(1));
    EXPECT_EQ(back.getInsertVelocity(), 77);
    EXPECT_EQ(back.findValue("maxFeedbackTime")->getValue(), 250);
    EXPECT_TRUE(back.getFilterSetup().isEqual(&setup.getFilterSetup()));
    EXPECT_TRUE(back.getFileFilterSetup().isEqual(&setup.getFileFilterSetup()));
    EXPECT_TRUE(back.getDefaultLaneSetup().isEqual(&setup.getDefaultLaneSetup()));
    // The setup starts with one lane and gets a second above. Three here would mean that load adds
    // to the lanes of back instead of replacing them.
    EXPECT_EQ(back.getDefaultLaneSetup().countLanes(), 2);

    // Values out of range in the file are held in range.
    FDefaults* group = read.getDefaults(PMidiSetup::kGroup);
    group->setInt("recordCatchRange", 5000);
    group->setInt("preQuantize", 99);
    // The same object is loaded again from the changed pool: 5000 is cut to 300 and 99 to 10, so
    // the limits also hold on the way in from storage.
    back.load(read);
    EXPECT_EQ(back.getRecordCatchRange(), 300);
    EXPECT_EQ(back.getQuantizeOptions().preQuantize, 10);
}
