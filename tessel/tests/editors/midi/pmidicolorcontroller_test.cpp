// Event colours of the MIDI editors: each mode picks its colour set from the
// MIDI setup, entries outside a set fall back to palette colour 1, and the
// fallbacks for muted, non-MIDI and system exclusive events. The mode menu
// follows the program-wide mode, its "Setup..." opens the mode's colour set
// once the menu has closed, and a change made anywhere redraws every editor.

#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicolorsets.h"

#include "tessel/tests/midi/model/midiparttesting.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetupcontroller.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/quantize/mgridquantize.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Feeds hand-built MIDI events to eventColor() and menu messages to notify(), then compares the
// results with entries of the current colour sets or with palette colours. The mode value and the
// installed colour set lookup are shared program-wide, so the fixture puts both back after each
// test. Change notices and posted messages wait in queues: a test has to call deliverNotices() or
// deliverMessages() before it checks their effects. The pointer here is shared state as well,
// filled by the channel test and handed out by shortChannelLookup().
UColorSet* gShortChannels = nullptr;

// Only channels 1 to 4 have an entry.
CmObject* shortChannelLookup(int32 index)
{
    // Other set indices pass through to the standard lookup. The channel set is null until
    // gShortChannels is filled, so fill it before installing this function.
    return index == PMidiColorSets::kChannel ? gShortChannels : PMidiColorSets::lookup(index);
}

class MidiColorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
        mode = PMidiSetup::instance()->getEventColorMode();
        savedMode = mode->getValue();
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT left the test early, so a changed mode or lookup can't
        // leak into the next test. The standard lookup is back before the sets are released.
        mode->setValue(savedMode);
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
        PMidiColorSets::releaseAll();
    }
    // Expected colours are read from the live sets, so the tests don't depend on particular
    // default colours.
    static UColor entry(int32 set, int32 index) { return PMidiColorSets::get(set)->getColor(index); }
    static UColor palette(int32 index) { return UColor(index); }

    // Fetched from PMidiSetup and not released here; every controller in these tests reads the
    // same value.
    UStringListValue* mode = nullptr;
    int32 savedMode = 0;
};

TEST_F(MidiColorControllerTest, VelocityRampsBetweenTheSetsTwoEntries)
{
    mode->setValue(PMidiColorController::kVelocity);
    PMidiColorController colors;
    EXPECT_EQ(colors.getMode(), 0);
    struct Case
    {
        uint8 velocity;
        int32 entryIndex;
    };
    // The last argument of eventColor() is the top of the value range: 127 of 127 gives entry 1, 0
    // of 127 gives entry 0.
    for (const Case c : {Case{127, 1}, Case{0, 0}})
    {
        MMidiNote note(60, c.velocity);
        EXPECT_EQ(colors.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kVelocity, c.entryIndex))
            << int(c.velocity);
    }
    // Midway lies between both ends, not on either.
    MMidiNote middle(60, 64);
    // 64 of 127 is about 0.504. Checking only that it differs from both ends leaves the exact
    // blend and rounding open.
    const UColor mid = colors.eventColor(&middle, nullptr, 127);
    EXPECT_NE(mid, entry(PMidiColorSets::kVelocity, 0));
    EXPECT_NE(mid, entry(PMidiColorSets::kVelocity, 1));
    // A lane's own range: pitch bend at its top is the high end.
    MMidiPitchBend bend(127, 127);
    // Two 7-bit halves of 127 make 127 * 128 + 127 = 16383, exactly the range passed in, hence the
    // high end.
    EXPECT_EQ(colors.eventColor(&bend, nullptr, 16383), entry(PMidiColorSets::kVelocity, 1));
}

