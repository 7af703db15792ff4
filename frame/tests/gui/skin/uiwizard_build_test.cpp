// The view builder's walk: templates, view and control elements, the common
// settings, and the modal and window entries.

#include "../support/recordedviews.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "buildtesting.h"
#include "gui/application/uapplication.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/felementtable.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/ubaseview.h"
#include "gui/views/ucursorview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "skintesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace BuildTesting;
using GuiTesting::recorded;
using GuiTesting::RecordedClasses;

namespace
{

class ViewBuilder : public BuildFixture
{
protected:
    RecordedClasses standIns;
};

// A view element made by code, with a title.
FViewNode* viewNode(int32 kind, const char* name, const URect& rect, const char* title = "")
{
    auto* node = new FViewNode(kind, name, "", rect);
    node->setTitle(Veltraxon::String(title));
    return node;
}

} // namespace

TEST_F(ViewBuilder, NonViewKindsAreIgnoredAndViewsKeepDocumentOrder)
{
    // Kinds 0 to 33 never become views, whatever stands among the views.
    FTemplateNode root;
    root.setName("ByCode");
    root.setSize(0, 0, 200, 100);
    // A sample of kinds from 0 to 33 placed ahead of the views. createNode may give null for a
    // kind, hence the check before appending.
    for (int32 kind : {0, 1, 8, 21, 29, 30, 33})
    {
        FTagNode* node = createNode(kind);
        if (node) root.appendChild(node);
    }
    root.appendChild(viewNode(FViewNode::kView, "first", URect(0, 0, 10, 10)));
    root.appendChild(viewNode(FViewNode::kView, "second", URect(10, 0, 20, 10)));
    UView* view = wizard.buildTemplate(&root, &controller, nullptr);
    ASSERT_NE(view, nullptr);
    roots.push_back(view);
    ASSERT_EQ(view->countSubViews(), 2);
    // The second view starts at x 10 and the first at 0, so the frame at index 1 shows that
    // document order was kept.
    EXPECT_EQ(rectOf(view->getSubView(1)->getFrameRect()), rectOf(URect(10, 0, 20, 10)));
    // The controller notes the name of each view it is shown. Two names mean that the ignored
    // nodes were not announced to it either.
    EXPECT_EQ(controller.created, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ViewBuilder, TemplateRootIsANamedBaseViewWithTheControllerAndTitle)
{
    // The template's size gives place and extent, so 5,6,100,50 becomes a frame of 5,6,105,56.
    load("<template name='Root' size='5,6,100,50' title='Window'/>");
    UView* root = build("Root");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->isA("UBaseView"));
    auto* base = static_cast<UBaseView*>(root);
    EXPECT_EQ(narrow(base->getTemplateName()), "Root");
    EXPECT_EQ(titleOf(root), "Window");
    EXPECT_EQ(rectOf(root->getFrameRect()), rectOf(URect(5, 6, 105, 56)));
    EXPECT_EQ(base->getController(), static_cast<IController*>(&controller));
    EXPECT_EQ(controller.templatesBuilt, 1);
    // No description template of that name: nothing.
    EXPECT_EQ(build("NoSuchTemplate"), nullptr);
    // Without a controller the template is built all the same.
    UView* alone = wizard.createView("Root", nullptr);
    // Made through the wizard directly and not through the fixture's build, so the test releases
    // it itself.
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(static_cast<UBaseView*>(alone)->getController(), nullptr);
    alone->releaseRef();
}

TEST_F(ViewBuilder, TemplateDataLimitsStyleAndPlaceOfTheRoot)
{
    // The value "gain" exists on the sub-controller alone. Finding it on the text display proves
    // that the content was built for "strip".
    BuildController* strip = controller.addSubController("strip");
    UValue* gain = strip->addValue("gain", new UIntValue(0, 10));
    // Zero width and height ask for the size of the content. The text is 50 by 20, so the root
    // becomes 50 by 20 and, placed at 20,30, ends at 70,50.
    load("<template name='Placed' size='20,30,0,0' data='strip' sizelimit='10,10,400,300' style='sizable'"
         " attach='left'><text name='gain' size='0,0,50,20'/></template>"
         "<template name='Unplaced' data='absent'><text name='gain' size='0,0,50,20'/></template>");
    UView* root = build("Placed");
    auto* base = static_cast<UBaseView*>(root);
    // The content's controller is the one the data names; the root keeps it.
    EXPECT_EQ(base->getController(), static_cast<IController*>(strip));
    // Only the controller that the content was built for is told that the template is finished.
    // The outer one hears nothing.
    EXPECT_EQ(strip->templatesBuilt, 1);
    EXPECT_EQ(controller.templatesBuilt, 0);
    ASSERT_EQ(root->countSubViews(), 1);
    EXPECT_EQ(static_cast<UTextDisplay*>(root->getSubView(0))->getValue(), gain);
    // Sized to its content, then moved to the template's place.
    EXPECT_EQ(rectOf(root->getFrameRect()), rectOf(URect(20, 30, 70, 50)));
    // Unlike size, the sizelimit numbers are taken as they stand: 10,10 is the smallest extent and
    // 400,300 the largest, with nothing added together.
    EXPECT_EQ(rectOf(base->getSizeLimits()), rectOf(URect(10, 10, 400, 300)));
    // Masked to the one bit under test, as the style word may hold others.
    EXPECT_EQ(base->getWindowStyle() & 0x1, 0x1);
    EXPECT_EQ(root->getAttachment(), uint32(FViewNode::kAttachLeft));

    // Data naming no sub-controller keeps the controller.
    UView* unplaced = build("Unplaced");
    EXPECT_EQ(static_cast<UBaseView*>(unplaced)->getController(), static_cast<IController*>(&controller));
}

