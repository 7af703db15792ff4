// The virtual keyboard: keys of the computer keyboard and of the on-screen
// keyboards becoming notes at the output of "All MIDI Inputs", auto-repeat,
// octave shifts while notes sound, the two views' key maps, the keys left to
// the program, the limits of velocity and octave, the range timer, the
// stored settings, the events' form and the keyboard window.

#include "midi/pvirtualkeyboardcontroller.h"

#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utimer.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "midi/pvirtualkeyboarddevice.h"
#include "midi/views/pbitmapkeyboardview.h"

#include "frame/tests/gui/controls/controlwindow.h"
#include "frame/tests/gui/skin/skintesting.h"
#include "tessel/tests/midi/miditesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace VirtualKeyboardTests
{

using Event = std::tuple<int32, int32, int32>; // status, data 1, data 2

// A key that carries only its character, with no virtual key and no modifiers.
UKeyCode typed(char16 character)
{
    return UKeyCode(character, 0, 0);
}

// A key that carries only its virtual key code, as the arrows do, with no character.
UKeyCode named(uint8 key)
{
    return UKeyCode(0, key, 0);
}

// Gives each test a controller with two keyboards in a window and a receiver at the far end of the
// merged input. A key press travels from the controller through the merged input's output to the
// track input, which hands it to the receiver; the tests compare the bytes that arrive there.
class VirtualKeyboardTest : public ControlTesting::ControlWindowTest
{
protected:
    // The order matters: the skin must be in place before the views that use its bitmap, and the
    // defaults before the controller that reads them.
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The bitmap the keyboards are drawn from, and the panel.
        skin.picture("keys.png", 390, 180);
        skin.write("skin.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n</header>\n<resources>\n"
                   "<bitmap name='bmKeys' path='keys.png'/>\n</resources>\n<templates>\n"
                   "<template name='VirtualKeyboardTemplate' size='0,0,546,188'>\n"
                   "<control class='BitmapKeyboard' name='qwertyKeyboard' bitmap='bmKeys' style='horizontal' "
                   "numkeys='13' size='8,8,194,82'/>\n"
                   "<control class='BitmapKeyboard' name='pianoKeyboard' bitmap='bmKeys' style='horizontal' "
                   "numkeys='37' size='8,98,530,82'/>\n</template>\n</templates>\n</skin>\n");
        description = skin.load();
        ASSERT_NE(description, nullptr);
        previousDescription = UIWizard::instance()->peekDescription();
        // Retained so that it outlives the replacement and can be put back in TearDown.
        if (previousDescription) previousDescription->retain();
        UIWizard::instance()->setDescription(description);

        FDefaultPool* pool = FDefaultPool::instance();
        // The pool is shared by the whole process, and registering writes only what is absent.
        // Without this removal, a velocity or octave kept by an earlier test would be the starting
        // value here.
        pool->removeDefaults(PVirtualKeyboardController::kDefaultsGroup);
        PVirtualKeyboardController::registerDefaults();

        merged = new PMergedMidiInput;
        PMidiSystem::instance().setMergedInput(merged);
        track = new PMidiInput(nullptr, "Track", 0, &receiver, 0);
        // Connected before the first key is pressed, as the receiver hears the notes only through
        // this connection.
        ASSERT_TRUE(track->connect(merged->getOutput()));
        keyboard = new PVirtualKeyboardController;
        // The order fixes the indices the tests use: views[0] has 13 keys and views[1] has 37.
        for (auto [count, top] : {std::pair{"13", 8}, {"37", 98}})
        {
            FViewNode* node = keyNode(count, top);
            UView* view = keyboard->createView("BitmapKeyboard", node);
            // The node is needed only while the view is built, so its reference is given back at
            // once.
            node->releaseRef();
            ASSERT_NE(view, nullptr) << count;
            window->addView(view);
            views.push_back(static_cast<PBitmapKeyboardView*>(view));
        }
    }
    void TearDown() override
    {
        for (PBitmapKeyboardView* view : views)
        {
            // Each view leaves the window before the fixture drops the reference it got from
            // createView.
            window->removeView(view);
            view->releaseRef();
        }
        // Null when a test let the controller go itself and stopped before making a new one.
        if (keyboard) keyboard->releaseRef();
        // The connection is cut while the merged input at its other end still exists.
        track->disconnectAll();
        track->releaseRef();
        PMidiSystem::instance().setMergedInput(nullptr);
        merged->releaseRef();
        // The former description goes back into the shared wizard before the fixture gives up its
        // references to both.
        UIWizard::instance()->setDescription(previousDescription);
        if (previousDescription) previousDescription->release();
        if (description) description->release();
        ControlWindowTest::TearDown();
    }
    // A null count leaves the attribute out altogether, which is how the default number of keys is
    // tested. The caller owns the node and must release it.
    static FViewNode* keyNode(const char* count, int32 top)
    {
        auto* node = new FViewNode(FViewNode::kControl, "keys", "BitmapKeyboard", URect(8, top, 400, top + 82));
        node->setAttribute("bitmap", "bmKeys");
        node->setAttribute("style", "horizontal");
        if (count) node->setAttribute("numkeys", count);
        return node;
    }
    // Returns everything received since the test began, not just the latest: after a press and a
    // release the note-on is there again, followed by the note-off. Messages shorter than three
    // bytes are left out.
    std::vector<Event> sent()
    {
        std::vector<Event> out;
        for (const auto& got : receiver.take())
            if (got.bytes.size() >= 3) out.emplace_back(got.bytes[0], got.bytes[1], got.bytes[2]);
        return out;
    }
    // Returns what arrived after the first `seen` events and moves `seen` to the end. With seen at
    // 2 and three events received, it gives the third and sets seen to 3. Calling it without using
    // the result skips what has come so far.
    std::vector<Event> since(size_t& seen)
    {
        std::vector<Event> all = sent();
        // The limit keeps the start iterator within the list if seen is larger than its size.
        std::vector<Event> fresh(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    int32 value(const char8* name) { return keyboard->findValue(name)->getValue(); }
    void edit(const char8* name, int32 number) { keyboard->findValue(name)->editValue(number); }

    SkinTesting::SkinFolder skin;
    UIDescription* description = nullptr;
    UIDescription* previousDescription = nullptr;
    MidiTesting::MergedInputHeldOff heldOff;
    PMergedMidiInput* merged = nullptr;
    MidiTesting::RecordingReceiver receiver;
    PMidiInput* track = nullptr;
    PVirtualKeyboardController* keyboard = nullptr;
    // In the order SetUp builds them; the fixture holds one reference to each.
    std::vector<PBitmapKeyboardView*> views;
};

// Note 60 comes from the default octave 5 (5 * 12) plus key index 0, and 80 is the default
// velocity.
TEST_F(VirtualKeyboardTest, AHeldKeySoundsOnceHoweverLongItRepeatsAndStopsOnRelease)
{
    for (int32 repeat = 0; repeat < 5; ++repeat)
        EXPECT_TRUE(keyboard->onKeyDown(typed(u'q')));
    EXPECT_EQ(sent(), (std::vector<Event>{{0x90, 60, 80}}));
    EXPECT_TRUE(views[0]->getKeyStates()->getBit(0)) << "the key shows pressed";
    EXPECT_TRUE(keyboard->onKeyUp(typed(u'q')));
    EXPECT_EQ(sent(), (std::vector<Event>{{0x90, 60, 80}, {0x80, 60, 0}}));
    EXPECT_FALSE(views[0]->getKeyStates()->getBit(0));
    // A letter may come as its virtual key alone.
    keyboard->onKeyDown(UKeyCode(0, uint8(u'W' + UKeyCode::kLetterOffset), 0));
    // W is the key at index 2, hence 60 + 2 = 62.
    EXPECT_EQ(std::get<1>(sent().back()), 62);
}

TEST_F(VirtualKeyboardTest, TheComputerKeysPlayWithoutAPanelAndAPanelShowsTheirKeys)
{
    // A second controller with no views at all; its notes reach the same receiver.
    auto* bare = new PVirtualKeyboardController;
    bare->onKeyDown(typed(u'e'));
    bare->onKeyUp(typed(u'e'));
    EXPECT_EQ(sent(), (std::vector<Event>{{0x90, 64, 80}, {0x80, 64, 0}}));
    // A keyboard built later shows the keys the computer keyboard holds.
    bare->onKeyDown(typed(u'w'));
    FViewNode* node = keyNode("13", 8);
    UView* view = bare->createView("BitmapKeyboard", node);
    node->releaseRef();
    ASSERT_NE(view, nullptr);
    // Bit 2 is W, which was pressed before this view existed, so the held keys must be copied in
    // when the view is built.
    EXPECT_TRUE(static_cast<PBitmapKeyboardView*>(view)->getKeyStates()->getBit(2));
    view->releaseRef();
    bare->releaseRef();
}

TEST_F(VirtualKeyboardTest, TheEventsAreNoteOnsOfChannelOneStampedForNow)
{
    keyboard->onKeyDown(typed(u'q'));
    keyboard->onKeyUp(typed(u'q'));
    std::vector<MidiTesting::RecordingReceiver::Got> got = receiver.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes[0], 0x90);
    // The flag marks the note-on alone; the note-off that follows must not carry it.
    EXPECT_NE(got[0].flags & PVirtualKeyboardDevice::kNoteOnFlag, 0u);
    EXPECT_EQ(got[1].flags & PVirtualKeyboardDevice::kNoteOnFlag, 0u);
    for (const auto& event : got)
    {
        EXPECT_NE(event.flags & PMidiEvent::kImmediate, 0u);
        EXPECT_EQ(event.flags & PEvent::kRunningTime, 0u);
    }
    PVirtualKeyboardDevice* device = keyboard->getDevice();
    size_t seen = 2;
    // Bend values are held to 14 bits and sent low seven bits first. 16384 is held to 16383 (127,
    // 127), -1 to 0, and 8192 + 5 = 64 * 128 + 5 goes out as 5, 64.
    device->sendPitchBend(16384);
    device->sendPitchBend(-1);
    device->sendPitchBend(8192 + 5);
    device->sendController(64, 127);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0xE0, 127, 127}, {0xE0, 0, 0}, {0xE0, 5, 64}, {0xB0, 64, 127}}));
}

