/*
 * Tests a combo box with its pop-up replaced by a recording function, so no real list has to open.
 * The fixture puts display, clock, idle client and pop-up hook in place before a test and takes
 * them back afterwards. A test presets the row the pop-up answers, opens the choices, and then
 * compares the text value, the list value and the focus. The hook is a plain function, so it
 * reaches the running fixture through one file-wide pointer. Further tests cover layout, building
 * from a description node, and copying.
 */
#include "gui/controls/ucombobox.h"

#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uupdownbox.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

// At file scope, as the other control tests have them: a batch may hold both.
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

namespace
{

// What the pop-up was asked to show, and the row it answers.
struct ShownChoices
{
    // Counts openings, so a test can tell that a press or key opened the list, or left it shut.
    int calls = 0;
    std::vector<std::u16string> texts;
    // Starts at -2, so a pop-up that was not asked differs from a list without a selection or a
    // pick, -1.
    int32 selected = -2;
    Rect where;
    // -1 means closed without a pick; rows count from 0, so 2 picks "High".
    int32 answer = -1;
};
// Set from SetUp to TearDown and null outside them. recordChoices uses it unchecked, so the hook
// must not stay installed once this is null.
ShownChoices* shown = nullptr;

// Takes the place of the real pop-up: it stores what it was given and returns the preset row at
// once, without waiting for the mouse.
int32 recordChoices(UComboBox*, const std::vector<Veltraxon::String>& texts, int32 selected,
                    const Rect& where)
{
    ++shown->calls;
    // Cleared on each call, so after two openings the list holds three texts, not six.
    shown->texts.clear();
    for (const Veltraxon::String& text : texts)
        shown->texts.emplace_back(text.text16());
    shown->selected = selected;
    shown->where = where;
    return shown->answer;
}

// A target that counts the edits its value tells it of.
struct CountingTarget : CmObject
{
    // Overriding this overload hides the others of the base, so the using line below brings them
    // back into view.
    void update(CmObject*, int32) override { ++told; }
    using CmObject::update;
    int told = 0;
};

// Returns its own copy of the characters, because the local String is gone when the function ends.
std::u16string textOf(UValue* value)
{
    Veltraxon::String text;
    value->toString(text);
    return std::u16string(text.text16());
}

// The null entry ends the array, which is handed over without a length. Row 0 is "Low", 1 "Mid", 2
// "High".
const char16* const kChoices[] = {u"Low", u"Mid", u"High", nullptr};

class ComboBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display comes first and is unset last, so the window is made, shown, hidden and
        // released while it is there.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"combo");
        window->show();
        // fakeNow lives outside the fixture; setting it here gives each test the same start,
        // whatever the one before left.
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        shown = &choices;
        oldPopup = UComboBox::setChoicePopup(&recordChoices);
        // These two references belong to the fixture and are released in TearDown, whatever the
        // boxes hold besides.
        text = new UStringValue(u"typed");
        list = new UStringListValue(kChoices);
        // Row 1 rather than 0, so a box that simply passed the first row as selected would be
        // noticed.
        list->setValue(1);
    }
    // The order counts: the old pop-up returns before shown becomes null, the focus is dropped
    // before the window goes, and the values outlast the window whose boxes use them.
    void TearDown() override
    {
        UComboBox::setChoicePopup(oldPopup);
        shown = nullptr;
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setFocusView(nullptr);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        text->releaseRef();
        list->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }
    // The window takes the box in, so most tests don't release it. A test that wants it gone
    // sooner calls removeView and then releaseRef.
    UComboBox* addBox(Rect frame = Rect(20, 20, 140, 40))
    {
        auto* box = new UComboBox(frame, 0, text, list, nullptr, 0);
        window->addView(box);
        return box;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
    UComboBox::ChoicePopup oldPopup = nullptr;
    ShownChoices choices;
    UStringValue* text = nullptr;
    UStringListValue* list = nullptr;
};

TEST_F(ComboBoxTest, TheArrowOpensTheChoicesOncePerPress)
{
    UComboBox* box = addBox();
    UUpDownBox* arrow = box->getArrowButton();
    ASSERT_NE(arrow, nullptr);
    for (int press = 1; press <= 2; ++press)
    {
        controller().setMouseButtons(1);
        timeline.passes = 0;
        // From pass 30 on the button counts as released, so a press that keeps tracking the mouse
        // comes to an end. The list must still have opened just once during that time.
        timeline.step = [](int pass)
        {
            if (pass >= 30) controller().setMouseButtons(0);
        };
        arrow->onMouseDown(Point(5, 5));
        EXPECT_EQ(choices.calls, press);
        // The arrow's own value is back at 0 after the press, so the second press starts from the
        // same state.
        EXPECT_EQ(arrow->getValue()->getValue(), 0);
    }
    // Every state of the list, its current one selected, below the box.
    EXPECT_EQ(choices.texts, (std::vector<std::u16string>{u"Low", u"Mid", u"High"}));
    EXPECT_EQ(choices.selected, 1);
    // The box's lower left corner in its own coordinates, (0, 20) for the default frame. It is
    // made global because the pop-up's rectangle is compared in those coordinates.
    Point below(0, box->getHeight());
    box->localToGlobal(below);
    EXPECT_EQ(choices.where.left, below.x);
    EXPECT_EQ(choices.where.top, below.y);
    EXPECT_EQ(choices.where.getHeight(), UComboBox::kDefaultListHeight);
    // A lower bound, as the list may be wider than the box but not narrower.
    EXPECT_GE(choices.where.getWidth(), box->getWidth());
    // Showing the states left the list where it was.
    EXPECT_EQ(list->getValue(), 1);
}

