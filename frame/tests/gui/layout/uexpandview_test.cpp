/*
 * Checks views that open and close a part of themselves: a section with a header, the small box
 * that shows plus or minus, and a view that gains an extension on one side. The tests drive them
 * by direct calls, by mouse clicks or through a shared value, then compare frames, states and the
 * messages a recording controller received. Content comes from a view handed over directly or from
 * a skin template that is built when the part opens. Modifier keys and the focus view are set on
 * the one shared UController, so the tests put them back after use.
 */
#include "gui/layout/uexpandview.h"
#include "gui/layout/uextensibleview.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udibitmap.h"
#include "gui/layout/useparatorview.h"
#include "gui/text/utextedit.h"
#include "gui/values/fcontroller.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Builds templates and notes what it is told.
class NotedController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(NotedController, FController)
    CmObject* clone() const override { return nullptr; }
    // Keeps the names in order of arrival, but the parent only for "Reset State", so the two lists
    // can differ in length. Returning false leaves the message unhandled.
    bool notify(FMessage& message) override
    {
        heard.push_back(message.getName());
        if (message.isMessage("Reset State")) parents.push_back(message.getObject("Parent"));
        return false;
    }
    std::vector<std::string> heard;
    std::vector<CmObject*> parents;
};

// A skin template of the given size holding one view of that size.
class TemplateScope
{
public:
    // The template and its single view get the same size string, so width 100 and height 80 give
    // "0,0,100,80" for both.
    TemplateScope(const char* name, int32 width, int32 height)
        : entry(name, "size='" + size(width, height) + "'",
                "<view name='part' size='" + size(width, height) + "'/>")
    {
    }

private:
    static std::string size(int32 width, int32 height)
    {
        return "0,0," + std::to_string(width) + "," + std::to_string(height);
    }
    QuivraTesting::SkinTemplate entry;
};

// An expand-aware container.
class Accordion : public UView
{
public:
    using UView::UView;
    // Answers 1 to the query whether the container knows about expand views. Other messages stay
    // unhandled.
    bool notify(FMessage& message) override
    {
        return message.isMessage("UExpandViewAware") ? GCommandManager::answer(message, 1) : false;
    }
};

TEST(ExpandView, TheHeaderIsTheCollapsedHeightAndTheContentHangsBelowIt)
{
    UView root(Rect(0, 0, 400, 600));
    auto* value = new UIntValue(0, 1);
    // The checks right after setValue() below rely on the view having heard of the change by then.
    value->setImmediateNotify(true);
    auto* view = new UExpandView(Rect(0, 0, 200, 20), 0, u"Section", value);
    root.addView(view);
    // The header height is taken from the frame the view was made with, here 20.
    EXPECT_EQ(view->getHeaderHeight(), 20);
    auto* content = new UView(Rect(0, 0, 50, 100));
    view->setExpandedView(content);
    EXPECT_FALSE(view->isExpanded());

    EXPECT_TRUE(view->setExpanded(true));
    // 20 for the header plus 100 for the content. The content keeps its own height but is widened
    // from 50 to the section's 200.
    EXPECT_EQ(view->getFrameRect().getHeight(), 120);
    EXPECT_EQ(content->getFrameRect(), URect(0, 20, 200, 120));
    EXPECT_EQ(value->getValue(), 1);
    // The content grows: the section follows.
    view->setChildFrame(content, Rect(0, 20, 200, 170), true);
    // The content now spans 20 to 170, which is 150 high, and 20 + 150 = 170.
    EXPECT_EQ(view->getFrameRect().getHeight(), 170);

    value->setValue(0);
    EXPECT_FALSE(view->isExpanded());
    EXPECT_EQ(view->getFrameRect().getHeight(), 20);
    // Kept detached (no controller), and still counted as inside.
    EXPECT_EQ(view->getContentView(), content);
    EXPECT_TRUE(view->isAncestorOf(content));
    value->setValue(1);
    EXPECT_TRUE(view->isExpanded());
    // The test gives up its own reference only here, after its last use of the value.
    value->releaseRef();

    // Nothing to show: refused, the state stays.
    auto* empty = new UExpandView(Rect(0, 300, 200, 320), 0, nullptr, nullptr);
    root.addView(empty);
    // Without content, opening fails and returns false, while closing a section that is already
    // closed counts as success.
    EXPECT_FALSE(empty->setExpanded(true));
    EXPECT_TRUE(empty->setExpanded(false));
}

