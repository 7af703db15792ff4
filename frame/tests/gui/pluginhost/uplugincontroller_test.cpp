// The plug-in controller and its values: parameters as host values, the
// value interface and the plain parameter, sub-controllers and presets,
// messages, conditions, views for description nodes, and the views built
// from a plug-in's own description or its view provider.
#include "gui/pluginhost/uplugincontroller.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/imessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmuid.h"
#include "gui/commands/iactionmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/upluginvalue.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/views/ubaseview.h"

#include "pluginhost/plugintesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace PluginTesting;

namespace
{

// The tests put a scripted fake plug-in behind a UPluginController and look at both sides: what
// the controller returns, and what the fake recorded being asked of it. The frame makers are
// static state of the controller class, so the fixture installs them before a test and takes them
// away after it. A test declares its fake parameters and parents on the stack ahead of the
// controller and releases the controller in its body, so the fakes outlive it. Reference counts
// read after that release show whether the controller gave back what it held.
class PlugControllerTest : public testing::Test
{
protected:
    void SetUp() override { UPluginController::setFrameMakers(&oldFrame, &currentFrame); }
    void TearDown() override
    {
        // The makers belong to the class, not to one controller, so leaving them set would carry
        // these test functions into whatever runs next. Notices still waiting are then delivered
        // here instead of in a later test.
        UPluginController::setFrameMakers(nullptr, nullptr);
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    }
    // Marks what kind of frame was made around which object.
    static UView* oldFrame(FUnknown* editor, const Rect& frame, const char16* title)
    {
        return new MarkerView(frame, "old", editor, title);
    }
    static UView* currentFrame(FUnknown* editor, const Rect& frame, const char16* title)
    {
        return new MarkerView(frame, "current", editor, title);
    }

    // A new fixture object is made for each test, so maps, switches and recorded calls start out
    // fresh. As a member it also outlives the controllers that the test bodies release.
    PlugControllerObject plug;
};

} // namespace

TEST_F(PlugControllerTest, ValuesAreMadeOncePerNameAndHostValuesComeUnwrapped)
{
    FullParameter gain;
    PlainParameter mode;
    // The test keeps the reference from new for itself and gives it back only after the controller
    // is gone, so the pointer comparison further down is made with a live object.
    auto* host = new UIntValue(0, 10);
    plug.parameters["gain"] = &gain;
    plug.parameters["mode"] = &mode;
    plug.parameters["host"] = host->asInterface();
    auto* controller = new UPluginController(plug.face(), nullptr);

    UValue* first = controller->getValue("gain");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isA("UPluginValue"));
    EXPECT_TRUE(first->isA("UValue"));
    EXPECT_EQ(controller->getValue("gain"), first) << "two controls share one value";
    EXPECT_NE(controller->getValue("mode"), first);
    EXPECT_EQ(controller->getValue("host"), host) << "a host value is used as it is";
    EXPECT_EQ(controller->getValue("missing"), nullptr);
    // Two, although four names were asked for: "gain" and "mode" each got a wrapper, "host"
    // brought its own value and "missing" gave none. The second request for "gain" added nothing.
    EXPECT_EQ(controller->countValues(), 2);
    EXPECT_EQ(gain.links, 1) << "linked to the parameter's notices";

    // The value's own controller face finds only its own name.
    auto* value = static_cast<UPluginValue*>(first);
    IParameter* found = nullptr;
    EXPECT_EQ(value->getParameter("gain", &found), kResultOk);
    EXPECT_EQ(found, static_cast<IParameter*>(&gain));
    // The name is compared with its letter case. The pointer still held the parameter from the
    // call before, so finding null afterwards shows that a failed lookup clears it.
    EXPECT_EQ(value->getParameter("Gain", &found), kResultFalse);
    EXPECT_EQ(found, nullptr);

    controller->release();
    EXPECT_EQ(gain.links, 0) << "unlinked when the controller goes";
    EXPECT_EQ(gain.references, 1);
    host->release();
}

