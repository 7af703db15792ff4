// A pad on its own: what it takes of the keyboard and what its receiver
// hears.

#include "app/playorder/ppad.h"
#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using PlayOrder::PPad;

namespace
{

class RecordingReceiver : public PlayOrder::IPadReceiver
{
public:
    bool padPressed(PPad*) override
    {
        heard.push_back("pressed");
        return answer;
    }
    bool padReleased(PPad*) override
    {
        heard.push_back("released");
        return answer;
    }
    void padAssignmentChanged(PPad* pad) override
    {
        heard.push_back("assigned " + std::to_string(pad->getAssignment()));
    }

    std::vector<std::string> heard;
    bool answer = true;
};

UMenu* padMenu()
{
    auto* menu = new UMenu;
    for (int32 i = 0; i < 28; ++i)
        menu->addCommandItem(u"x", 0, nullptr);
    return menu;
}

UKeyCode letter(char c, uint8 modifiers = 0)
{
    return UKeyCode(0, static_cast<uint8>(c + UKeyCode::kLetterOffset), modifiers);
}

} // namespace

TEST(PlayOrderPad, TakesOnlyItsOwnKey)
{
    RecordingReceiver receiver;
    UMenu* menu = padMenu();
    auto* pad = new PPad(&receiver, menu);
    menu->releaseRef();
    EXPECT_EQ(pad->getAssignment(), PPad::kNone);
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 0);
    pad->setAssignment('C' - 'A');
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 1);
    ASSERT_EQ(receiver.heard, std::vector<std::string>{"assigned 2"});
    receiver.heard.clear();

    struct Case
    {
        UKeyCode key;
        bool taken;
    };
    const Case cases[] = {
        {letter('C'), true},
        {UKeyCode(u'c', 0, 0), true}, // typed as a character
        {letter('C', UKeyCode::kShift), true},
        {letter('D'), false},
        {letter('C', UKeyCode::kCommand), false},
        {letter('C', UKeyCode::kControl), false},
        {letter('C', UKeyCode::kOption), false},
        {UKeyCode(0, UKeyCode::kSpace, 0), false}, // not the Stop pad
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key.toInt());
        receiver.heard.clear();
        EXPECT_EQ(pad->onKeyDown(c.key), c.taken);
        EXPECT_EQ(pad->onKeyUp(c.key), c.taken);
        EXPECT_EQ(receiver.heard,
                  (c.taken ? std::vector<std::string>{"pressed", "released"} : std::vector<std::string>{}));
    }

    // Space belongs to the Stop pad; a receiver that does nothing leaves the key.
    pad->setAssignment(PPad::kStop);
    EXPECT_TRUE(pad->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0)));
    EXPECT_FALSE(pad->onKeyDown(letter('C')));
    receiver.answer = false;
    EXPECT_FALSE(pad->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0)));
    pad->releaseRef();
}

// The pad button and the assignment menu reach the receiver through their values.
TEST(PlayOrderPad, ItsValuesReachTheReceiver)
{
    RecordingReceiver receiver;
    UMenu* menu = padMenu();
    auto* pad = new PPad(&receiver, menu);
    menu->releaseRef();
    pad->findValue("pad")->editValue(1);
    pad->findValue("pad")->editValue(0);
    pad->findValue("padMenu")->editValue(4);
    EXPECT_EQ(receiver.heard, (std::vector<std::string>{"pressed", "released", "assigned 4"}));
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 1);

    // A playing pad is never put back to queued.
    pad->setActivity(PPad::kPlaying);
    pad->setActivity(PPad::kQueued);
    EXPECT_EQ(pad->getActivity(), PPad::kPlaying);
    pad->setActivity(PPad::kIdle);
    pad->setActivity(PPad::kQueued);
    EXPECT_EQ(pad->getActivity(), PPad::kQueued);
    pad->releaseRef();
}