TEST_F(ViewBuilder, ValuesComeFromTheRegistryBeforeTheController)
{
    // A decoy under the same name with a different range. If the controller were asked first, both
    // displays would show this value.
    controller.addValue("glob:int:0:10:4", new UIntValue(0, 99));
    load("<template name='Registry' size='0,0,300,300'>"
         "<text name='glob:int:0:10:4' size='0,0,50,20'/><text name='glob:int:0:10:4' size='0,30,50,20'/>"
         "<text name='ctrl:bool:true' size='0,60,50,20'/></template>");
    UView* root = build("Registry");
    ASSERT_EQ(root->countSubViews(), 3);
    UValue* first = static_cast<UTextDisplay*>(root->getSubView(0))->getValue();
    ASSERT_NE(first, nullptr);
    // One program-wide value for both, not the controller's.
    EXPECT_EQ(first, static_cast<UTextDisplay*>(root->getSubView(1))->getValue());
    // Looks at the controller's entry again to show that the registry created a value of its own,
    // whose start value 4 is the last part of the name.
    EXPECT_NE(first, controller.findValue("glob:int:0:10:4"));
    EXPECT_EQ(first->getValue(), 4);
    EXPECT_NE(static_cast<UTextDisplay*>(root->getSubView(2))->getValue(), nullptr);
}

TEST_F(ViewBuilder, TextSettingsTakeAlignmentAndSubstitutedUnits)
{
    // The range 3,3 makes a single pass with $u as 3, so 'x$u' becomes "x3". The second text has
    // no units and must stay without them, although it follows one that has.
    load("<template name='Units' size='0,0,300,300'><for variable='$u' range='3,3'>"
         "<text size='0,0,50,20' units='x$u' just='right'/><text size='0,30,50,20'/></for></template>");
    UView* root = build("Units");
    ASSERT_EQ(root->countSubViews(), 2);
    auto* display = static_cast<UTextDisplay*>(root->getSubView(0));
    EXPECT_EQ(narrow(display->getUnitText()), "x3");
    // Anything but 0 will do here. The exact numbers for left and right are fixed by the next
    // test.
    EXPECT_NE(display->getAlignment(), 0);
    EXPECT_TRUE(static_cast<UTextDisplay*>(root->getSubView(1))->getUnitText().isEmpty());
}

