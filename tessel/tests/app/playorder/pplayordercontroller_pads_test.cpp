// The play-order pads: which ranges the sixteen pads offer, what a press
// does to the engine and the transport, and how a pad shows the engine
// getting there.

#include "tessel/tests/editors/playorder/playordertesting.h"

#include "app/playorder/ppad.h"
#include "app/playorder/pplayordercontroller.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"
#include "model/commands/mattributecommands.h"
#include "transport/transformer/tcycletransformer.h"

#include <gtest/gtest.h>

#include <string>

using namespace PlayOrderTesting;
using PlayOrder::PPad;

namespace
{

class PadControllerTest : public ArrangerFixture
{
protected:
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        if (controller) controller->releaseRef();
        ArrangerFixture::TearDown();
    }

    void withRanges(std::u16string letters)
    {
        double start = 0.0;
        for (char16 letter : letters)
        {
            const char16 name[2] = {letter, 0};
            addRange(name, start, 4.0);
            start += 10.0;
        }
    }

    PPlayOrderController* make()
    {
        controller = new PPlayOrderController(track);
        return controller;
    }

    PPad* padFor(int32 assignment) const
    {
        for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
            if (controller->getPad(i)->getAssignment() == assignment) return controller->getPad(i);
        return nullptr;
    }

    UValue* value(const char8* name) const { return controller->findValue(name); }

    std::string chain() const
    {
        std::string text;
        MPlayOrderList* list = track->getActiveChain();
        for (int32 i = 0; i < list->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(list->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(list->itemAt(i)->getRepeats());
        }
        return text;
    }

    static UKeyCode letterKey(char letter, uint8 modifiers = 0)
    {
        return UKeyCode(0, static_cast<uint8>(letter + UKeyCode::kLetterOffset), modifiers);
    }

    int32 indexOf(char letter) const
    {
        for (int32 i = 0; i < track->countRanges(); ++i)
            if (track->rangeAt(i)->getName()[0] == letter) return i;
        return -1;
    }

    PPlayOrderController* controller = nullptr;
};

} // namespace

// Only the letters the track has a range for are offered and given to
// pads, in pad order; the last pad always stops.
TEST_F(PadControllerTest, PadsOfferTheTracksRanges)
{
    withRanges(u"AC");
    make();
    UMenu* menu = controller->getPad(0)->getMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 28);
    struct Item
    {
        int32 index;
        bool shown;
    };
    for (const Item& item : {Item{0, true}, Item{1, false}, Item{2, true}, Item{3, false}, Item{25, false}})
    {
        SCOPED_TRACE(item.index);
        EXPECT_EQ(menu->getItem(item.index)->isEnabled(), item.shown);
        EXPECT_EQ(menu->getItem(item.index)->isHidden(), !item.shown);
    }
    EXPECT_EQ(std::u16string(menu->getItem(26)->getTitle().text16()), u"Stop");
    EXPECT_EQ(controller->getPad(0)->getAssignment(), 0);
    EXPECT_EQ(controller->getPad(1)->getAssignment(), 2);
    EXPECT_EQ(controller->getPad(2)->getAssignment(), PPad::kNone);
    EXPECT_EQ(controller->getPad(15)->getAssignment(), PPad::kStop);
    EXPECT_EQ(controller->getPad(2)->findValue("padAssigned")->getValue(), 0);
    EXPECT_EQ(controller->getPad(1)->findValue("padAssigned")->getValue(), 1);
    EXPECT_EQ(controller->getPad(16), nullptr);
    EXPECT_EQ(controller->findController("PlayOrderPad15"), controller->getPad(15));
    EXPECT_EQ(controller->findController("playorder.PlayOrderPad3"), controller->getPad(3));
    EXPECT_EQ(controller->findController("PlayOrderPad16"), nullptr);

    // Renamed from A to D: the pad of A is freed and D takes the first free one.
    auto* rename = new MRenameCommand(track->rangeAt(indexOf('A')), u"D", track->getChildNode());
    ASSERT_TRUE(MCommand::execute(rename, u"Rename", root));
    rename->releaseRef();
    runIdle();
    EXPECT_FALSE(menu->getItem(0)->isEnabled());
    EXPECT_TRUE(menu->getItem(0)->isHidden());
    EXPECT_TRUE(menu->getItem(3)->isEnabled());
    EXPECT_EQ(controller->getPad(0)->getAssignment(), 3) << "the freed pad is the first free one";
    EXPECT_EQ(controller->getPad(1)->getAssignment(), 2);
    EXPECT_EQ(padFor(0), nullptr);
}