TEST(ExpandView, HeaderClicksActAsAnAccordionUnderModifiers)
{
    struct Case
    {
        const char* what;
        int32 modifiers;
        int clicked;
        std::vector<bool> before, after;
    };
    // The flags are the open states of three sections and clicked is an index into them. In the
    // first case section 0 is open and 1 is clicked: 1 opens and 0 closes. With option the new
    // state goes to all three, with command to the clicked one alone. In the last case section 0
    // is open and clicked, so it closes and 1 stays open.
    const Case cases[] = {
        {"plain: opens it and closes the others", 0, 1, {true, false, false}, {false, true, false}},
        {"option: all open", UController::kOption, 1, {true, false, false}, {true, true, true}},
        {"command: only it opens", UController::kCommand, 1, {true, false, false}, {true, true, false}},
        {"plain on an open one: only it closes", 0, 0, {true, true, false}, {false, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Accordion container(Rect(0, 0, 200, 600));
        std::vector<UExpandView*> views;
        for (int i = 0; i < 3; ++i)
        {
            auto* view =
                new UExpandView(Rect(0, i * 200, 200, i * 200 + 20),
                                UExpandView::kHeaderToggles | UExpandView::kKeepContent, nullptr, nullptr);
            container.addView(view);
            view->setExpandedView(new UView(Rect(0, 0, 200, 50)));
            // Unlike a header click, setExpanded() leaves the other sections alone. The last case
            // depends on this, as it has to start with two sections open.
            view->setExpanded(c.before[size_t(i)]);
            views.push_back(view);
        }
        UController::instance().setModifiers(c.modifiers);
        EXPECT_TRUE(views[size_t(c.clicked)]->onMouseDown(Point(5, 5)));
        // The modifiers sit on the shared controller and would otherwise carry over into the next
        // case and into later tests.
        UController::instance().setModifiers(0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(views[size_t(i)]->isExpanded(), c.after[size_t(i)]) << i;
    }
}

TEST(ExpandView, NoToggleWhileATextIsEditedOrBelowTheHeader)
{
    Accordion container(Rect(0, 0, 200, 600));
    auto* view = new UExpandView(Rect(0, 0, 200, 20), UExpandView::kHeaderToggles, nullptr, nullptr);
    container.addView(view);
    view->setExpandedView(new UView(Rect(0, 0, 200, 50)));
    UTextEdit editor(URect(0, 0, 50, 20), 0, nullptr, nullptr, 0);
    // While the focus is on a text edit, a header click is turned down and the section stays
    // closed.
    UController::instance().setFocusView(&editor);
    EXPECT_FALSE(view->onMouseDown(Point(5, 5)));
    // Needed for the next click to toggle, and also because editor lives on the stack and the
    // shared controller must not keep pointing at it.
    UController::instance().setFocusView(nullptr);
    EXPECT_FALSE(view->isExpanded());
    EXPECT_TRUE(view->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(view->isExpanded());
    // A click in the content area does not close it.
    view->getContentView()->setEnabled(false);
    // The header ends at y = 20 and the content covers 20 to 70, so a click at y = 40 hits the
    // disabled content and nobody handles it.
    EXPECT_FALSE(view->onMouseDown(Point(5, 40)));
    EXPECT_TRUE(view->isExpanded());
}

TEST(ExpandView, KeptContentComesBackElseTheControllerResetsAndItIsRebuilt)
{
    TemplateScope scope("ExpandContent", 100, 80);
    // Runs the same open, close and open sequence twice: with kKeepContent the first content view
    // must survive, with style 0 it is built anew.
    for (int32 style : {UExpandView::kKeepContent, 0})
    {
        SCOPED_TRACE(style);
        UView root(Rect(0, 0, 300, 300));
        auto* controller = new NotedController;
        auto* view = new UExpandView(Rect(0, 0, 200, 20), style, nullptr, nullptr);
        root.addView(view);
        view->setTemplate("ExpandContent", controller);
        ASSERT_TRUE(view->setExpanded(true));
        // The 20 pixel header plus the template's height of 80.
        EXPECT_EQ(view->getFrameRect().getHeight(), 100);
        UView* first = view->getContentView();
        ASSERT_TRUE(view->setExpanded(false));
        ASSERT_TRUE(view->setExpanded(true));
        if (style == UExpandView::kKeepContent)
        {
            // The very same view object returns, and the controller hears nothing at all.
            EXPECT_EQ(view->getContentView(), first);
            EXPECT_TRUE(controller->heard.empty());
        }
        else
        {
            // Exactly one message for the whole sequence, with the expand view itself as "Parent",
            // so the controller can tell which section is concerned.
            EXPECT_EQ(controller->heard, (std::vector<std::string>{"Reset State"}));
            EXPECT_EQ(controller->parents, (std::vector<CmObject*>{view}));
            // Only the presence of content is checked: a rebuilt view may be allocated at the
            // address of the earlier one, so comparing the pointers would prove nothing.
            EXPECT_NE(view->getContentView(), nullptr);
        }
        // The view was given the controller, so the views go first and the test's reference to the
        // controller after them.
        root.removeAllViews();
        controller->releaseRef();
    }
}

TEST(ExpansionBox, TheBoxIsCentredAndEvenSidesDrawOnePixelShorter)
{
    UExpansionBox box(Rect(0, 0, 12, 10), nullptr, UExpansionBox::kFilled, 0);
    // The box is 9 pixels square and centred with integer division: (12 - 9) / 2 = 1 from the left
    // and (10 - 9) / 2 = 0 from the top.
    EXPECT_EQ(box.getBoxRect(), URect(1, 0, 10, 9));
    EXPECT_EQ(UExpansionBox::getBoxSize(), 9);
    // Mode 1 toggles the value between its ends.
    EXPECT_TRUE(box.getSwitchFlags() & UExpansionBox::kToggles);
    EXPECT_FALSE(box.showsMinus());
    // The box was made without a value, and a click still switches it from plus to minus.
    box.onMouseDown(Point(5, 5));
    EXPECT_TRUE(box.showsMinus());

    // In a 10 x 10 view the 9 pixel box covers pixels 0 to 8, so column 9 and row 9 must stay
    // empty.
    UExpansionBox even(Rect(0, 0, 10, 10), nullptr, UExpansionBox::kFilled, 0);
    even.setBackColor(UColor(uint32(0xFFFFFF)));
    even.setPenColor(UColor(uint32(0x000000)));
    UDIBitmap* image = even.createSnapshot(false, 1, 1);
    ASSERT_NE(image, nullptr);
    auto blank = [&](int32 x, int32 y)
    {
        const uint8* p = image->getPixel(x, y);
        // The pen is black, so the colour bytes alone could not tell a drawn pixel from an
        // untouched one. All four bytes have to be zero.
        return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    };
    EXPECT_FALSE(blank(0, 0));
    EXPECT_FALSE(blank(8, 4)); // the right edge of a 9-pixel box
    EXPECT_TRUE(blank(9, 4));
    EXPECT_TRUE(blank(4, 9));
    image->releaseRef();
}

TEST(ExpansionBox, TheDescriptionsBoxStyleChoosesTheLookAndTheMode)
{
    struct Case
    {
        const char* text; // null: no attribute
        int32 style;
        bool toggles;
    };
    // A missing attribute gives the same result as "filled". The two texts that name a fixed sign,
    // plus or minus, yield a box that does not toggle.
    const Case cases[] = {{nullptr, 0x1, true},
                          {"transparent plus", 0x14, false},
                          {"minus", 0x9, false},
                          {"filled", 0x1, true}};
    for (const Case& c : cases)
    {
        FViewNode node(FViewNode::kView, "box", "ExpansionBox", URect(0, 0, 9, 9));
        if (c.text) node.setAttribute("boxStyle", c.text);
        UView* made = UExpansionBox::createFromDescription(&node, nullptr);
        ASSERT_NE(made, nullptr);
        auto* box = static_cast<UExpansionBox*>(made);
        EXPECT_EQ(box->getStyle(), c.style) << (c.text ? c.text : "none");
        EXPECT_EQ((box->getSwitchFlags() & UExpansionBox::kToggles) != 0, c.toggles)
            << (c.text ? c.text : "none");
        // createFromDescription() hands the new view to the caller, and as no parent takes it here
        // the test releases it.
        made->releaseRef();
    }
}

// One case of an extension being opened: the style and sizes going in, and the frames of the
// extension and the base view, in the view's coordinates, coming out.
struct Extension
{
    const char* what;
    int32 style;
    int32 width, height;   // the view
    int32 extW, extH;      // the template
    URect extension, base; // afterwards
};

TEST(ExtensibleView, TheExtensionTakesItsSideWithinTheViewOrGrowsIt)
{
    // On the left, 250 is wanted but 200 - 10 = 190 is the limit, leaving 10 for the base. On the
    // right, a width of 195 would start at 200 - 195 = 5 and is moved to 10. Below with kGrow, the
    // extension sits at 100 to 180 under an untouched base and is stretched from 250 to 300 wide.
    // Above without kGrow, the base gives up its top 30 pixels.
    const Extension cases[] = {
        {"left, at most the width less 10", UExtensibleView::kLeft, 200, 100, 250, 100, URect(0, 0, 190, 100),
         URect(190, 0, 200, 100)},
        {"right, never starting before 10", UExtensibleView::kRight, 200, 100, 195, 100,
         URect(10, 0, 200, 100), URect(0, 0, 10, 100)},
        {"below, growing", UExtensibleView::kBelow | UExtensibleView::kGrow, 300, 100, 250, 80,
         URect(0, 100, 300, 180), URect(0, 0, 300, 100)},
        {"above, within", UExtensibleView::kAbove, 300, 100, 300, 30, URect(0, 0, 300, 30),
         URect(0, 30, 300, 100)},
    };
    TemplateScope scope("Extension", 0, 0);
    for (const Extension& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemplateScope sized("SizedExtension", c.extW, c.extH);
        UView root(Rect(0, 0, 1000, 1000));
        auto* controller = new NotedController;
        // The base view comes in at 1 x 1, so the base frames checked below are the work of the
        // extensible view. With no value attached, extend() and collapse() are called directly.
        auto* view = new UExtensibleView(Rect(0, 0, c.width, c.height), nullptr, c.style,
                                         new UView(Rect(0, 0, 1, 1)), controller, "SizedExtension");
        root.addView(view);
        view->extend();
        UView* extension = view->getExtendedView();
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(extension->getFrameRect(), c.extension);
        EXPECT_EQ(view->getBaseView()->getFrameRect(), c.base);
        // The controller hears of the extension once it is in place, and this is the last message
        // of the opening.
        EXPECT_EQ(controller->heard.back(), "View Added");
        // A second extend changes nothing.
        const int32 count = view->countSubViews();
        view->extend();
        EXPECT_EQ(view->countSubViews(), count);
        // A view that grew from 100 to 180 has to shrink back, with the base unchanged. Otherwise
        // the view kept its size and the base takes the full area again.
        if (c.style & UExtensibleView::kGrow)
        {
            EXPECT_EQ(view->getFrameRect(), URect(0, 0, 300, 180));
            view->collapse();
            EXPECT_EQ(view->getFrameRect(), URect(0, 0, 300, 100));
            EXPECT_EQ(view->getBaseView()->getFrameRect(), URect(0, 0, 300, 100));
        }
        else
        {
            view->collapse();
            EXPECT_EQ(view->getBaseView()->getFrameRect(), URect(0, 0, c.width, c.height));
        }
        EXPECT_EQ(view->getExtendedView(), nullptr);
        root.removeAllViews();
        controller->releaseRef();
    }
}

TEST(ExtensibleView, ARememberedSeparatorDragComesBackOnEverySideUntilReset)
{
    for (int32 side :
         {UExtensibleView::kLeft, UExtensibleView::kRight, UExtensibleView::kAbove, UExtensibleView::kBelow})
    {
        SCOPED_TRACE(side);
        // Left and right extensions are measured by width, above and below by height. This decides
        // both the template's 80 pixel side and what sizeOf() reads.
        const bool wide = side == UExtensibleView::kLeft || side == UExtensibleView::kRight;
        TemplateScope sized("RememberedExtension", wide ? 80 : 400, wide ? 300 : 80);
        UView root(Rect(0, 0, 1000, 1000));
        auto* controller = new NotedController;
        auto* value = new UIntValue(0, 1);
        value->setImmediateNotify(true);
        auto* view = new UExtensibleView(Rect(0, 0, 400, 300), value,
                                         side | UExtensibleView::kSeparator | UExtensibleView::kRemember,
                                         new UView(Rect(0, 0, 1, 1)), controller, "RememberedExtension");
        root.addView(view);
        auto sizeOf = [&](UView* v)
        { return wide ? v->getFrameRect().getWidth() : v->getFrameRect().getHeight(); };
        // The value drives the view here: 1 opens the extension and 0 closes it.
        value->setValue(1);
        UView* extension = view->getExtendedView();
        ASSERT_NE(extension, nullptr);
        // The template's size, less what the separator took.
        const int32 opened = sizeOf(extension);
        EXPECT_GT(opened, 70);
        EXPECT_LE(opened, 80);
        USeparatorView* separator = nullptr;
        for (int32 i = 0; i < view->countSubViews(); ++i)
            if (view->getSubView(i)->isA("USeparatorView"))
                separator = static_cast<USeparatorView*>(view->getSubView(i));
        ASSERT_NE(separator, nullptr);
        // The user gives the extension 40 pixels more.
        const bool farSide = side == UExtensibleView::kRight || side == UExtensibleView::kBelow;
        // A right or lower extension lies beyond the separator, so it gains 40 pixels when the
        // separator moves back by 40. For left and above the direction is the other way round.
        separator->moveBy(farSide ? -40 : 40, true);
        EXPECT_EQ(sizeOf(extension), opened + 40);
        value->setValue(0);
        int32 remembered = 0;
        // Closing writes the dragged size to the view's attributes, and the next opening prefers
        // it to the template's. If the extension opened at 76, then 116 is stored and used.
        EXPECT_TRUE(view->getAttributes().getInt("lastExtendedSize", remembered));
        EXPECT_EQ(remembered, opened + 40);
        value->setValue(1);
        // Fetched again because closing gives up the extension, and the earlier pointer must not
        // be used after it.
        extension = view->getExtendedView();
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(sizeOf(extension), opened + 40);
        // The separator's reset brings the template's size back.
        FMessage reset("Reset Position");
        // The separator is looked up afresh too, since the view was closed and opened again after
        // the first search. The message has to carry the one now in the view.
        for (int32 i = 0; i < view->countSubViews(); ++i)
            if (view->getSubView(i)->isA("USeparatorView"))
                reset.setObject("Separator", view->getSubView(i), 0);
        EXPECT_TRUE(view->notify(reset));
        EXPECT_EQ(sizeOf(extension), opened);
        root.removeAllViews();
        value->releaseRef();
        controller->releaseRef();
    }
}

TEST(ExtensibleView, ClosedWithoutRememberingNothingIsStoredAndStoringSucceeds)
{
    UExtensibleView view(Rect(0, 0, 100, 100), nullptr, UExtensibleView::kLeft, new UView(Rect(0, 0, 1, 1)),
                         nullptr, "None");
    FAttributes attributes;
    // Storing reports success even when there is nothing to write: the view was never opened and
    // has no kRemember.
    EXPECT_TRUE(view.storeAttributes(attributes));
    EXPECT_FALSE(attributes.hasAttribute("lastExtendedSize"));
    EXPECT_FALSE(attributes.hasAttribute("BaseViewRect"));
    // Without a controller nothing opens.
    view.extend();
    EXPECT_EQ(view.getExtendedView(), nullptr);
}

} // namespace
