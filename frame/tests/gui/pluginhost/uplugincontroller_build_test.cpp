// Building a plug-in's view: from its own GUI description (controls bound
// to its parameters, resources read through the bridge), the failures and
// bounds of the description, and the view provider's framed editor.
#include "gui/pluginhost/uplugincontroller.h"

#include "gui/controls/ucontrol.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/upluginvalue.h"
#include "gui/views/ubaseview.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include "pluginhost/plugintesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace PluginTesting;

namespace
{

// The order of the switches matters, since the tests pick controls by index: Go, Again, Mode, then
// Wide and Cut when their condition and sub-controller are there. Three switches in different
// places share the name Bypass, to show that they share one value.
const char* const kPlugBuildDescription =
    "<skin><resources><bitmap name='bmFace' path='face.png'/></resources><templates>"
    "<template name='Editor' size='0,0,200,100'>"
    "<switch name='Bypass' title='Go' style='push' size='0,0,80,20'/>"
    "<switch name='Bypass' title='Again' style='push' size='0,30,80,50'/>"
    "<switch name='Mode' style='onoff' bitmap='bmFace' size='100,0,130,20'/>"
    "<variant condition='Wide'><switch name='Bypass' title='Wide' style='push' size='0,60,80,80'/></variant>"
    "<variant condition='Narrow'><switch name='Bypass' title='Narrow' style='push' size='0,60,80,80'/></variant>"
    "<controller name='Filter'><switch name='Cutoff' title='Cut' style='push' size='100,60,180,80'/></controller>"
    "</template></templates></skin>";

// A plug-in object that describes its GUI, serves its files, or provides an
// old editor view, as the test asks.
class PlugGuiObject : public IPlugGuiDescription
{
public:
    // Files and Provider are separate objects, but they pass reference counting and interface
    // queries on to their owner. The host therefore sees one object with one count, whichever
    // interface it holds, and a leaked reference on either shows up in the owner's count.
    struct Files : IPlugFileAccess
    {
        explicit Files(PlugGuiObject& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        tresult reservedFileAccessSlot0() override { return kResultFalse; }
        tresult reservedFileAccessSlot1() override { return kResultFalse; }
        tresult readFile(const char8* path, void* buffer, int32* size) override
        {
            // Recorded before the path is judged, so requests for files that are not served are
            // seen as well.
            owner.filesAsked.push_back(path);
            if (std::string(path).find("face.png") == std::string::npos || !size) return kResultFalse;
            if (!buffer)
            {
                *size = int32(owner.png.size());
                return kResultOk;
            }
            std::memcpy(buffer, owner.png.data(), owner.png.size());
            *size = int32(owner.png.size());
            return kResultOk;
        }
        PlugGuiObject& owner;
    };
    struct Provider : IPlugViewProvider
    {
        explicit Provider(PlugGuiObject& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        // A 100 by 50 rectangle away from the origin, so that a test can tell the container's
        // position from that of the frame inside it.
        tresult getViewSize(const char8*, Qeb::ViewRect* size) override
        {
            *size = Qeb::ViewRect{10, 20, 110, 70};
            return kResultOk;
        }
        tresult createView(const char8*, Qeb::ViewRect*, FUnknown** view) override
        {
            // The reference added here goes to the caller; the editor's count returns to 1 once
            // the view built around it has given it back.
            owner.editor.addRef();
            *view = owner.editor.unknown();
            return kResultOk;
        }
        PlugGuiObject& owner;
    };