// Each operation is tried on two wrappers, one over a parameter with the value interface and one
// over a plain parameter, because the wrapper takes a different path for each. The recorded
// strings name the method that was reached and its arguments.
TEST_F(PlugControllerTest, ValueOperationsGoToTheParameter)
{
    FullParameter full;
    PlainParameter plain;
    plug.parameters["full"] = &full;
    plug.parameters["plain"] = &plain;
    auto* controller = new UPluginController(plug.face(), nullptr);
    UValue* withInterface = controller->getValue("full");
    UValue* without = controller->getValue("plain");
    ASSERT_NE(withInterface, nullptr);
    ASSERT_NE(without, nullptr);

    // The current value again: the plug-in is not called.
    full.value = 5;
    // The parameter's value was changed directly, not through the wrapper. The wrapper must
    // therefore compare with what the parameter holds now: 5 against 5 makes no call, and the 7
    // that follows does.
    withInterface->setValue(5);
    EXPECT_TRUE(full.calls.empty());
    withInterface->setValue(7);
    // The last figure is the update argument: setValue passes 0, while editValue below passes 1.
    EXPECT_EQ(full.calls, (std::vector<std::string>{"setIntValue 7 0"}));
    withInterface->editValue(8);
    EXPECT_EQ(full.calls.back(), "setIntValue 8 1") << "through the value interface, updating";
    withInterface->setValue(1000);
    EXPECT_EQ(full.calls.back(), "setIntValue 100 0") << "bounded by the range";
    plain.value = 2;
    without->setValue(2);
    EXPECT_TRUE(plain.calls.empty());
    without->editValue(3);
    // Without the value interface the edit goes to the parameter's own editValue, which takes the
    // number alone.
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"editValue 3"}));

    EXPECT_EQ(withInterface->getMax(), 100);
    // The call is dropped silently, and the minimum still reads 0. With the interface, the same -5
    // reaches the parameter.
    without->setMin(-5); // no value interface: nothing
    EXPECT_EQ(without->getMin(), 0);
    withInterface->setMin(-5);
    EXPECT_EQ(full.min, -5);

    // The text: sized through the value interface, else the 512-character form.
    full.text = u"Loud and clear";
    String text;
    withInterface->toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"Loud and clear");
    // 600 characters are more than the buffer holds, so the text is cut: 512 places less one for
    // the terminator leave 511.
    plain.text = std::u16string(600, u'x');
    without->toString(text);
    EXPECT_EQ(text.length(), 511) << "the 512-character buffer, terminated";
    without->fromString(u"7");
    EXPECT_EQ(plain.calls.back(), "fromString");

    // Editing: the flag and the plug-in's own editing state.
    withInterface->beginEdit();
    EXPECT_TRUE(full.editing);
    EXPECT_TRUE(withInterface->isEditing());
    withInterface->endEdit();
    EXPECT_FALSE(full.editing);
    EXPECT_FALSE(withInterface->isEditing());
    without->setEditing(true);
    EXPECT_TRUE(without->isEditing()) << "the value's own flag without the interface";
    EXPECT_TRUE(without->getFlags() & UValue::kEditing);
    without->setEditing(false);
    EXPECT_FALSE(without->isEditing());

    withInterface->enableNotify(false);
    EXPECT_FALSE(full.notifying);
    EXPECT_EQ(full.notificationCalls, 1) << "the parameter's own switch as well";
    controller->release();
}

// A parameter's change reaches the value's dependents only in the deferred
// delivery, however the parameter tells it.
TEST_F(PlugControllerTest, ParameterNoticesAreDeliveredLater)
{
    FullParameter linked;
    PlainParameter registered;
    plug.parameters["linked"] = &linked;
    plug.parameters["registered"] = &registered;
    auto* controller = new UPluginController(plug.face(), nullptr);
    UValue* a = controller->getValue("linked");
    UValue* b = controller->getValue("registered");
    // One counter serves both values, so the expected total of 2 stands for one notice from each.
    PluginTesting::NoticeCounter counter;
    a->addDependent(&counter);
    b->addDependent(&counter);

    ASSERT_NE(linked.controller, nullptr);
    // The two parameters tell of a change by different routes: the linked one calls the controller
    // it was given, the other is announced by its address through FPlugDependencies.
    linked.controller->valueChanged(nullptr, 0);
    FPlugDependencies::instance()->changed(&registered, UValue::kChanged);
    EXPECT_EQ(counter.notices, 0) << "nothing before the delivery";
    // The plug-in queue is emptied before the host's. In this order a notice that the first
    // delivery puts into the second queue still arrives in the same pass.
    FPlugDependencies::instance()->flushDeferred();
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(counter.notices, 2);
    // The counter is on the stack, so both values must forget it before it goes out of scope.
    a->removeDependent(&counter);
    b->removeDependent(&counter);
    controller->release();
}