// A text element's "just" places its text where it is drawn: at the field's
// left or right edge, or centred without the attribute.
TEST_F(ViewBuilder, ATextElementsJustificationPlacesItsDrawnText)
{
    // Windows need a platform display for their back buffer. This one draws into memory, which
    // lets the test read single pixels.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    controller.addValue("shown", new UStringValue(u"Hi"));
    // The expected column is a range, since the exact start depends on the width of the letters.
    // In a field 200 wide, "Hi" starts below 10 when left aligned, from 120 on when right aligned,
    // and from 70 to 99 when centred.
    struct Case
    {
        const char* just;
        int32 alignment;
        int32 firstFrom, firstTo; // where the text's first column lies
    };
    const Case cases[] = {{" just='left'", 1, 0, 10}, {" just='right'", 2, 120, 200}, {"", 0, 70, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.just);
        // The alignment number makes the template name unique: "Just1", "Just2" and "Just0".
        const std::string name = std::string("Just") + std::to_string(c.alignment);
        load("<template name='" + name + "' size='0,0,200,20'><text name='shown'" + c.just +
             " size='0,0,200,20'/></template>");
        UView* root = build(name.c_str());
        ASSERT_EQ(root->countSubViews(), 1);
        auto* text = static_cast<UTextDisplay*>(root->getSubView(0));
        EXPECT_EQ(text->getAlignment(), c.alignment);
        auto* window = new UWindow(URect(0, 0, 200, 20), u"just");
        window->show();
        // The view needs a window around it before it is drawn, because the pixels are read from
        // the window's back buffer.
        window->addView(root);
        Platform::Surface* surface = window->getBackBuffer();
        ASSERT_NE(surface, nullptr);
        text->draw(Veltraxon::Rect(0, 0, 200, 20));
        // The field's ground is its top-left pixel; the first column that
        // differs is where the text starts.
        const uint32 ground = surface->getPixel(1, 1);
        // -1 stands for no differing pixel. It is below every firstFrom, so an empty drawing fails
        // the first check.
        int32 first = -1;
        // Columns form the outer loop, so the first hit is the leftmost one. Once first is set,
        // both loop conditions end the search. Rows 0, 1, 18 and 19 are left out to keep clear of
        // the field's upper and lower edge.
        for (int32 x = 0; x < 200 && first < 0; ++x)
            for (int32 y = 2; y < 18 && first < 0; ++y)
                if (surface->getPixel(x, y) != ground) first = x;
        EXPECT_GE(first, c.firstFrom);
        EXPECT_LT(first, c.firstTo);
        // The root is still on the fixture's list, so it is taken out before the window goes away.
        window->removeView(root);
        window->hide();
        window->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

TEST_F(ViewBuilder, ViewElementsBuildTemplatesViewClassesOrPlainViews)
{
    // Three outcomes for one tag: a template sized by itself, the same template with a given
    // width, and a name that is neither template nor class.
    load("<template name='Outer' size='0,0,300,300'>"
         "<view name='Inner' size='10,10,0,0'/>"
         "<view name='Inner' size='10,10,50,0'/>"
         "<view name='Nowhere' size='1,2,3,4' title='Plain'/>"
         "</template>"
         "<template name='Inner' size='0,0,40,30'><view name='x' size='0,0,5,5'/></template>");
    UView* root = build("Outer");
    ASSERT_EQ(root->countSubViews(), 3);
    // A size-less view takes its template's size; a given width stays.
    UView* inner = root->getSubView(0);
    EXPECT_TRUE(inner->isA("UBaseView"));
    EXPECT_EQ(rectOf(inner->getFrameRect()), rectOf(URect(10, 10, 50, 40)));
    EXPECT_EQ(inner->countSubViews(), 1);
    // Width 50 is kept and the height comes from the template's 30, so the frame runs from 10,10
    // to 60,40.
    EXPECT_EQ(rectOf(root->getSubView(1)->getFrameRect()), rectOf(URect(10, 10, 60, 40)));
    // Neither template nor class: a plain view with the element's title.
    UView* plain = root->getSubView(2);
    // The exact class name is compared because isA also accepts derived classes, and a UBaseView
    // must not pass here.
    EXPECT_STREQ(plain->className(), "UView");
    EXPECT_EQ(titleOf(plain), "Plain");
    EXPECT_EQ(rectOf(plain->getFrameRect()), rectOf(URect(1, 2, 4, 6)));
}

TEST_F(ViewBuilder, TemplatesThatReachThemselvesEndInPlainViews)
{
    // A ring of two templates, and one that names itself.
    load("<template name='Ping' size='0,0,10,10'><view name='Pong' size='0,0,10,10'/></template>"
         "<template name='Pong' size='0,0,10,10'><view name='Ping' size='0,0,10,10'/></template>"
         "<template name='Self' size='0,0,10,10' title='again'><view name='Self' "
         "size='0,0,10,10'/></template>");
    // While "Ping" is being built it may not be entered again. "Pong" inside it is still a
    // template view, but the "Ping" inside that one becomes a plain view, which ends the ring.
    UView* ping = build("Ping");
    ASSERT_NE(ping, nullptr);
    ASSERT_EQ(ping->countSubViews(), 1);
    UView* pong = ping->getSubView(0);
    EXPECT_TRUE(pong->isA("UBaseView"));
    ASSERT_EQ(pong->countSubViews(), 1);
    EXPECT_STREQ(pong->getSubView(0)->className(), "UView");

    UView* self = build("Self");
    ASSERT_EQ(self->countSubViews(), 1);
    EXPECT_STREQ(self->getSubView(0)->className(), "UView");
    // The inner element has no title of its own. The word comes from the template it names, so the
    // plain view still takes that over.
    EXPECT_EQ(titleOf(self->getSubView(0)), "again");
}

TEST_F(ViewBuilder, ChainsOfTemplatesStopAtTheirDepthLimit)
{
    // T0 holds T1 holds ... T39: the chain stops at 32 templates.
    std::string text;
    // All forty names differ, so the check for templates that contain themselves does not apply.
    // Forty is also more than the limit, so the chain cannot simply run out first.
    for (int32 i = 0; i < 40; ++i)
        text += "<template name='T" + std::to_string(i) + "' size='0,0,10,10'><view name='T" +
                std::to_string(i + 1) + "' size='0,0,10,10'/></template>";
    load(text);
    UView* view = build("T0");
    int32 bases = 0;
    // Walks down the first children and counts template views. It stops at the first view of
    // another class, or at null when a view has no child.
    while (view && view->isA("UBaseView"))
    {
        ++bases;
        view = view->countSubViews() ? view->getSubView(0) : nullptr;
    }
    // T0 to T31 make the 32 template views. T32 exists as a template but is one level too deep and
    // becomes the plain view checked below.
    EXPECT_EQ(bases, UIWizard::kMaxTemplateDepth);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->className(), "UView");
}

TEST_F(ViewBuilder, SubControllersVariantsAndTheirChildren)
{
    // "level" is known to the sub-controller alone, so a display that holds it must have been
    // built inside the matching controller element.
    BuildController* mixer = controller.addSubController("mixer");
    UValue* level = mixer->addValue("level", new UIntValue(0, 10));
    controller.addCondition("wide");
    // Two of the five blocks leave nothing: the one for an unknown sub-controller, whose children
    // are skipped along with it, and the variant whose condition does not hold. An empty condition
    // counts as met. Three views remain.
    load("<template name='Subs' size='0,0,300,300'>"
         "<controller name='missing'><text name='level' size='0,0,10,10'/></controller>"
         "<controller name='mixer'><text name='level' size='0,0,10,10'/></controller>"
         "<variant condition=''><view name='always' size='0,0,1,1'/></variant>"
         "<variant condition='wide'><view name='wide' size='0,0,1,1'/></variant>"
         "<variant condition='narrow'><view name='narrow' size='0,0,1,1'/></variant>"
         "</template>");
    UView* root = build("Subs");
    ASSERT_EQ(root->countSubViews(), 3);
    ASSERT_TRUE(root->getSubView(0)->isA("UTextDisplay"));
    EXPECT_EQ(static_cast<UTextDisplay*>(root->getSubView(0))->getValue(), level);
    // The sub-controller had the last word on its own view.
    EXPECT_EQ(mixer->created, (std::vector<std::string>{"level"}));
    // "level" is absent from the outer controller's list, since each view is reported to the
    // controller in force where it stands.
    EXPECT_EQ(controller.created, (std::vector<std::string>{"always", "wide"}));
}

TEST_F(ViewBuilder, SubControllersByDataAndBySubstitutedName)
{
    // One sub-controller reached in two ways: by a controller element whose name 'ch$i' becomes
    // "ch2" in the loop, and by the data attribute of a view. "pan" exists nowhere else, so both
    // displays must find this value.
    BuildController* channel = controller.addSubController("ch2");
    UValue* pan = channel->addValue("pan", new UIntValue(0, 10));
    load("<template name='Named' size='0,0,300,300'>"
         "<for variable='$i' range='2,2'><controller name='ch$i'><text name='pan' "
         "size='0,0,10,10'/></controller>"
         "<view name='Pane' data='ch2' size='0,20,50,50'/></for></template>"
         "<template name='Pane' size='0,0,50,50'><text name='pan' size='0,0,10,10'/></template>");
    UView* root = build("Named");
    ASSERT_EQ(root->countSubViews(), 2);
    EXPECT_EQ(static_cast<UTextDisplay*>(root->getSubView(0))->getValue(), pan);
    // The view's data names the sub-controller its template is built for.
    UView* pane = root->getSubView(1);
    ASSERT_TRUE(pane->isA("UBaseView"));
    EXPECT_EQ(static_cast<UBaseView*>(pane)->getController(), static_cast<IController*>(channel));
    ASSERT_EQ(pane->countSubViews(), 1);
    EXPECT_EQ(static_cast<UTextDisplay*>(pane->getSubView(0))->getValue(), pan);
}

TEST_F(ViewBuilder, ViewCreatedDecidesAndADroppedViewGetsNoCursorView)
{
    load("<template name='Cursors' size='0,0,300,300'>"
         "<view name='dropped' size='0,0,10,10' cursor='pointhand'/>"
         "<view name='kept' size='20,0,10,10' cursor='pointhand'/>"
         "<view name='unknown' size='40,0,10,10' cursor='no such cursor'/>"
         "</template>");
    // The hook's result decides what goes into the parent: the same view keeps it, null drops it.
    controller.viewCreated = [](UView* view, FViewNode* node) -> UView*
    { return node->getName() == "dropped" ? nullptr : view; };
    UView* root = build("Cursors");
    // "dropped" adds nothing, "kept" adds its cursor view and itself, and "unknown" adds just
    // itself because its cursor name is not recognised.
    ASSERT_EQ(root->countSubViews(), 3);
    // The kept view's cursor view comes right before it, over its frame.
    ASSERT_TRUE(root->getSubView(0)->isA("UCursorView"));
    EXPECT_EQ(rectOf(root->getSubView(0)->getFrameRect()), rectOf(URect(20, 0, 30, 10)));
    EXPECT_EQ(rectOf(root->getSubView(1)->getFrameRect()), rectOf(URect(20, 0, 30, 10)));
    EXPECT_FALSE(root->getSubView(2)->isA("UCursorView"));
}

TEST_F(ViewBuilder, ControlsGoToTheirClassElseTheApplicationsFactory)
{
    // Static so that the lambda below can count without a capture. It is reset because a static
    // would keep its count if the test ran twice in one process.
    static int32 made = 0;
    made = 0;
    UIWizard::registerControlClass("qvbuild-control",
                                   [](FViewNode* node, IController*) -> UView*
                                   {
                                       ++made;
                                       return new UView(node->getRect());
                                   });
    FTemplateNode root;
    root.setName("Controls");
    root.setSize(0, 0, 100, 100);
    auto* classed = new FControlNode;
    classed->setAttribute("class", "qvbuild-control");
    classed->setSize(1, 1, 5, 5);
    // The class function looks at the rectangle only. The attachment found on the view at the end
    // must therefore have been applied by the builder after the function returned.
    classed->setAttach(FViewNode::kAttachRight);
    root.appendChild(classed);
    auto* classless = new FControlNode;
    classless->setSize(1, 1, 5, 5);
    root.appendChild(classless);
    UView* view = wizard.buildTemplate(&root, &controller, nullptr);
    roots.push_back(view);
    // The class-less control went to the application factory, which makes none.
    ASSERT_EQ(view->countSubViews(), 1);
    // One call for two controls: the one without a class did not reach the registered function.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(view->getSubView(0)->getAttachment(), uint32(FViewNode::kAttachRight));
}

// A program with controls of its own answers the class-less control.
class ControlsApplication : public UApplication
{
public:
    // Remembers who asked, so that the test can check that the builder passes its own controller
    // on.
    UView* createControl(FViewNode* node, IController* controller) override
    {
        asked = controller;
        return new UView(node->getRect());
    }
    IController* asked = nullptr;
};

TEST_F(ViewBuilder, ClasslessControlsReachTheApplicationsOwnFactory)
{
    // The wizard is not handed this object. That it exists while the template is built is enough
    // for the builder to reach its factory.
    ControlsApplication application;
    FTemplateNode root;
    root.setName("AppControls");
    root.setSize(0, 0, 100, 100);
    auto* control = new FControlNode;
    control->setSize(2, 3, 5, 5);
    root.appendChild(control);
    UView* view = wizard.buildTemplate(&root, &controller, nullptr);
    roots.push_back(view);
    ASSERT_EQ(view->countSubViews(), 1);
    // The factory uses the node's rectangle, so 2,3,5,5 gives a frame from 2,3 to 7,8.
    EXPECT_EQ(rectOf(view->getSubView(0)->getFrameRect()), rectOf(URect(2, 3, 7, 8)));
    EXPECT_EQ(application.asked, static_cast<IController*>(&controller));
}

TEST_F(ViewBuilder, RadioGroupsKeepTheirChildrenRadioGroupControlsGetThem)
{
    // Class of the view made for the radiogroup element, and how many of the element's children
    // end up inside it.
    struct Case
    {
        const char* className;
        int32 children;
    };
    for (const Case& c : {Case{"URadioGroup", 0}, Case{"URadioGroupControl", 1}})
    {
        SCOPED_TRACE(c.className);
        // A row's creator is a plain function without captures, so the class name for this pass
        // reaches it through a static.
        static const char* current = nullptr;
        current = c.className;
        UIConstructionTable::RowOverride group(55,
                                               [](UIBuildContext& context) -> UView*
                                               {
                                                   UIClassArguments arguments;
                                                   arguments.className = current;
                                                   arguments.rect = context.rect;
                                                   // The recorded view answers isA with the name it was
                                                   // given. The builder can thus be shown either class
                                                   // without a real radio group being made.
                                                   return new GuiTesting::RecordedView(arguments);
                                               });
        load(std::string("<template name='Radio") + c.className +
             "' size='0,0,100,100'><radiogroup size='0,0,50,50'><view name='a' size='0,0,5,5'/></radiogroup>"
             "</template>");
        UView* root = build((std::string("Radio") + c.className).c_str());
        ASSERT_EQ(root->countSubViews(), 1);
        EXPECT_TRUE(root->getSubView(0)->isA(c.className));
        // The element has one child in both cases. For URadioGroup it is not added as a sub-view,
        // for URadioGroupControl it is.
        EXPECT_EQ(root->getSubView(0)->countSubViews(), c.children);
    }
}

TEST_F(ViewBuilder, SubstitutedNameIsSeenWhileBuildingAndRestoredAfter)
{
    std::vector<std::string> seen;
    // Asked before the builder makes a view itself, and null tells it to go on. The name is copied
    // at once because the node carries the substituted one only for the time being.
    controller.makeView = [&](FViewNode* node) -> UView*
    {
        seen.push_back(node->getName());
        return nullptr;
    };
    // The names differ in case. "strip1" and "strip2" match no template and give plain views,
    // while "Strip1" is a template. So both ways of ending an element are covered before the names
    // are checked.
    load("<template name='Names' size='0,0,300,300'>"
         "<for variable='$i' range='1,2'><view name='strip$i' size='0,0,10,10'/></for>"
         "<for variable='$i' range='1,1'><view name='Strip$i' size='0,0,10,10'/></for>"
         "</template>"
         "<template name='Strip1' size='0,0,5,5'/>");
    UView* root = build("Names");
    EXPECT_EQ(seen, (std::vector<std::string>{"strip1", "strip2", "Strip1"}));
    EXPECT_EQ(root->countSubViews(), 3);
    // The nodes hold their own names again, whichever way the element ended.
    FTemplateNode* names = wizard.getDescription()->findTemplate("Names");
    // The first child is the loop and its child the view element. If '$i' had been replaced for
    // good, a second build of this template would repeat the names of the first.
    EXPECT_EQ(names->getChild(0)->getChild(0)->getName(), "strip$i");
    EXPECT_EQ(names->getChild(1)->getChild(0)->getName(), "Strip$i");
    EXPECT_TRUE(root->getSubView(2)->isA("UBaseView"));
}

TEST_F(ViewBuilder, TipsAttachmentFocusAndSizeToContent)
{
    load("<template name='Common' size='0,0,300,300'>"
         "<for variable='$n' range='7,7'><view name='a' size='0,0,10,10' tip='tip $n' attach='left right'"
         " focus='no'/></for>"
         "<view name='sized' size='3,4,0,0'><view name='child' size='0,0,30,20'/></view>"
         "</template>");
    UView* root = build("Common");
    ASSERT_EQ(root->countSubViews(), 2);
    UView* tipped = root->getSubView(0);
    EXPECT_TRUE(tipped->hasToolTip());
    Veltraxon::String tip;
    // The text is returned through the first argument. The point lies inside the 10 by 10 view.
    tipped->getToolTip(tip, Veltraxon::Point(1, 1));
    EXPECT_EQ(narrow(tip), "tip 7");
    // Two words in one attach attribute are joined into one set of flags.
    EXPECT_EQ(tipped->getAttachment(), uint32(FViewNode::kAttachLeft | FViewNode::kAttachRight));
    EXPECT_FALSE(tipped->wantsFocus());
    // An element without size fits its children.
    EXPECT_EQ(rectOf(root->getSubView(1)->getFrameRect()), rectOf(URect(3, 4, 33, 24)));
}

// The font around an element reaches labels and every check box, whether a
// "checkbox" element (with or without "usefont") or a control class made it.
TEST_F(ViewBuilder, LabelsAndCheckBoxesTakeTheFontAroundThem)
{
    // The function makes its box without any regard to fonts. A font found on it later must have
    // been set by the builder.
    UIWizard::registerControlClass("qvbuild-crossbox",
                                   [](FViewNode* node, IController*) -> UView*
                                   { return new UCrossBox(node->getRect(), nullptr, u"Box"); });
    // The first four elements stand inside the font element and the fifth after it, which shows
    // that the font ends with its closing tag.
    load("<template name='Fonts' size='0,0,300,300'>"
         "<font face='Helvetica' size='17'>"
         "<label title='Level' size='0,0,60,16'/>"
         "<control class='qvbuild-crossbox' size='0,20,60,16'/>"
         "<checkbox name='plain' style='cross' size='0,40,14,14'/>"
         "<checkbox name='own' style='cross|usefont' size='0,60,14,14'/>"
         "</font>"
         "<label title='Bare' size='0,80,60,16'/>"
         "</template>");
    UView* root = build("Fonts");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countSubViews(), 5);
    auto* label = dynamic_cast<ULabel*>(root->getSubView(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFont().getSize(), 17);
    // dynamic_cast gives null for a view of another class, so one cast serves as the class check
    // too.
    auto* classed = dynamic_cast<UCheckBoxBase*>(root->getSubView(1));
    ASSERT_NE(classed, nullptr);
    EXPECT_TRUE(classed->getCheckFlags() & UCheckBoxBase::kOwnFont);
    EXPECT_EQ(classed->getOwnFont().getSize(), 17);
    auto* plain = static_cast<UCheckBoxBase*>(root->getSubView(2));
    EXPECT_TRUE(plain->getCheckFlags() & UCheckBoxBase::kOwnFont) << "without usefont too";
    EXPECT_EQ(plain->getOwnFont().getSize(), 17);
    auto* own = static_cast<UCheckBoxBase*>(root->getSubView(3));
    EXPECT_TRUE(own->getCheckFlags() & UCheckBoxBase::kOwnFont);
    EXPECT_EQ(own->getOwnFont().getSize(), 17);
    auto* bare = dynamic_cast<ULabel*>(root->getSubView(4));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getFont().getSize(), ULabel().getFont().getSize()) << "no font element: the default";
}