TEST_F(VirtualKeyboardTest, AnOctaveShiftMovesTheSoundingNotesAndStopsAtTheRange)
{
    size_t seen = 0;
    keyboard->onKeyDown(typed(u'q'));
    since(seen);
    keyboard->onKeyDown(named(UKeyCode::kRight));
    EXPECT_EQ(value("qwertyOctave"), 6);
    // The old note must end before the new one starts. If only the octave changed, the release
    // would send 72 and note 60 would hang.
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, 60, 0}, {0x90, 72, 80}}));
    keyboard->onKeyDown(named(UKeyCode::kRight));
    EXPECT_EQ(value("qwertyOctave"), 7);
    since(seen);
    // At the top: nothing changes, nothing is sent.
    keyboard->onKeyDown(named(UKeyCode::kRight));
    EXPECT_EQ(value("qwertyOctave"), 7);
    EXPECT_TRUE(since(seen).empty());
    // The key still sounds its shifted note when it goes up.
    keyboard->onKeyUp(typed(u'q'));
    // After two shifts the key stands at 7 * 12 = 84, so that is the note to end, not the 60 it
    // began with.
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, 84, 0}}));
    // The panel's buttons do the same.
    edit("octave-", 1);
    EXPECT_EQ(value("qwertyOctave"), 6);
    EXPECT_EQ(value("octave-"), 0) << "a press, not a switch";
}