TEST_F(ComboBoxTest, DownArrowOpensTheChoicesAndOtherKeysGoToTheEdit)
{
    UComboBox* box = addBox();
    EXPECT_TRUE(box->onKeyDown(UKeyCode(0, UComboBox::kDownArrowKey, 0)));
    EXPECT_EQ(choices.calls, 1);
    // A character and Return must leave the count at 1. What onKeyDown returns for them is not
    // checked.
    box->onKeyDown(UKeyCode(u'a', 0, 0));
    box->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
    EXPECT_EQ(choices.calls, 1);
    // The box passes the focus on to its edit.
    box->onFocusIn();
    EXPECT_EQ(controller().getFocusView(), box->getTextView());
}

TEST_F(ComboBoxTest, APickWritesItsTextIntoTheEditAndTheValue)
{
    UComboBox* box = addBox();
    // Guards the static_cast further down: if the edit were another class, the test stops here.
    ASSERT_TRUE(box->getTextView()->isA("UTextEdit"));
    choices.answer = 2;
    // Row 2 travels the whole way: the pop-up answers it, the list value takes it, and its text
    // "High" lands in the text value and in the edit.
    EXPECT_EQ(box->openChoices(), 2);
    EXPECT_EQ(list->getValue(), 2);
    EXPECT_EQ(textOf(text), u"High");
    Veltraxon::String shownText;
    static_cast<UTextEdit*>(box->getTextView())->getText(shownText);
    EXPECT_EQ(std::u16string(shownText.text16()), u"High");
    EXPECT_EQ(controller().getFocusView(), box->getTextView());

    // Closed without a pick: nothing changes, the edit still gets the focus.
    controller().setFocusView(nullptr);
    choices.answer = -1;
    EXPECT_EQ(box->openChoices(), -1);
    EXPECT_EQ(list->getValue(), 2);
    EXPECT_EQ(textOf(text), u"High");
    // The focus was null before this opening, so the edit got it from this call and not from the
    // earlier pick.
    EXPECT_EQ(controller().getFocusView(), box->getTextView());
}

TEST_F(ComboBoxTest, WithoutTargetUpdateThePickReachesTheValueButNotItsTarget)
{
    CountingTarget target;
    // The target is a local object, so the text value must let go of it before the test ends, as
    // the last line does.
    text->setController(&target, 7, false);
    for (bool tell : {true, false})
    {
        SCOPED_TRACE(tell);
        UComboBox* box = addBox();
        EXPECT_TRUE(box->getComboFlags() & UComboBox::kTargetUpdateOnSelect);
        // Clears this one bit and leaves the other flags as they were.
        if (!tell) box->setComboFlags(box->getComboFlags() & ~UComboBox::kTargetUpdateOnSelect);
        target.told = 0;
        // The rounds pick different rows, "Low" and then "High". The second pick thus really
        // changes the text, and a count of 0 means the target was not told, not that nothing
        // happened.
        choices.answer = tell ? 0 : 2;
        box->openChoices();
        EXPECT_EQ(textOf(text), tell ? u"Low" : u"High");
        EXPECT_EQ(target.told > 0, tell);
        // Target and tag must be in place after both rounds, so holding back the notice may not
        // leave the value detached.
        EXPECT_EQ(text->getController(), &target);
        EXPECT_EQ(text->getTag(), 7);
        // The first round's box also sits on the text value; it goes here so that it takes no part
        // in the second round.
        window->removeView(box);
        box->releaseRef();
    }
    text->setController(nullptr, 0, false);
}

TEST_F(ComboBoxTest, WithoutAListValueNothingOpens)
{
    auto* box = new UComboBox(Rect(20, 20, 140, 40), 0, text, nullptr, nullptr, 0);
    window->addView(box);
    // Without a list the answer is -1, the same as for a list closed without a pick, and the
    // pop-up is not asked.
    EXPECT_EQ(box->openChoices(), -1);
    EXPECT_EQ(choices.calls, 0);
    EXPECT_EQ(textOf(text), u"typed");
}

TEST_F(ComboBoxTest, ResizingKeepsTheArrowThirteenPixelsAtTheRight)
{
    UComboBox* box = addBox(Rect(20, 20, 140, 40));
    // Widths 120, 200 and 60. The first frame is the one the box already has, so the layout must
    // hold without a change of size too.
    for (const Rect& frame : {Rect(20, 20, 140, 40), Rect(20, 20, 220, 40), Rect(10, 20, 70, 40)})
    {
        SCOPED_TRACE(frame.getWidth());
        box->setFrameRect(frame, false);
        const int32 w = frame.getWidth(), h = frame.getHeight();
        // For width 120 and height 20 the arrow is (107, 0, 120, 19) and the edit (0, 0, 107, 20):
        // they meet at 107, and the arrow ends one pixel higher.
        EXPECT_EQ(box->getArrowButton()->getFrameRect(), Rect(w - 13, 0, w, h - 1));
        EXPECT_EQ(box->getTextView()->getFrameRect(), Rect(0, 0, w - 13, h));
    }
}