TEST_F(MidiColorControllerTest, PitchModeColoursNotesByPitchClassAndOthersByValue)
{
    mode->setValue(PMidiColorController::kPitch);
    PMidiColorController colors;
    // Pitch class is the pitch modulo 12: 60 and 72 both give 0, 62 gives 2. The velocities 10 and
    // 120 differ so that a colour taken from velocity would show up.
    MMidiNote c3(60, 10), c4(72, 120), d3(62, 10);
    const UColor first = colors.eventColor(&c3, nullptr, 127);
    EXPECT_EQ(first, entry(PMidiColorSets::kPitch, 0));
    EXPECT_EQ(colors.eventColor(&c4, nullptr, 127), first);
    EXPECT_EQ(colors.eventColor(&d3, nullptr, 127), entry(PMidiColorSets::kPitch, 2));
    // A controller has no pitch class: its value on the velocity ramp.
    MMidiController full(7, 127);
    EXPECT_EQ(colors.eventColor(&full, nullptr, 127), entry(PMidiColorSets::kVelocity, 1));
}

TEST_F(MidiColorControllerTest, ChannelModeTakesTheChannelsEntryAndPaletteOneBeyondTheSet)
{
    mode->setValue(PMidiColorController::kChannel);
    PMidiColorController colors;
    MMidiNote note(60, 100);
    // Channels count from 0, so 15 is the sixteenth and maps straight to entry 15.
    note.setChannel(15);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kChannel, 15));

    // Held in a global because the lookup is a plain function without captures. The test owns the
    // set and releases it below.
    gShortChannels = new UColorSet(u"Short");
    for (uint32 rgb : {0x102030u, 0x203040u, 0x304050u, 0x405060u})
        gShortChannels->insertColor(u"", UColor::fromRgb(rgb), -1);
    // The same controller is used before and after the switch, so it has to ask for the set at
    // each call; a set kept from the first call would fail the next check.
    PMidiSetup::setColorSetLookup(&shortChannelLookup);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), palette(UColor::kWhite));
    // Channel 3 is the last one the four entries cover, the edge just before the fallback.
    note.setChannel(3);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), UColor::fromRgb(0x405060));
    // The standard lookup goes back in before the set is released, so no lookup can hand out a set
    // that is gone.
    PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
    gShortChannels->release();
    gShortChannels = nullptr;
}

TEST_F(MidiColorControllerTest, MutedNonMidiAndSysexFallBackToPaletteColours)
{
    for (int32 m :
         {PMidiColorController::kVelocity, PMidiColorController::kPitch, PMidiColorController::kChannel})
    {
        SCOPED_TRACE(m);
        mode->setValue(m);
        PMidiColorController colors;
        // Velocity 127 would otherwise reach the top of the ramp, so white shows that muting is
        // decided before the mode's own colour.
        MMidiNote muted(60, 127);
        muted.setMuted(true);
        EXPECT_EQ(colors.eventColor(&muted, nullptr, 127), palette(UColor::kWhite));
        // A null event stands for one that isn't MIDI and must be accepted.
        EXPECT_EQ(colors.eventColor(nullptr, nullptr, 127), palette(UColor::kGray50));
        MMidiSysex sysex;
        EXPECT_EQ(colors.eventColor(&sysex, nullptr, 127), palette(UColor::kGray50));
    }
}

TEST_F(MidiColorControllerTest, EveryControllerFollowsTheOneProgramWideMode)
{
    // Both controllers exist before the mode is set, so a mode copied at construction would fail
    // here.
    PMidiColorController first, second;
    // Pitch 62 with velocity 0 separates the modes: entry 2 of the pitch set, entry 0 of the
    // velocity set.
    MMidiNote note(62, 0);
    mode->setValue(PMidiColorController::kPitch);
    EXPECT_EQ(first.getMode(), 1);
    EXPECT_EQ(second.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kPitch, 2));
    mode->setValue(PMidiColorController::kVelocity);
    EXPECT_EQ(second.getMode(), 0);
    EXPECT_EQ(first.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kVelocity, 0));
}


// The messages a menu entry sends its target.
FMessage menuSelect(int32 tag)
{
    FMessage message("MenuSelect");
    message.setInt("Tag", tag);
    return message;
}

void deliverNotices()
{
    // Dependents hear of a changed value only at this flush, so call it between a change and any
    // check of what follows from it.
    FDependencies::instance()->flushDeferred();
}

std::u16string titleOf(const UMenuItem* item)
{
    // A null item or a title without text yields an empty string, so a comparison fails instead of
    // crashing.
    return item && item->getTitle().text16() ? std::u16string(item->getTitle().text16()) : std::u16string();
}