    tresult queryInterface(const TUID iid, void** obj) override
    {
        FUnknown* answer = nullptr;
        // FUnknown is answered even when describes is false, so an object can be valid and still
        // offer no description. File access is always answered; the description and the provider
        // each depend on their flag.
        if (iidEqual(iid, FUnknown::iid) || (describes && iidEqual(iid, IPlugGuiDescription::iid.toTUID())))
            answer = static_cast<IPlugGuiDescription*>(this);
        else if (iidEqual(iid, IPlugFileAccess::iid.toTUID()))
            answer = &files;
        else if (provides && iidEqual(iid, IPlugViewProvider::iid.toTUID()))
            answer = &provider;
        *obj = answer;
        // The out pointer has already been set to null here, and no reference is added for a
        // refusal.
        if (!answer) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    // Succeeds even without a controller and then hands out null, so the host has to look at the
    // pointer as well as the result.
    tresult getController(const char8*, FUnknown** controller) override
    {
        *controller = controllerObject;
        if (controllerObject) controllerObject->addRef();
        return kResultOk;
    }
    // Works in two steps like readFile: without xmlOut it reports the size, with it the text is
    // copied. The template name is written in either step if a buffer for it is passed.
    tresult getDescription(const char8* viewName, char8* templateName, char8* xmlOut, int32* size) override
    {
        names.push_back(viewName);
        if (templateName)
        {
            // Filling the buffer first leaves 'x' bytes behind the terminator, so a host that read
            // on past the end of the name would get a wrong one. With fillTemplateName all 128
            // bytes are 'E' and there is no terminator at all.
            std::memset(templateName, 'x', 128); // unterminated on purpose when asked
            std::strcpy(templateName, templateText.c_str());
            if (fillTemplateName) std::memset(templateName, 'E', 128);
        }
        if (!xmlOut)
        {
            // Sizes from -1000 upwards are reported as they are, so a test can claim 0, -5 or far
            // too much. The default of -2000 lies below that and selects the real length of the
            // text.
            if (size) *size = reportedSize >= -1000 ? reportedSize : int32(xml.size());
            return answer;
        }
        // Counts the second step alone, which shows whether the host gave up on the size or on the
        // text itself.
        ++xmlReads;
        std::memcpy(xmlOut, xml.data(), xml.size()); // no terminator: the host adds it
        return kResultOk;
    }

    int references = 1;
    bool describes = true;
    bool provides = false;
    bool fillTemplateName = false;
    tresult answer = kResultOk;
    int32 reportedSize = -2000; // below -1000: the text's own size
    std::string xml = kPlugBuildDescription;
    std::string templateText = "Editor";
    std::string png;
    // Held without a reference of its own; getController adds one for each caller.
    FUnknown* controllerObject = nullptr;
    std::vector<std::string> names, filesAsked;
    int xmlReads = 0;
    FakeEditor editor{true, false};
    // Both helpers just store the reference to their owner while it is still being constructed,
    // and call nothing on it.
    Files files{*this};
    Provider provider{*this};
};

// Collects controls depth first, each parent before its children and siblings in order, so an
// index in the result follows the order in the description. It also descends into controls, since
// those are views that may have children.
void plugBuildControls(UView* view, std::vector<UControl*>& out)
{
    for (int32 i = 0; i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* control = dynamic_cast<UControl*>(child)) out.push_back(control);
        plugBuildControls(child, out);
    }
}

class PlugBuildTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The frame makers are static and outlive a single test, so TearDown has to reset them or
        // later tests would get this one. The second maker stays null, as these tests use the old
        // kind of frame.
        UPluginController::setFrameMakers(&oldFrame, nullptr);
        Platform::Image picture;
        ASSERT_TRUE(picture.allocate(30, 20));
        // The folder is local to SetUp, so the picture is read into memory here and served from
        // there afterwards.
        QuivraTesting::TempFolder folder("plugbuild");
        ASSERT_TRUE(QuivraTesting::writePng(folder.at("face.png"), picture));
        plugin.png = QuivraTesting::readFile(folder.at("face.png"));
        plugin.controllerObject = plug.face();
    }
    void TearDown() override { UPluginController::setFrameMakers(nullptr, nullptr); }
    // Stands in for a real editor frame and keeps what it was given, so a test can check the kind,
    // the rectangle and the editor object.
    static UView* oldFrame(FUnknown* editor, const Rect& frame, const char16* title)
    {
        return new MarkerView(frame, "old", editor, title);
    }

    PlugControllerObject plug;
    PlugGuiObject plugin;
};

} // namespace