TEST_F(PlugControllerTest, ThePresetControllerIsMadeOnceOverTheClassesList)
{
    auto* controller = new UPluginController(plug.face(), nullptr);
    // The switch is set after the controller was built and still takes effect, so support for
    // persistence is asked for no earlier than the first lookup of "Preset".
    plug.persistence = true;
    IController* preset = controller->findSubController("Preset");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(controller->findSubController("Preset"), preset);
    auto* presetController = static_cast<UPresetController*>(controller->queryValue("Preset"));
    ASSERT_NE(presetController, nullptr);
    String listName(presetController->getPresetValue()->getList()->getName());
    listName.toMultiByte(65001);
    // The list is named by exactly 32 upper-case hex digits, with no braces or dashes. A name
    // formatted in another way would point to a different list.
    EXPECT_STREQ(listName.text8(), "0123456789ABCDEF00112233445566FF");

    // Stored and restored, the plug-in's state comes back.
    plug.state = 41;
    CmObject* stored = controller->createPresetObject(nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isA("FAttributes"));
    // Changing the state between storing and restoring makes the check mean something: 41 is
    // stored, 3 overwrites it, and only a real restore brings 41 back.
    plug.state = 3;
    EXPECT_TRUE(controller->applyPresetObject(nullptr, stored));
    EXPECT_EQ(plug.state, 41);
    CmObject other;
    EXPECT_FALSE(controller->applyPresetObject(nullptr, &other)) << "only attribute lists";
    plug.failStore = true;
    // A plug-in that fails to store gives null, not an empty or partly filled list that could
    // later be applied as a preset.
    EXPECT_EQ(controller->createPresetObject(nullptr), nullptr);
    stored->release();
    controller->release();

    PlugControllerObject bare;
    auto* without = new UPluginController(bare.face(), nullptr);
    EXPECT_EQ(without->findSubController("Preset"), nullptr) << "no persistence, no presets";
    EXPECT_EQ(without->createPresetObject(nullptr), nullptr);
    without->release();
}

TEST_F(PlugControllerTest, SubControllersAreAskedForOnceAndKept)
{
    PlugControllerObject inner;
    plug.subControllers["Filter"] = &inner;
    auto* controller = new UPluginController(plug.face(), nullptr);
    IController* sub = controller->findSubController("Filter");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(controller->findSubController("Filter"), sub);
    // The count is read before the lookup of "Nothing", so it covers the two requests for "Filter"
    // alone: the second was answered from what the controller kept.
    EXPECT_EQ(plug.subControllerAsks, 1);
    // The sub-controller is itself a UPluginController around the inner plug-in object, and the
    // same one can be reached through queryValue.
    EXPECT_EQ(static_cast<UPluginController*>(controller->queryValue("Filter"))->getPlugController(), inner.face());
    EXPECT_EQ(controller->findSubController("Nothing"), nullptr);
    controller->release();
    EXPECT_EQ(inner.references, 1) << "let go with the controller";
}