// With play order off and the transport stopped, the pad of B puts the
// engine in, cues B and starts the transport; the pad blinks until the
// engine plays B and then lights.
TEST_F(PadControllerTest, APadStartsItsRangeAndLightsWhenItPlays)
{
    withRanges(u"ABC");
    make();
    PPad* pad = padFor(1);
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(track->getEngine(), nullptr);
    EXPECT_TRUE(controller->padPressed(pad));
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getMode(), TPlayOrderEngine::kModeRange);
    EXPECT_EQ(engine->getNextEvent(), indexOf('B'));
    EXPECT_EQ(engine->jumpGrid, value("PlayOrderGrid")->getValue());
    EXPECT_EQ(pad->getActivity(), PPad::kQueued);
    EXPECT_EQ(chain(), "") << "cueing edits no chain";
    // The transport's notice while it starts (not running yet) keeps the
    // engine: only a stopped transport ends range mode.
    tick();
    ASSERT_NE(transport->getRunPhase(), TGTransport::kRunning);
    runIdle();
    ASSERT_EQ(track->getEngine(), engine) << "the start's own notice switched play order off";

    play();
    runIdle();
    EXPECT_EQ(engine->getCurrentEvent(), indexOf('B'));
    EXPECT_EQ(pad->getActivity(), PPad::kPlaying);

    // Another pad while B plays: queued until the switch point passes.
    PPad* next = padFor(2);
    EXPECT_TRUE(controller->padPressed(next));
    EXPECT_EQ(next->getActivity(), PPad::kQueued);
    runIdle();
    ASSERT_NE(engine->getCurrentEvent(), engine->getNextEvent()) << "C waits for the switch point";
    EXPECT_EQ(next->getActivity(), PPad::kQueued) << "blinks while the cue is pending";
    EXPECT_EQ(pad->getActivity(), PPad::kPlaying);
    // Past B's end the engine plays C.
    for (int32 i = 0; i < 20 && engine->getCurrentEvent() != indexOf('C'); ++i)
        tick(0.5);
    ASSERT_EQ(engine->getCurrentEvent(), indexOf('C'));
    runIdle();
    EXPECT_EQ(next->getActivity(), PPad::kPlaying);
    EXPECT_EQ(pad->getActivity(), PPad::kIdle);
}

// Option, Command and Control refuse a press; Shift does not.
TEST_F(PadControllerTest, ModifiersRefuseAPress)
{
    withRanges(u"AB");
    make();
    for (int32 modifiers : {int32(UKeyCode::kOption), int32(UKeyCode::kCommand), int32(UKeyCode::kControl)})
    {
        UController::instance().setModifiers(modifiers);
        EXPECT_FALSE(controller->padPressed(padFor(1))) << modifiers;
        EXPECT_EQ(track->getEngine(), nullptr);
        EXPECT_FALSE(controller->onKeyDown(letterKey('B', static_cast<uint8>(modifiers))));
    }
    UController::instance().setModifiers(UKeyCode::kShift);
    EXPECT_TRUE(controller->padPressed(padFor(1)));
    EXPECT_NE(track->getEngine(), nullptr);
}

// In chain mode a letter edits the chain at the caret; on an empty chain
// the engine starts at its first step.
TEST_F(PadControllerTest, WithActivateOnLettersWriteTheChain)
{
    withRanges(u"ABC");
    make();
    value("activate")->editValue(1);
    EXPECT_EQ(track->getEngine(), nullptr) << "an empty chain plays nothing";
    EXPECT_TRUE(controller->onKeyDown(letterKey('B')));
    EXPECT_EQ(chain(), "B1");
    EXPECT_EQ(value("insertPosition")->getValue(), 1);
    EXPECT_EQ(value("activeZone")->getValue(), 0);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    runIdle(); // the chain's change reaches the display text
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(value("string"))->getString().text16()), u"B");

    EXPECT_TRUE(controller->onKeyDown(letterKey('C')));
    EXPECT_TRUE(controller->onKeyDown(UKeyCode(u'c', 0, 0))) << "a letter typed as a character";
    EXPECT_EQ(chain(), "B1 C2");
    runIdle();
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(value("string"))->getString().text16()), u"BCC");

    // The editing keys act on the caret only in chain mode.
    struct Key
    {
        uint8 key;
        int32 caret;
        const char* chain;
    };
    const Key keys[] = {
        {UKeyCode::kHome, 0, "B1 C2"},   {UKeyCode::kRight, 1, "B1 C2"}, {UKeyCode::kDelete, 1, "B1 C1"},
        {UKeyCode::kBackspace, 0, "C1"}, {UKeyCode::kLeft, 0, "C1"},     {UKeyCode::kEnd, 1, "C1"},
        {UKeyCode::kBackspace, 0, ""},
    };
    for (const Key& key : keys)
    {
        SCOPED_TRACE(int32(key.key));
        EXPECT_TRUE(controller->onKeyDown(UKeyCode(0, key.key, 0)));
        EXPECT_EQ(value("insertPosition")->getValue(), key.caret);
        EXPECT_EQ(chain(), key.chain);
    }
    EXPECT_FALSE(controller->onKeyDown(letterKey('E'))) << "no range of E";
    value("activate")->editValue(0);
    EXPECT_FALSE(controller->onKeyDown(UKeyCode(0, UKeyCode::kHome, 0)));
}