TEST_F(PlugBuildTest, TheDescriptionsTemplateIsBuiltWithControlsBoundToTheParameters)
{
    FullParameter bypass;
    PlainParameter mode, cutoff;
    plug.parameters["Bypass"] = &bypass;
    plug.parameters["Mode"] = &mode;
    // A condition the plug-in answers, and a sub-controller of its own.
    plug.conditions = {{"Wide", kResultOk}, {"Narrow", kResultFalse}};
    // Cutoff is known to this sub-controller and not to the main one, so finding it proves that
    // the part inside the controller tag asks the sub-controller.
    PlugControllerObject filter;
    filter.parameters["Cutoff"] = &cutoff;
    plug.subControllers["Filter"] = &filter;
    RecordingController parent;
    UView* view = UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", &parent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(plugin.names.front(), "editor");
    EXPECT_EQ(view->getFrameRect().getWidth(), 200);
    std::vector<UControl*> controls;
    plugBuildControls(view, controls);
    ASSERT_EQ(controls.size(), 5u) << "the narrow variant is left out";
    ASSERT_NE(controls[0]->getValue(), nullptr);
    EXPECT_TRUE(controls[0]->getValue()->isA("UPluginValue"));
    // Two switches of one name must share the value object, not merely hold equal values, so that
    // a change through one is seen by the other.
    EXPECT_EQ(controls[0]->getValue(), controls[1]->getValue()) << "one value per parameter";
    EXPECT_EQ(controls[3]->getValue(), controls[0]->getValue()) << "the wide variant's control";
    EXPECT_NE(controls[2]->getValue(), controls[0]->getValue());
    // The value wraps the plug-in's parameter; comparing the parameter's address shows which
    // controller it came from.
    auto* cut = dynamic_cast<UPluginValue*>(controls[4]->getValue());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->getParameterObject(), static_cast<IParameter*>(&cutoff)) << "through the sub-controller";
    // Setting the control's value sets the plug-in's parameter.
    controls[0]->getValue()->setValue(1);
    EXPECT_EQ(bypass.value, 1);
    EXPECT_FALSE(plugin.filesAsked.empty()) << "the bitmap was read through the bridge";
    EXPECT_EQ(plugin.filesAsked.front(), "face.png");
    // The view keeps its controller, and the controller the description the
    // view was built from (parts of a view may be built from it later).
    ASSERT_TRUE(view->isA("UBaseView"));
    // The cast relies on the isA check above, which stops the test if the view is of another
    // class.
    auto* controller = static_cast<UPluginController*>(static_cast<UBaseView*>(view)->getController());
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->getHeldDescription(), nullptr);
    EXPECT_TRUE(controller->getHeldDescription()->isA("UIWizard"));
    // This one release must unwind the whole chain: the view lets go of its controller, and with
    // it go the references to the plug-in's controller, the plug-in and the parent. Each count is
    // then back at the test's own 1.
    view->release();
    EXPECT_EQ(plug.references, 1) << "the controller went with the view";
    EXPECT_EQ(plugin.references, 1);
    EXPECT_EQ(parent.references, 1);
}

TEST_F(PlugBuildTest, APlugInWithoutAControllerStillGetsItsView)
{
    plugin.controllerObject = nullptr;
    UView* view = UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", nullptr);
    ASSERT_NE(view, nullptr);
    std::vector<UControl*> controls;
    plugBuildControls(view, controls);
    // Go, Again and Mode remain. Both variants drop out, as does the Cutoff switch inside the
    // controller tag.
    ASSERT_EQ(controls.size(), 3u) << "no condition holds and no sub-controller exists without a controller";
    // The controller finds no values; what the controls hold is the builder's own.
    for (UControl* control : controls)
        EXPECT_FALSE(control->getValue() && control->getValue()->isA("UPluginValue"));
    view->release();
}

TEST_F(PlugBuildTest, FailingUnparsableAndOversizedDescriptionsGiveNoView)
{
    struct Case
    {
        const char* what;
        tresult answer;
        int32 size; // below -1000: the text's own size
        std::string xml;
        std::string templateName;
        bool secondRead;
    };
    // The first four cases must stop after the size step, so their text is never fetched. The last
    // three have a good size and fail later, in parsing or in finding the template, after exactly
    // one read.
    const Case cases[] = {
        {"the plug-in refuses", kResultFalse, -2000, kPlugBuildDescription, "Editor", false},
        {"size 0", kResultOk, 0, kPlugBuildDescription, "Editor", false},
        {"a negative size", kResultOk, -5, kPlugBuildDescription, "Editor", false},
        {"above 16 MiB", kResultOk, 16 * 1024 * 1024 + 1, kPlugBuildDescription, "Editor", false},
        {"unparsable", kResultOk, -2000, "<skin><templates><template name='Editor'>", "Editor", true},
        {"not XML at all", kResultOk, -2000, "\x01\x02 plain bytes", "Editor", true},
        {"no such template", kResultOk, -2000, kPlugBuildDescription, "Other", true},
    };
    // One plug-in object serves all cases, so each round sets every field it depends on and clears
    // the read counter.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugin.answer = c.answer;
        plugin.reportedSize = c.size;
        plugin.xml = c.xml;
        plugin.templateText = c.templateName;
        plugin.xmlReads = 0;
        EXPECT_EQ(UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", nullptr),
                  nullptr);
        EXPECT_EQ(plugin.xmlReads, c.secondRead ? 1 : 0);
    }
    // A template name filling all 128 bytes is cut at the last one.
    plugin.answer = kResultOk;
    // Everything else is made valid again, so the name alone can cause the failure: cut to 127
    // times 'E', it matches no template.
    plugin.reportedSize = -2000;
    plugin.xml = kPlugBuildDescription;
    plugin.fillTemplateName = true;
    EXPECT_EQ(UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", nullptr),
              nullptr);
    // The counts cover every failed attempt above, so no failure path may keep a reference to the
    // plug-in or its controller.
    EXPECT_EQ(plug.references, 1);
    EXPECT_EQ(plugin.references, 1);
}