// The piano view spreads two rows of letters over its 37 keys, so Q moves from index 0 to index 12
// and shares it with the comma. The keys are pressed one at a time, since two of them may mean the
// same note.
TEST_F(VirtualKeyboardTest, TheTwoViewsMapTheRowsDifferently)
{
    const struct
    {
        char16 key;
        int32 pianoIndex;
        bool qwertySilent;
    } cases[] = {{u'9', 25, true}, {u'o', 26, true}, {u'0', 27, true}, {u'p', 28, true},
                 {u'[', 29, true}, {u'q', 12, false}, {u',', 12, false}, {u'z', 0, false}};
    size_t seen = 0;
    for (const auto& c : cases)
        if (c.qwertySilent)
        {
            SCOPED_TRACE(std::to_string(c.key));
            // Beyond the qwerty view's 13 keys: taken, silent.
            EXPECT_TRUE(keyboard->onKeyDown(typed(c.key)));
            EXPECT_TRUE(keyboard->onKeyUp(typed(c.key)));
            EXPECT_TRUE(since(seen).empty());
        }
    edit("displayQwertyKeys", 0);
    // Drops whatever the switch itself may have sent, so that the loop sees only its own notes.
    since(seen);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.key));
        keyboard->onKeyDown(typed(c.key));
        // The piano octave is also 5 by default, so the index is added to 60: O, at index 26,
        // gives 86.
        EXPECT_EQ(since(seen), (std::vector<Event>{{0x90, c.pianoIndex + 60, 80}}));
        keyboard->onKeyUp(typed(c.key));
        EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, c.pianoIndex + 60, 0}}));
    }
    // Tab flips back: the qwerty view's Q is note 60 again.
    keyboard->onKeyDown(named(2));
    EXPECT_EQ(value("displayQwertyKeys"), 1);
    keyboard->onKeyDown(typed(u'q'));
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x90, 60, 80}}));
}