// The Stop pad stops just before the next switch point; another pad
// pressed while it waits takes the stop back.
TEST_F(PadControllerTest, TheStopPadWaitsForTheSwitchPointAndAnotherPadCancelsIt)
{
    withRanges(u"AB");
    make();
    PPad* stop = controller->getPad(PPlayOrderController::kStopPad);
    EXPECT_FALSE(controller->padPressed(stop)) << "nothing to stop";
    ASSERT_TRUE(controller->padPressed(padFor(0)));
    play();
    runIdle();
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    const double cursor = transport->getCursorTime();
    double switchPoint =
        TEternalToProjectTransformer::instance().toProjectTime(cursor, TTimeDomain::secondsDomain);
    const double project = switchPoint;
    ASSERT_TRUE(engine->computeSwitchPoint(switchPoint, true));

    EXPECT_TRUE(controller->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0))) << "Space is the Stop pad";
    EXPECT_NEAR(transport->getAutoStopTime(), cursor + switchPoint - 0.001 - project, 1e-9);
    EXPECT_TRUE(controller->padPressed(stop));
    EXPECT_EQ(stop->getActivity(), PPad::kQueued);
    EXPECT_TRUE(controller->padPressed(padFor(1)));
    EXPECT_EQ(transport->getAutoStopTime(), -1.0);
    EXPECT_EQ(stop->getActivity(), PPad::kIdle);
}

// Without a switch point (play order off, so no engine gives one) the Stop
// pad stops the running transport at once instead of scheduling a stop;
// the "stop" button has no such fall-back.
TEST_F(PadControllerTest, WithoutASwitchPointTheStopPadStopsAtOnce)
{
    withRanges(u"A");
    make();
    play();
    ASSERT_EQ(track->getEngine(), nullptr);
    ASSERT_EQ(transport->getRunPhase(), TGTransport::kRunning);

    value("stop")->editValue(1);
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning) << "the button waits for a switch point";
    EXPECT_EQ(transport->getAutoStopTime(), -1.0);

    EXPECT_TRUE(controller->padPressed(controller->getPad(PPlayOrderController::kStopPad)));
    EXPECT_EQ(transport->getAutoStopTime(), -1.0) << "nothing scheduled";
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    tick();
    EXPECT_NE(transport->getRunPhase(), TGTransport::kRunning) << "stopped at once";
}

// The grid choice starts from the stored default and goes back there.
TEST_F(PadControllerTest, TheGridDefaultIsReadAndWrittenBack)
{
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(PPlayOrderController::kDefaultsGroup);
    ASSERT_NE(defaults, nullptr);
    int32 stored = -1;
    ASSERT_TRUE(defaults->getInt(PPlayOrderController::kGridKey, stored));
    EXPECT_EQ(stored, TPlayOrderEngine::kGridEnd);
    make();
    EXPECT_EQ(value("PlayOrderGrid")->getValue(), TPlayOrderEngine::kGridEnd);
    value("PlayOrderGrid")->editValue(TPlayOrderEngine::kGrid1Bar);
    controller->releaseRef();
    controller = nullptr;
    ASSERT_TRUE(defaults->getInt(PPlayOrderController::kGridKey, stored));
    EXPECT_EQ(stored, TPlayOrderEngine::kGrid1Bar);
    defaults->setInt(PPlayOrderController::kGridKey, TPlayOrderEngine::kGridEnd);
}

// A range cued live ends with the transport; chain mode ends when another
// owner takes the time mapping.
TEST_F(PadControllerTest, PlayOrderGoesWhenItsTransportOrItsTimeMappingGoes)
{
    withRanges(u"AB");
    make();
    ASSERT_TRUE(controller->padPressed(padFor(0)));
    play();
    runIdle();
    ASSERT_NE(track->getEngine(), nullptr);
    ASSERT_EQ(track->getEngine()->getMode(), TPlayOrderEngine::kModeRange);
    transport->stop();
    tick();
    runIdle();
    EXPECT_EQ(track->getEngine(), nullptr) << "the stop switches range mode off";
    runIdle();
    EXPECT_EQ(padFor(0)->getActivity(), PPad::kIdle);

    setChain({{track->rangeAt(indexOf('A')), 1}, {track->rangeAt(indexOf('B')), 1}});
    track->getActiveChain()->changed(1);
    runIdle();
    value("activate")->editValue(1);
    ASSERT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(track->getEngine()->getMode(), TPlayOrderEngine::kModeChain);
    auto* cycle = new TCycleTransformer;
    TEternalToProjectTransformer::instance().setActive(cycle);
    runIdle();
    EXPECT_EQ(value("activate")->getValue(), 0) << "another owner of the time mapping";
    TEternalToProjectTransformer::instance().setActive(nullptr);
    cycle->release();
}