// A description's "*" is the largest coordinate: a template placed there and
// sized by its content, a button of no size there, and a row with a child of
// that width all build, their far edges at the edge.
TEST_F(PlugBuildTest, DescriptionsAtTheLargestCoordinateBuildWithTheirEdgesThere)
{
    struct Case
    {
        const char* what;
        const char* body;
        URect view;
        URect child; // of the view's first child, or of that one's second; empty: not wrapped round
    };
    // The expected edges show the sums stopping at INT32_MAX. The first template takes its width
    // of 80 from Inner, but its top is already the maximum, so adding the height of 20 leaves the
    // bottom there too. In the row, Next starts where Wide ends, at INT32_MAX, and its width of 30
    // adds nothing, while its height of 20 is kept from 8 to 28.
    const Case cases[] = {
        {"a template at the bottom edge, sized by its content",
         "<template name='Editor' size='0,*,200,100'><view name='Inner' size='0,0,80,20'/></template>",
         URect(0, INT32_MAX, 80, INT32_MAX), URect(0, 0, 80, 20)},
        // Its default height adds nothing there; it is built all the same,
        // its edges not wrapped round.
        {"a switch of no size at the bottom edge",
         "<template name='Editor' size='0,0,200,100'><switch name='Bypass' title='Go' style='onoff' "
         "size='0,*,0,0'/></template>",
         URect(0, 0, 200, 100), URect()},
        {"a row with a child of the largest width",
         "<template name='Editor' size='0,0,200,100'><row name='Line' size='0,0,10,10'>"
         "<view name='Wide' size='0,0,*,20'/><view name='Next' size='0,0,30,20'/></row></template>",
         URect(0, 0, 200, 100), URect(INT32_MAX, 8, INT32_MAX, 28)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugin.xml = std::string("<skin><templates>") + c.body + "</templates></skin>";
        UView* view =
            UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", nullptr);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getFrameRect(), c.view);
        ASSERT_GT(view->countSubViews(), 0);
        UView* child = view->getSubView(0);
        // In the row case the first child is the row itself, and the view of interest is the
        // second one inside it. The other cases stay with the first child.
        if (child->countSubViews() > 1) child = child->getSubView(1);
        const URect& frame = child->getFrameRect();
        // Where the expected rectangle counts as empty, the order of the edges is checked instead
        // of exact numbers. A bottom edge that wrapped round would be negative, hence above its
        // top, and would fail.
        if (c.child.isEmpty())
            EXPECT_TRUE(frame.top >= 0 && frame.bottom >= frame.top && frame.right >= frame.left);
        else
            EXPECT_EQ(frame, c.child);
        view->release();
    }
}

TEST_F(PlugBuildTest, AViewProviderGivesAContainerHoldingAnOldFrame)
{
    // With the description switched off, the host has to fall back on the view provider. The
    // pointer passed in is the same as before; what counts is how the object answers
    // queryInterface.
    plugin.describes = false;
    plugin.provides = true;
    UView* view = UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "inspector", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isA("UBaseView"));
    // The container takes the provider's rectangle unchanged, while the frame inside keeps just
    // its size: 110 - 10 is 100 and 70 - 20 is 50.
    EXPECT_EQ(view->getFrameRect(), URect(10, 20, 110, 70));
    ASSERT_EQ(view->countSubViews(), 1);
    auto* frame = dynamic_cast<MarkerView*>(view->getSubView(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->kind, "old");
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 100, 50)) << "moved to the origin";
    EXPECT_EQ(frame->editor, plugin.editor.unknown());
    view->release();
    // The reference handed out by createView is given back together with the view.
    EXPECT_EQ(plugin.editor.references, 1);

    // The object still answers for FUnknown and file access, but neither is enough to build a view
    // from.
    plugin.provides = false;
    EXPECT_EQ(UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugin), "editor", nullptr), nullptr)
        << "neither interface";
}