TEST_F(VirtualKeyboardTest, TheTransportsKeysStayTheProgramsAndUnmappedKeysAreSwallowed)
{
    GCommandManager& commands = GCommandManager::instance();
    const UKeyCode space(u' ', UKeyCode::kSpace, 0);
    const bool added = commands.addKeyCommand("Transport", "StartStop", space);
    EXPECT_FALSE(keyboard->onKeyDown(space)) << "the program starts the transport";
    // Only a command this test added is taken away; one that was there before stays.
    if (added) commands.removeKeyCommand(space);
    // A letter without a note is taken on both press and release, while Escape and Return are
    // passed on.
    EXPECT_TRUE(keyboard->onKeyDown(typed(u'a')));
    EXPECT_TRUE(keyboard->onKeyUp(typed(u'a')));
    EXPECT_FALSE(keyboard->onKeyDown(named(UKeyCode::kEscape)));
    EXPECT_FALSE(keyboard->onKeyUp(named(UKeyCode::kReturn)));
    EXPECT_TRUE(sent().empty());
}

// A step is 10 and the range is 10 to 127. From 80 up gives 90; from 15 down would give 5 and is
// held to 10; at either end the value stays.
TEST_F(VirtualKeyboardTest, VelocityAndOctaveKeepTheirRanges)
{
    const struct
    {
        int32 start;
        uint8 key;
        int32 expected;
    } cases[] = {{127, UKeyCode::kUp, 127}, {10, UKeyCode::kDown, 10}, {80, UKeyCode::kUp, 90}, {15, UKeyCode::kDown, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        keyboard->findValue("velocityLevel")->setValue(c.start);
        keyboard->onKeyDown(named(c.key));
        EXPECT_EQ(value("velocityLevel"), c.expected);
    }
    keyboard->onKeyDown(typed(u'e'));
    // The last case left the velocity at 10, and the next note must use it.
    EXPECT_EQ(sent(), (std::vector<Event>{{0x90, 64, 10}}));
}

// No computer key is involved: the change of a view's key state alone has to reach the controller
// and become a note.
TEST_F(VirtualKeyboardTest, MousePlayOnAKeyboardSoundsThroughItsSet)
{
    size_t seen = 0;
    views[0]->setKeyState(4, true, true);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x90, 64, 80}}));
    views[0]->setKeyState(4, false, true);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, 64, 0}}));
    // The 37-key keyboard plays at the piano octave.
    keyboard->findValue("pianoOctave")->setValue(3);
    views[1]->setKeyState(36, true, true);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x90, 72, 80}}));
}

// Hears the notices of the keys a panel shows.
class KeyStateListener : public CmObject
{
    // The class macro lets the listener be registered as a dependent like other CmObject classes.
    CM_DECLARE_CLASS_NO_RECORD(KeyStateListener, CmObject)

    void update(CmObject* sender, int32 code) override
    {
        // Only notices with code 1 count; other codes are ignored.
        if (code == 1) heard.push_back(sender);
    }
    std::vector<CmObject*> heard;
};

TEST_F(VirtualKeyboardTest, SwitchingOffOrViewsSilencesEverything)
{
    // The panel redraws on the key states' notice, so clearing them must send one.
    KeyStateListener listener;
    CmBitSet* shown = views[0]->getKeyStates();
    shown->addDependent(&listener);
    keyboard->setActive(true);
    EXPECT_TRUE(keyboard->isActive());
    keyboard->onKeyDown(typed(u'q'));
    keyboard->onKeyDown(typed(u'w'));
    // The two note-ons are already in the list, so the next look starts at the note-offs.
    size_t seen = 2;
    // The presses sent notices too; they are forgotten here so that only those of switching off
    // are counted.
    listener.heard.clear();
    keyboard->setActive(false);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, 60, 0}, {0x80, 62, 0}}));
    EXPECT_EQ(views[0]->getKeyStates()->countSet(), 0);
    EXPECT_EQ(keyboard->getHeldNotes().countSet(), 0);
    EXPECT_FALSE(listener.heard.empty()) << "the cleared keys were not announced to the panel";
    // The listener is a local object, while the key states live on with the view, so it must be
    // taken off before the test ends.
    shown->removeDependent(&listener);
    // The controller is switched off by now, yet the key still sounds, as the note-off after the
    // view switch shows.
    keyboard->onKeyDown(typed(u'q'));
    since(seen);
    edit("flipviewtype", 1);
    EXPECT_EQ(value("displayQwertyKeys"), 0);
    EXPECT_EQ(since(seen), (std::vector<Event>{{0x80, 60, 0}}));
}