TEST_F(ViewBuilder, TemplateSchemeBecomesCurrentAndTheRootsScheme)
{
    // Scheme records stay for the process: the first run's holds.
    if (!UIWizard::findScheme("qvbuild-dark"))
    {
        auto* made = new UScheme;
        UIWizard::registerSchemeClass("qvbuild-dark", made);
        // The registration keeps the scheme findable, so the reference from new can go. The lookup
        // below relies on that.
        made->releaseRef();
    }
    UScheme* dark = UIWizard::findScheme("qvbuild-dark");
    UScheme* during = nullptr;
    controller.makeView = [&](FViewNode*) -> UView*
    {
        // Read while the child is being built. After the build it would be too late to see which
        // scheme the template had made current.
        during = UScheme::getDefault();
        return nullptr;
    };
    load("<template name='Dark' size='0,0,100,100' scheme='qvbuild-dark'><view name='a' "
         "size='0,0,5,5'/></template>");
    UView* root = build("Dark");
    EXPECT_EQ(during, dark);
    EXPECT_EQ(static_cast<UBaseView*>(root)->getScheme(), dark);
}

// A template's scheme is current while that template is built: the views
// after a nested template of another scheme, and the caller, find the scheme
// that was current before it.
TEST_F(ViewBuilder, ATemplatesSchemeIsCurrentOnlyWhileItIsBuilt)
{
    if (!UIWizard::findScheme("qvbuild-dark"))
    {
        auto* made = new UScheme;
        UIWizard::registerSchemeClass("qvbuild-dark", made);
        made->releaseRef();
    }
    UScheme* dark = UIWizard::findScheme("qvbuild-dark");
    // One entry for each element the controller is asked about: its name and the scheme current at
    // that moment.
    std::vector<std::pair<std::string, UScheme*>> during;
    controller.makeView = [&](FViewNode* node) -> UView*
    {
        // peekCurrent reports null when no scheme is set, and the second pass needs exactly that
        // to be visible.
        during.emplace_back(node->getName(), UScheme::peekCurrent());
        return nullptr;
    };
    load("<template name='Plain' size='0,0,100,100'><view name='before' size='0,0,5,5'/>"
         "<view name='DarkPart' size='0,10,50,50'/><view name='after' size='0,60,5,5'/></template>"
         "<template name='DarkPart' size='0,0,50,50' scheme='qvbuild-dark'><view name='inside' "
         "size='0,0,5,5'/></template>");
    auto* mine = new UScheme;
    // The state before the build is restored whatever it was: a scheme of the caller's in the
    // first pass, none at all in the second.
    for (UScheme* current : {mine, static_cast<UScheme*>(nullptr)})
    {
        SCOPED_TRACE(current ? "a scheme of the caller's" : "none");
        UScheme::setCurrent(current);
        during.clear();
        ASSERT_NE(build("Plain"), nullptr);
        // The controller is asked for the nested template's element first.
        EXPECT_EQ(during,
                  (std::vector<std::pair<std::string, UScheme*>>{
                      {"before", current}, {"DarkPart", current}, {"inside", dark}, {"after", current}}));
        // The order above shows the change within the build: "inside" alone sees the dark scheme,
        // and "after" is back to the caller's. This line checks the same once the build has
        // returned.
        EXPECT_EQ(UScheme::peekCurrent(), current);
        // Built alone, likewise.
        ASSERT_NE(build("DarkPart"), nullptr);
        EXPECT_EQ(UScheme::peekCurrent(), current);
    }
    UScheme::setCurrent(nullptr);
    // The hook holds a reference to the local list, so it is removed before that list goes out of
    // scope.
    controller.makeView = nullptr;
    mine->releaseRef();
}