TEST_F(ComboBoxTest, AGivenTextViewTakesTheEditsPlace)
{
    auto* view = new UView(Rect(0, 0, 5, 5));
    auto* box = new UComboBox(Rect(20, 20, 140, 40), text, list, view);
    window->addView(box);
    EXPECT_EQ(box->getTextView(), view);
    EXPECT_EQ(view->getParent(), box);
    // The view came with a 5 by 5 frame; the box gives it the edit's place, 107 by 20.
    EXPECT_EQ(view->getFrameRect(), Rect(0, 0, 120 - 13, 20));
    // A replacement releases the view the box held.
    auto* other = new UView(Rect(0, 0, 5, 5));
    // This extra reference keeps the view alive after the box lets go, so its parent and count can
    // still be read.
    view->retain();
    const int32 held = view->getRefCount();
    box->setTextView(other);
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_EQ(view->getRefCount(), held - 1);
    view->releaseRef();
    EXPECT_EQ(other->getParent(), box);
}

// A controller that answers values by name.
class ValueController : public CmObject, public IController
{
public:
    // This and the next two methods forward to CmObject, so the object has a single reference
    // count.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8* path) override
    {
        // A null path is looked up as "", since a std::string can't be built from null. Unknown
        // names answer null.
        auto found = values.find(path ? path : "");
        return found == values.end() ? nullptr : found->second;
    }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}
    // Plain pointers without references of their own; the fixture keeps the values alive.
    std::map<std::string, UValue*> values;
};

// The block's result becomes the exit code: 0 if the creator was found and made a UComboBox,
// otherwise 1. _exit ends the child without running static destructors or exit handlers.
TEST_F(ComboBoxTest, TheStartUpRecordRegistersTheNamedCreator)
{
    // In a child process: the program's whole start-up runs there and leaves
    // nothing behind for the other tests.
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            FViewNode node(FViewNode::kControl, "entry", "combobox", URect(0, 0, 150, 22));
            UIWizard::Creator create = UIWizard::findControlClass("combobox");
            UView* made = create ? create(&node, nullptr) : nullptr;
            _exit(made && made->isA("UComboBox") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ComboBoxTest, TheCreatorBuildsTheBoxFromItsNode)
{
    ValueController owner;
    // The node's name "entry" leads to the text value, its "menu" attribute to the list.
    owner.values["entry"] = text;
    owner.values["choices"] = list;
    struct Case
    {
        const char* style;
        bool tellsTarget;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"noTargetUpdateOnSelect", false}})
    {
        SCOPED_TRACE(c.style ? c.style : "plain");
        FViewNode node(FViewNode::kControl, "entry", "combobox", URect(0, 0, 150, 22));
        node.setAttribute("menu", "choices");
        if (c.style) node.setAttribute("style", c.style);
        UView* made = UComboBox::createFromDescription(&node, &owner);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("UComboBox"));
        auto* box = static_cast<UComboBox*>(made);
        EXPECT_EQ(box->getValue(), text);
        EXPECT_EQ(box->getListValue(), list);
        EXPECT_EQ(box->getFrameRect(), Rect(0, 0, 150, 22));
        EXPECT_EQ((box->getComboFlags() & UComboBox::kTargetUpdateOnSelect) != 0, c.tellsTarget);
        // The box was not added to a window, so the test releases it itself.
        made->releaseRef();
    }
    // A node without size takes the scheme's default size.
    FViewNode sizeless(FViewNode::kControl, "missing", "combobox", URect());
    // The owner has no value called "missing" and the node names no menu, yet a box must come
    // back, here with a null list.
    UView* made = UComboBox::createFromDescription(&sizeless, &owner);
    ASSERT_NE(made, nullptr);
    EXPECT_GT(made->getFrameRect().getWidth(), 0);
    EXPECT_GT(made->getFrameRect().getHeight(), 0);
    EXPECT_EQ(static_cast<UComboBox*>(made)->getListValue(), nullptr);
    made->releaseRef();
}

TEST_F(ComboBoxTest, ACopySharesTheListValueWithAReferenceOfItsOwn)
{
    UComboBox* box = addBox();
    // Counted after the first box was made, so the difference of one belongs to the copy.
    const int32 before = list->getRefCount();
    auto* copy = static_cast<UComboBox*>(box->clone());
    EXPECT_EQ(copy->getListValue(), list);
    EXPECT_EQ(list->getRefCount(), before + 1);
    EXPECT_EQ(copy->getListHeight(), box->getListHeight());
    EXPECT_EQ(copy->getComboFlags(), box->getComboFlags());
    copy->releaseRef();
    EXPECT_EQ(list->getRefCount(), before);
}

} // namespace