// Tag 1000 lowers the octave, 2000 raises it and 3000 leaves it alone. The rows build on one
// another from the default: 5, 4, 3, 4, 4.
TEST_F(VirtualKeyboardTest, TheRangeTimerShiftsTheOctave)
{
    const struct
    {
        int32 tag;
        int32 expected;
    } ticks[] = {{1000, 4}, {1000, 3}, {2000, 4}, {3000, 4}};
    for (const auto& t : ticks)
    {
        auto* timer = new UTimer(nullptr, t.tag, 250);
        FMessage message("Timer");
        message.setObject("Timer", timer, 0);
        EXPECT_TRUE(keyboard->notify(message));
        // Destroyed only after notify has returned, because the message refers to it.
        UTimer::destroy(timer);
        EXPECT_EQ(value("qwertyOctave"), t.expected) << t.tag;
    }
}

// Other counts, even those next to the valid ones, give no view at all, so a caller has to expect
// null.
TEST_F(VirtualKeyboardTest, OnlyThirteenOrThirtySevenKeysMakeAKeyboard)
{
    for (auto [count, made] : {std::pair{"12", false}, {"38", false}, {"13", true}, {"37", true}})
    {
        FViewNode* node = keyNode(count, 8);
        UView* view = keyboard->createView("BitmapKeyboard", node);
        node->releaseRef();
        EXPECT_EQ(view != nullptr, made) << count;
        if (view) view->releaseRef();
    }
    FViewNode* plain = keyNode(nullptr, 8);
    UView* view = keyboard->createView("BitmapKeyboard", plain);
    plain->releaseRef();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<PBitmapKeyboardView*>(view)->getKeyStates()->size(), 13) << "13 without a count";
    view->releaseRef();
}

TEST_F(VirtualKeyboardTest, SettingsAreKeptInTheDefaultsAndTheDefaultsWrittenOnlyWhenAbsent)
{
    FDefaultPool* pool = FDefaultPool::instance();
    int32 stored = -1;
    const std::pair<const char8*, int32> defaults[] = {
        {"Display Qwerty Keys", 1}, {"Velocity Level", 80}, {"Qwerty Octave", 5}, {"Piano Octave", 5}};
    for (auto [key, expected] : defaults)
    {
        // Read from the pool, not from the controller, so this checks the stored key names as well
        // as the values.
        ASSERT_TRUE(pool->getInt(PVirtualKeyboardController::kDefaultsGroup, key, stored)) << key;
        EXPECT_EQ(stored, expected) << key;
    }
    keyboard->findValue("velocityLevel")->setValue(100);
    keyboard->findValue("pianoOctave")->setValue(3);
    for (PBitmapKeyboardView* view : views)
    {
        window->removeView(view);
        view->releaseRef();
    }
    // Emptied so that TearDown does not release the same views a second time.
    views.clear();
    keyboard->releaseRef();
    // Cleared for TearDown, as the ASSERT below can leave the test before a new controller exists.
    keyboard = nullptr;
    // Registering again must find the 100 already there and leave it.
    PVirtualKeyboardController::registerDefaults();
    ASSERT_TRUE(pool->getInt(PVirtualKeyboardController::kDefaultsGroup, "Velocity Level", stored));
    EXPECT_EQ(stored, 100) << "kept, not written over";
    keyboard = new PVirtualKeyboardController;
    EXPECT_EQ(value("velocityLevel"), 100);
    EXPECT_EQ(value("pianoOctave"), 3);
    // Unlike velocity and octave, the on/off state does not come back from the stored settings.
    EXPECT_EQ(value("activate"), 0) << "always starts off";
    // The key caps of the 13 keys.
    Veltraxon::String cap;
    keyboard->findValue("qwertykey01")->toString(cap);
    // text16 may be null for an empty string, and a u16string must not be built from null.
    EXPECT_EQ(std::u16string(cap.text16() ? cap.text16() : u""), u"2");
}

TEST_F(VirtualKeyboardTest, OpenEditorShowsOneKeyboardWindow)
{
    PVirtualKeyboardDevice* device = keyboard->getDevice();
    // Only index 0 has an editor; any other number tested here gets null.
    EXPECT_EQ(device->openEditor(1), nullptr);
    const int32 before = UDesktop::countWindows();
    // This local window hides the fixture's member of the same name until the end of the test.
    UWindow* window = device->openEditor(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    // A second request returns the window already open, so the count stays at one more than
    // before.
    EXPECT_EQ(device->openEditor(0), window) << "the open one";
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(UDesktop::countWindows(), before);
}

} // namespace VirtualKeyboardTests