TEST_F(ViewBuilder, TemplateBackgroundBitmapHoldsTheContentAndSizesTheRoot)
{
    SkinTesting::SkinFolder skin("viewbuilder");
    // 60 by 40 differs from the 10 by 10 that both templates state, so it can be told which of the
    // two sized the root.
    skin.picture("bg.png", 60, 40);
    skin.write("skin.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><resources>"
               "<bitmap name='bg' path='bg.png'/></resources><templates>"
               "<template name='Back' size='7,8,10,10' background='bg'><view name='a' size='1,1,5,5'/>"
               "</template>"
               "<template name='Tiled' size='0,0,10,10' background='bg' background-style='hrepeat'/>"
               "</templates></skin>");
    FNPath* path = new FNPath(SkinTesting::wideText(skin.root()).c_str(), FPath::kFolder);
    ASSERT_TRUE(wizard.loadSkin(path));
    path->release();

    UView* root = build("Back");
    ASSERT_NE(root, nullptr);
    // The place 7,8 is the template's and the extent is the bitmap's: 7 + 60 = 67 and 8 + 40 = 48.
    EXPECT_EQ(rectOf(root->getFrameRect()), rectOf(URect(7, 8, 67, 48)));
    // The one sub-view is the image. The element 'a' is not beside it but inside it, as the count
    // further down confirms.
    ASSERT_EQ(root->countSubViews(), 1);
    UView* image = root->getSubView(0);
    EXPECT_TRUE(image->isA("UImage"));
    // The template's children go into the image view.
    EXPECT_EQ(image->countSubViews(), 1);
    EXPECT_EQ(image->getAttachment(), 0u);

    // With a background style the image follows the root on every side.
    UView* tiled = build("Tiled");
    ASSERT_EQ(tiled->countSubViews(), 1);
    EXPECT_TRUE(tiled->getSubView(0)->isA("URepeatedImage"));
    EXPECT_EQ(tiled->getSubView(0)->getAttachment(), uint32(UView::kAttachAll));
}