TEST_F(MidiColorControllerTest, TheModeMenuChecksTheModeAndFollowsAChangeMadeElsewhere)
{
    mode->setValue(PMidiColorController::kChannel);
    PMidiColorController colors, other;
    UValue* value = colors.findValue("midiColor");
    ASSERT_TRUE(value && value->isA("UMenuValue"));
    // The menu pointer taken from this value is used to the end of the test, which relies on later
    // calls not building another one.
    EXPECT_EQ(colors.findValue("midiColor"), value) << "built once";
    EXPECT_EQ(colors.findValue("quantMenu"), nullptr);
    UMenu* menu = static_cast<UMenuValue*>(value)->getMenu();
    // The modes by the mode value's own texts, a separator, "Setup...".
    ASSERT_EQ(menu->getItemCount(), 7);
    const char16* texts[] = {u"Velocity", u"Pitch", u"Channel", u"Part", u"GridMatch"};
    for (int32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(menu->getItem(i)->getTag(), PMidiColorController::kFirstModeTag + i);
        EXPECT_EQ(titleOf(menu->getItem(i)), std::u16string(texts[i]));
        EXPECT_EQ(menu->getItem(i)->getTarget(), &colors);
    }
    EXPECT_TRUE(menu->getItem(5)->isSeparator());
    EXPECT_EQ(menu->getItem(6)->getTag(), PMidiColorController::kSetupTag);
    EXPECT_EQ(titleOf(menu->getItem(6)), u"Setup...");
    EXPECT_EQ(mode->getValue(), 2) << "reading the texts leaves the mode alone";

    // Each mode checks its one entry, titles the menu and enables
    // "Setup..." except for "Part", which has no colour set; the choice is
    // made in the other editor's menu.
    for (int32 m : {3, 0, 4, 1, 2})
    {
        SCOPED_TRACE(m);
        FMessage choose = menuSelect(PMidiColorController::kFirstModeTag + m);
        EXPECT_TRUE(other.notify(choose));
        deliverNotices();
        EXPECT_EQ(colors.getMode(), m);
        for (int32 i = 0; i < 5; ++i)
            EXPECT_EQ(menu->getItem(i)->isChecked(), i == m) << i;
        EXPECT_EQ(titleOf(menu), std::u16string(texts[m]));
        EXPECT_EQ(menu->getItem(6)->askEnabled(), m != PMidiColorController::kPart);
    }
    // Tags of other targets are not the controller's.
    for (int32 tag : {1002, 1203, 0})
    {
        // A false result leaves the message to other targets, and the mode must stay untouched.
        FMessage foreign = menuSelect(tag);
        EXPECT_FALSE(colors.notify(foreign)) << tag;
    }
    EXPECT_EQ(mode->getValue(), 2);
}

TEST_F(MidiColorControllerTest, SetupOpensTheModesColourSetOnlyAfterTheMenuClosed)
{
    QuivraTesting::SkinTemplate dialogTemplate(PMidiColorController::kDialogName, "size='0,0,300,200' buttons='ok|cancel'");
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Empties the queue first, so a message left from earlier can't open a dialog that would be
    // counted below.
    messenger->deliverMessages();
    struct Case
    {
        int32 mode;
        int32 set;
    };
    for (const Case c : {Case{0, PMidiColorSets::kVelocity}, Case{1, PMidiColorSets::kPitch},
                         Case{2, PMidiColorSets::kChannel}, Case{4, PMidiColorSets::kGridMatch}})
    {
        SCOPED_TRACE(c.mode);
        mode->setValue(c.mode);
        // Flushes the notice of the setValue() above before the listener is attached; otherwise it
        // would be counted along with the dialog's.
        deliverNotices();
        PMidiColorController colors;
        struct Counter : CmObject
        {
            void update(CmObject*, int32) override { ++notices; }
            int32 notices = 0;
        } modeListener;
        mode->addDependent(&modeListener);
        std::vector<std::string> opened;
        UColorSet* edited = nullptr;
        // Stands in for the user: records the dialog's name and the set being edited, and returns
        // true to confirm. With another kind of controller, edited stays null and the comparison
        // below fails.
        QuivraTesting::StandardDialogScope answer(
            [&](const char8* name, IController* controller, int32, UView*)
            {
                opened.push_back(name ? name : "");
                if (auto* setup = dynamic_cast<UColorSetupController*>(controller)) edited = setup->getCustomSet();
                return true;
            });
        FMessage setup = menuSelect(PMidiColorController::kSetupTag);
        EXPECT_TRUE(colors.notify(setup));
        EXPECT_TRUE(opened.empty()) << "not while the menu is up";
        messenger->deliverMessages();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "MidiColorDialog");
        // Compares pointers: the dialog has to work on the shared set itself, not on a copy.
        EXPECT_EQ(edited, PMidiColorSets::get(c.set));
        // Confirmed: the mode announces a change, so every editor redraws.
        deliverNotices();
        // Exactly one notice, though the mode's number hasn't changed; only the colours behind it
        // may have.
        EXPECT_EQ(modeListener.notices, 1);
        // The listener is a local of this pass, so it must be detached before it goes out of
        // scope.
        mode->removeDependent(&modeListener);
    }
}