TEST_F(PlugControllerTest, MessagesGoToThePlugInOrOnToTheParent)
{
    RecordingController parent;
    auto* controller = new UPluginController(plug.face(), nullptr);
    controller->setParentHandler(&parent);
    struct Case
    {
        const char* what;
        const char* message;
        bool interfaces;
        tresult plugAnswer;
        int32 expected;
        int parentCalls;
    };
    // The return value alone does not tell who handled a message, since the plug-in's success and
    // the parent's answer are both 1; the number of parent calls does. An error such as 4 becomes
    // -1 and ends there. kResultFalse passes "Interpret" on to the parent, but for the apply and
    // selection messages it counts as handled.
    const Case cases[] = {
        {"interpreted", "Interpret", true, kResultOk, 1, 0},
        {"available", "CanInterpret", true, kResultOk, 1, 0},
        {"failed", "Interpret", true, 4, -1, 0},
        {"not for the plug-in", "Interpret", true, kResultFalse, 1, 1},
        {"no interpreter", "Interpret", false, kResultOk, 1, 1},
        {"applied", "Apply", true, kResultOk, 1, 0},
        {"modal apply", "modal apply", true, kResultFalse, 1, 0},
        {"apply failed", "Apply", true, 4, -1, 0},
        {"no apply handler", "Apply", false, kResultOk, 1, 1},
        {"selection", "Selection Changed", true, kResultFalse, 1, 0},
        {"no listener", "Selection Changed", false, kResultOk, 1, 1},
        {"anything else", "Other", true, kResultOk, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One controller serves all rows while the fake's interfaces come and go, so the
        // controller has to ask for them per message and must not remember an earlier answer.
        plug.commandInterfaces = c.interfaces;
        plug.answer = c.plugAnswer;
        plug.commands.clear();
        parent.messages.clear();
        FMessage message(c.message);
        GAction action("Edit", "Undo");
        message.setObject("Action", &action, 0);
        EXPECT_EQ(controller->dispatchMessage(message), c.expected);
        EXPECT_EQ(int(parent.messages.size()), c.parentCalls);
        if (c.parentCalls)
        {
            EXPECT_EQ(parent.messages[0], c.message) << "unchanged";
        }
    }
    plug.commandInterfaces = true;
    FMessage check("CanInterpret");
    GAction action("Edit", "Undo");
    check.setObject("Action", &action, 0);
    controller->dispatchMessage(check);
    // The recorded command ends in "test", which shows that "CanInterpret" asks the plug-in only
    // whether it could run the command.
    EXPECT_EQ(plug.commands.back(), "Edit/Undo test");

    controller->setParentHandler(nullptr);
    FMessage other("Other");
    // 0 is a third outcome beside the 1 for handled and the -1 for failed.
    EXPECT_EQ(controller->dispatchMessage(other), 0) << "no parent handler";
    controller->release();
}

TEST_F(PlugControllerTest, ConditionsHoldOnlyWhenThePlugInAnswersZero)
{
    auto* controller = new UPluginController(plug.face(), nullptr);
    // The error code 4 is not zero, so code that tested the answer for plain truth would take
    // "broken" as a yes. A name that is not in the map must come out false as well.
    plug.conditions = {{"wide", kResultOk}, {"narrow", kResultFalse}, {"broken", 4}};
    for (bool throughFactory : {false, true})
    {
        plug.conditionsThroughFactory = throughFactory;
        EXPECT_TRUE(controller->hasProperty("wide")) << throughFactory;
        EXPECT_FALSE(controller->hasProperty("narrow"));
        EXPECT_FALSE(controller->hasProperty("broken"));
        EXPECT_FALSE(controller->hasProperty("unknown"));
    }
    PlugControllerObject bare;
    auto* without = new UPluginController(bare.face(), nullptr);
    EXPECT_FALSE(without->hasProperty("wide"));
    without->release();
    controller->release();
}

TEST_F(PlugControllerTest, ViewsForNodesComeFromTheFactoriesOrTheParent)
{
    RecordingController parent;
    auto* controller = new UPluginController(plug.face(), nullptr);
    controller->setParentHandler(&parent);
    FViewNode node(FTagNode::kFirstViewKind, "meter", "UView", URect(5, 6, 45, 26));
    node.setTitle(String(u"Level"));
    // The two switches choose which editor interface the fake offers: the old one, the current one
    // or neither. They correspond to answers 3, 4 and 5 in the table.
    FakeEditor editor(true, false);
    FakeEditor current(false, true);
    FakeEditor neither(false, false);

    struct Case
    {
        const char* what;
        int factory; // 0 none, 1 node factory, 2 view factory
        int answer;  // 0 null, 1 the wrapper, 2 a host view, 3 old editor, 4 current editor, 5 neither
        const char* marker; // null: the host view itself; "parent": the parent's view
    };
    // What a node factory returns is examined: a host view is used directly, an editor gets the
    // matching frame, and the wrapper handed back, null or an unknown object leaves the node to
    // the parent. A view factory's object is framed without examination, so answer 5 leads to the
    // parent in one row and to an old frame in another.
    const Case cases[] = {
        {"no factory", 0, 0, "parent"},
        {"node factory: a host view", 1, 2, nullptr},
        {"node factory: the wrapper back", 1, 1, "parent"},
        {"node factory: nothing", 1, 0, "parent"},
        {"node factory: an old editor", 1, 3, "old"},
        {"node factory: a current editor", 1, 4, "current"},
        {"node factory: something else", 1, 5, "parent"},
        {"view factory: framed without questions", 2, 5, "old"},
        {"view factory: nothing", 2, 0, "parent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plug.viewFactory = c.factory;
        UView* hostView = new UView(Rect(0, 0, 10, 10));
        plug.makeView = [&](FUnknown* entry) -> FUnknown*
        {
            // Views and editors are returned with a reference added for the receiver, while the
            // entry goes back just as it came. The counts after the loop rely on this.
            switch (c.answer)
            {
            case 1:
                return entry;
            case 2:
                hostView->addRef();
                return hostView;
            case 3:
                editor.addRef();
                return editor.unknown();
            case 4:
                current.addRef();
                return current.unknown();
            case 5:
                neither.addRef();
                return neither.unknown();
            default:
                return nullptr;
            }
        };
        UView* made = controller->createSubView(&node);
        ASSERT_NE(made, nullptr);
        if (!c.marker)
        {
            EXPECT_EQ(made, hostView);
        }
        else
        {
            // The parent's view is a MarkerView too, told apart by its kind. It was not made by a
            // frame maker, so its rectangle and title are not compared.
            auto* marker = dynamic_cast<MarkerView*>(made);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(marker->kind, c.marker);
            if (std::string(c.marker) != "parent")
            {
                EXPECT_EQ(marker->getFrameRect(), URect(5, 6, 45, 26)) << "the node's rectangle";
                EXPECT_EQ(marker->title, u"Level");
            }
        }
        if (c.factory == 1 && c.answer == 1)
        {
            EXPECT_STREQ(plug.nodeNameSeen.c_str(), "meter");
        }
        // This gives up the reference that came with the created view. The host view of the row is
        // released separately, because the test made it whether or not the row uses it.
        made->release();
        hostView->release();
    }
    // Each fake is back to its first reference, including the one offering neither interface: the
    // controller must release an object even when it turns it down.
    EXPECT_EQ(editor.references, 1);
    EXPECT_EQ(current.references, 1);
    EXPECT_EQ(neither.references, 1);
    controller->release();
}

// An outside controller wrapped: everything goes to it.
TEST_F(PlugControllerTest, AnOutsideControllerIsTheParentOfAControllerWithoutPlugIn)
{
    RecordingController outside;
    outside.value = new UIntValue(0, 4);
    // The cast selects the constructor that takes an outside controller. The 3 is only stored and
    // read back.
    auto* wrapper = new UPluginController(static_cast<IController*>(&outside), 3);
    EXPECT_EQ(wrapper->getController(), &outside);
    EXPECT_EQ(wrapper->getFlags(), 3);
    EXPECT_EQ(wrapper->getValue("anything"), outside.value);
    EXPECT_TRUE(wrapper->hasProperty("yes"));
    EXPECT_FALSE(wrapper->hasProperty("no"));
    FMessage message("Hello");
    EXPECT_EQ(wrapper->handleMessage(&message), kResultOk);
    EXPECT_EQ(outside.messages, std::vector<std::string>{"Hello"});
    wrapper->release();
    // The outside controller lent its value without giving it away, so the test releases it, after
    // the wrapper that handed it out.
    outside.value->release();
}