TEST_F(ViewBuilder, FitWindowToViewMakesTheSizeTheMinimum)
{
    auto* window = new UWindow(URect(0, 0, 10, 10), nullptr);
    auto* view = new UView(URect(0, 0, 120, 80));
    // The border of 4 counts on both sides: 120 + 8 = 128 and 80 + 8 = 88. The view itself moves
    // to 4,4.
    UIWizard::fitWindowToView(view, window, 4);
    EXPECT_EQ(window->getWidth(), 128);
    EXPECT_EQ(window->getHeight(), 88);
    URect limits;
    window->getSizeLimits(limits);
    // The lower limits equal the fitted size, and the upper ones are the largest int32, so the
    // window can grow but not shrink below its content.
    EXPECT_EQ(rectOf(limits), rectOf(URect(128, 88, 0x7FFFFFFF, 0x7FFFFFFF)));
    EXPECT_EQ(view->getParent(), window);
    EXPECT_EQ(rectOf(view->getFrameRect()), rectOf(URect(4, 4, 124, 84)));
    // The view has the window as its parent by now, so the window alone is released.
    window->releaseRef();
}

TEST_F(ViewBuilder, RunModalTemplateRestoresTheCurrentSchemeEitherWay)
{
    auto* mine = new UScheme;
    UScheme::setCurrent(mine);
    UScheme* during = nullptr;
    int32 runs = 0;
    // A runner of the test's own stands in for the modal loop, which would wait for a user.
    // setRunner returns the former one, and it is put back at the end because this runner refers
    // to local variables.
    UModalDialog::Runner before = UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            ++runs;
            during = UScheme::getDefault();
            return 1;
        });
    load("<template name='Ask' size='0,0,100,60' title='Question'><view name='a' "
         "size='0,0,20,20'/></template>");
    // The unknown template fails before any dialog runs, which is why the count is still 1 after
    // the second call. The caller's scheme must survive this way out as well.
    EXPECT_FALSE(wizard.runModalTemplate("NoSuchTemplate", &controller, 0));
    EXPECT_EQ(UScheme::getDefault(), mine);
    EXPECT_TRUE(wizard.runModalTemplate("Ask", &controller, 0));
    EXPECT_EQ(runs, 1);
    // Inside the run the dialog scheme is current, although the caller had set another and the
    // template names none.
    EXPECT_EQ(during, UScheme::getDialogScheme());
    EXPECT_EQ(UScheme::getDefault(), mine);
    UModalDialog::setRunner(before);
    UScheme::setCurrent(nullptr);
    mine->releaseRef();
}