TEST_F(MidiColorControllerTest, ThePartModeOpensNoColourSetAndAGoneControllerHearsNoPostedSetup)
{
    QuivraTesting::SkinTemplate dialogTemplate(PMidiColorController::kDialogName, "size='0,0,300,200'");
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    int32 dialogs = 0;
    QuivraTesting::StandardDialogScope answer([&](const char8*, IController*, int32, UView*)
                                              {
                                                  ++dialogs;
                                                  return false;
                                              });
    mode->setValue(PMidiColorController::kPart);
    {
        PMidiColorController colors;
        FMessage open("Open ColorSelector");
        // Sent directly, without the menu. In part mode there is no set to edit, so it is refused
        // and no dialog opens.
        EXPECT_FALSE(colors.notify(open));
        EXPECT_EQ(dialogs, 0);
    }
    mode->setValue(PMidiColorController::kPitch);
    {
        // On the heap so that it can be released while its setup message is still queued; the
        // delivery below must then open nothing.
        auto* colors = new PMidiColorController;
        FMessage setup = menuSelect(PMidiColorController::kSetupTag);
        EXPECT_TRUE(colors->notify(setup));
        colors->release();
    }
    messenger->deliverMessages();
    EXPECT_EQ(dialogs, 0);
}

// Grid match measures the distance from the nearest point of the current
// quantize's grid in 32nds of a step.
TEST_F(MidiColorControllerTest, GridMatchColoursByTheDistanceFromTheGrid)
{
    mode->setValue(PMidiColorController::kGridMatch);
    PMidiColorController colors;
    CmObject* current = PMidiSetup::instance()->getQuantize();
    ASSERT_TRUE(current && current->isA("MGridQuantize"));
    const double step = static_cast<MGridQuantize*>(current)->getStep();
    MidiPartTesting::FixedTempo tempo(120.0);
    MidiPartTesting::PartTree tree;
    tree.root->tempo = &tempo;
    MContext context(tree.root);
    struct Case
    {
        double offset; // of a step, from the fourth grid point
        int32 entryIndex;
    };
    // Distance to the nearest point times 32 gives the entry: 0.25 * 32 = 8 on either side. At
    // 0.75 the fifth point is nearer, again 0.25 away, so 8; 0.5 is the farthest possible and
    // gives 16.
    for (const Case c : {Case{0.0, 0}, Case{0.5, 16}, Case{0.25, 8}, Case{-0.25, 8}, Case{0.75, 8}})
    {
        SCOPED_TRACE(c.offset);
        MMidiNote note(60, 100);
        // Event starts are in seconds while the grid is in musical time, so the position goes
        // through the same tempo the context finds at the root.
        note.setStart(tempo.ppqToSeconds((4.0 + c.offset) * step));
        EXPECT_EQ(colors.eventColor(&note, &context, 127), entry(PMidiColorSets::kGridMatch, c.entryIndex));
    }
    // Without a tempo there is no grid to measure from.
    tree.root->tempo = nullptr;
    MMidiNote off(60, 100);
    // With a tempo this start would give entry 16. The local tempo object still converts; only the
    // tree no longer refers to it.
    off.setStart(tempo.ppqToSeconds(4.5 * step));
    EXPECT_EQ(colors.eventColor(&off, &context, 127), palette(UColor::kGray50));
    EXPECT_EQ(colors.eventColor(&off, nullptr, 127), palette(UColor::kGray50));
}

// The part's colour reaches a note that has none of its own.
TEST_F(MidiColorControllerTest, ThePartModeTakesTheColourOfTheNotesPart)
{
    mode->setValue(PMidiColorController::kPart);
    PMidiColorController colors;
    MidiPartTesting::PartTree tree;
    auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
    part->setLength(10.0);
    MidiPartTesting::insert(tree.lane, part);
    MContext* lane = MContext::createContext(tree.lane);
    ASSERT_NE(lane, nullptr);
    // The context ties the note to its part; the part's colour is looked up through it.
    auto* inPart = new MContext(*lane, part);
    MMidiNote* note = MidiPartTesting::note(1.0, 1.0);
    MidiPartTesting::insert(part->getChildNode(), note);
    // The three checks build on each other: white with no colour set, then the part's colour, then
    // the note's, which wins although the part's is still there.
    EXPECT_EQ(colors.eventColor(note, inPart, 127), palette(UColor::kWhite)) << "no colour anywhere";
    part->setInt(MEvent::kColorId, 0x336699);
    EXPECT_EQ(colors.eventColor(note, inPart, 127), UColor::fromRgb(0x336699));
    note->setInt(MEvent::kColorId, 0x884400);
    EXPECT_EQ(colors.eventColor(note, inPart, 127), UColor::fromRgb(0x884400)) << "the note's own first";
    // The part's context was built from the lane's, so it is released first.
    inPart->releaseRef();
    lane->releaseRef();
}

// Draws count; the window draws only what was invalidated.
class DrawnView : public UView
{
public:
    explicit DrawnView(const Veltraxon::Rect& frame) : UView(frame) {}
    bool draw(const Veltraxon::Rect& update) override
    {
        ++draws;
        return UView::draw(update);
    }
    int32 draws = 0;
};

TEST_F(MidiColorControllerTest, AModeChangeInOneEditorRedrawsEveryEditor)
{
    Platform::HeadlessDisplay display;
    // The display is a local, so it must be unset at the end, after the windows are gone.
    UPlatformDisplay::set(&display);
    mode->setValue(PMidiColorController::kVelocity);
    deliverNotices();
    UWindow* windows[2] = {};
    DrawnView* views[2] = {};
    for (int32 i = 0; i < 2; ++i)
    {
        windows[i] = new UWindow(Veltraxon::Rect(0, 0, 200, 100), u"editor");
        views[i] = new DrawnView(Veltraxon::Rect(0, 0, 200, 100));
        windows[i]->addView(views[i]);
        windows[i]->show();
        windows[i]->setUpdateLocked(false);
        // Draws once now, so nothing is left to redraw and a higher count later comes from the
        // mode change.
        windows[i]->updateNow(true);
    }
    {
        // The inner scope ends the controllers before the windows and views they were given are
        // released.
        PMidiColorController first(views[0]), second(views[1]);
        const int32 before[2] = {views[0]->draws, views[1]->draws};
        FMessage choose = menuSelect(PMidiColorController::kFirstModeTag + PMidiColorController::kChannel);
        EXPECT_TRUE(first.notify(choose));
        deliverNotices();
        EXPECT_GT(views[0]->draws, before[0]);
        EXPECT_GT(views[1]->draws, before[1]) << "the other editor too";
        // Any update lock taken for the redraw must be lifted again, or the window would stop
        // drawing.
        EXPECT_FALSE(windows[0]->isUpdateLocked());
        EXPECT_FALSE(windows[1]->isUpdateLocked());
    }
    for (UWindow* window : windows)
    {
        window->hide();
        window->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

} // namespace