TEST_F(ViewBuilder, RunModalTemplateMakesTheFirstControlAskingForItTheDefaultButton)
{
    // "b" and "c" ask to be the default; "b" comes first in the tree, below
    // the plain button "a".
    controller.viewCreated = [](UView* view, FViewNode* node) -> UView*
    {
        // The hook sees every view that is built, so the class is checked before the cast to a
        // control.
        if ((node->getName() == "b" || node->getName() == "c") && view->isA("UControl"))
            static_cast<UControl*>(view)->setDefaultButton(true);
        return view;
    };
    // Neither "none" nor a title, so a runner that was not called can be told from a dialog
    // without a default button.
    std::string defaultName = "unset";
    UModalDialog::Runner before = UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            UControl* chosen = dialog.getDefaultButton();
            defaultName = chosen ? titleOf(chosen) : "none";
            return 1;
        });
    // "b" sits one level deeper than "c" and lower on the screen, but its enclosing view comes
    // first in the document. The search must therefore go down into each child before it moves to
    // the next.
    load(
        "<template name='Ask' size='0,0,200,100'><button name='a' title='A' size='0,0,40,20'/>"
        "<view size='0,30,200,60'><button name='b' title='B' size='0,0,40,20'/></view>"
        "<button name='c' title='C' size='50,0,40,20'/></template>"
        "<template name='Plain' size='0,0,200,100'><button name='a' title='A' size='0,0,40,20'/></template>");
    EXPECT_TRUE(wizard.runModalTemplate("Ask", &controller, 0));
    EXPECT_EQ(defaultName, "B");
    EXPECT_TRUE(wizard.runModalTemplate("Plain", &controller, 0));
    EXPECT_EQ(defaultName, "none") << "no control asks";
    // Put back before the test ends, as the runner writes to the local defaultName.
    UModalDialog::setRunner(before);
    controller.viewCreated = nullptr;
}

TEST_F(ViewBuilder, OpenTemplateWindowShowsTheTemplateInADocumentWindow)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    auto* mine = new UScheme;
    UScheme::setCurrent(mine);
    UScheme* during = nullptr;
    controller.makeView = [&](FViewNode*) -> UView*
    {
        during = UScheme::getDefault();
        return nullptr;
    };
    load("<template name='Editor' size='0,0,200,100' title='Editor'><view name='a' "
         "size='0,0,20,20'/></template>");
    // Counted beforehand so that the failed call can be shown to leave no window behind, whatever
    // else is open.
    const int32 before = UDesktop::countWindows();
    EXPECT_FALSE(wizard.openTemplateWindow("NoSuchTemplate", &controller, 0, 0));
    EXPECT_EQ(UDesktop::countWindows(), before);
    // The last argument is the border around the view. 5 on each side turns 200 by 100 into a
    // window of 210 by 110.
    ASSERT_TRUE(wizard.openTemplateWindow("Editor", &controller, 0, 0, 5));
    // Built with the application's scheme; the caller's current afterwards.
    EXPECT_EQ(during, UScheme::getApplicationScheme());
    EXPECT_EQ(UScheme::getDefault(), mine);
    // The method reports success only, so the new window is fetched from the desktop as the front
    // one of the document plane.
    UWindow* window = UDesktop::getFrontWindow(UDocWindow::kDocumentPlane);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isA("UDocWindow"));
    EXPECT_EQ(narrow(window->getTitle()), "Editor");
    EXPECT_EQ(window->getWidth(), 210);
    EXPECT_EQ(window->getHeight(), 110);
    ASSERT_EQ(window->countSubViews(), 1);
    EXPECT_TRUE(window->getSubView(0)->isA("UBaseView"));
    // Windows are closed while the display is still installed. The display and the scheme are
    // taken away after that.
    UDesktop::closeAll();
    UDesktop::setActiveWindow(nullptr);
    UPlatformDisplay::set(nullptr);
    UScheme::setCurrent(nullptr);
    mine->releaseRef();
}

TEST_F(ViewBuilder, TemplateBackgroundColourReachesTheRootsWindow)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    load("<template name='Red' size='0,0,100,100' background='#ff0000'/>");
    UView* root = build("Red");
    ASSERT_TRUE(root->isA("UBaseView"));
    auto* base = static_cast<UBaseView*>(root);
    // The same text as the settings name set below. The defaults stored under it are removed with
    // this name at the end, so nothing from this window stays in the pool for later tests.
    const char* group = "ViewBuilder.TemplateBackgroundColour";
    base->setSettingsName(u"ViewBuilder.TemplateBackgroundColour");
    // The window takes the view over from the test.
    roots.clear();
    UWindow* window = base->windowize(UBaseView::kDocumentWindow, false, false);
    ASSERT_NE(window, nullptr);
    // An extra reference keeps the pointer valid through dispose, so that isDisposed can be asked
    // and the release below is balanced.
    window->retain();
    UBrush* brush = window->getBackgroundBrush();
    // The expected red goes through UColor as well, so the comparison does not depend on the scale
    // in which a component is stored.
    EXPECT_EQ(brush->getColor().getRed(), UColor::fromRgb(0xFF0000).getRed());
    EXPECT_EQ(brush->getColor().getGreen(), 0);
    EXPECT_EQ(brush->getColor().getBlue(), 0);
    // Disposed here unless that has already happened, so that it is not done twice.
    if (!window->isDisposed()) window->dispose();
    window->releaseRef();
    FDefaultPool::instance()->removeDefaults(group, 0);
    // Messages still waiting are delivered now, while the display is there, and not left for a
    // later test.
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    UPlatformDisplay::set(nullptr);
}
