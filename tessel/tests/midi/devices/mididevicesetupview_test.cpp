// A definition's setup view and its "Setup" window: the port pop-up of each
// node with an output, the channel line of a channel root, the grouping of a
// tree without ports of its own, and the one window per device.
#include "devicesendingtesting.h"

#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/views/umatrixview.h"
#include "gui/description/uidescription.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/skin/uiwizard.h"
#include "midi/devices/midivalueeditors.h"
#include "base/values/uvalue.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>

using namespace Midi::Device;
using namespace Midi::Message;

namespace
{

// The conversion to multi-byte changes the string it is called on, so it is done on a copy and the
// argument can stay const. A null result becomes "", because building a std::string from a null
// pointer is undefined.
std::string text8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Gives each test a headless display and an empty desktop to leave behind. The order in the
// destructor matters: windows still open are closed while the display is set, and only then is the
// global display pointer cleared. The display member itself goes after the destructor body has
// run, so the pointer never outlives what it points to.
class SetupView : public DeviceSendingTesting::SendingTest
{
protected:
    SetupView()
    {
        UPlatformDisplay::set(&display);
    }
    ~SetupView() override
    {
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
    }
    // Null is passed on as a valid answer, since some tests expect a node to have no view. The
    // caller gets the view with a reference and has to release it.
    static UView* setupViewOf(NodeBase* node)
    {
        CmObject* made = node->createView(NodeBase::kSetupViewKind, 0);
        EXPECT_TRUE(!made || made->isA("UView"));
        return static_cast<UView*>(made);
    }
    // A child node of `parent` named `name`, a port root unless `channel` is given.
    static Node* childOf(NodeBase* parent, const char* name, int32 channel = -1)
    {
        auto* node = new Node;
        node->setID(name);
        node->setTitle(FString(name).text16());
        // Channel 0 is a real channel, so only a negative number means "none given". A node
        // becomes either a channel node or a port root here, not both, and that choice decides
        // whether its parent's view shows a line or a port group for it.
        if (channel >= 0)
        {
            node->setDefaultChannel(channel);
            node->setChannelNode(true);
        }
        else
            node->setPortRoot();
        parent->addChild(node); // the parent takes it over
        return node;
    }

    Platform::HeadlessDisplay display;
};

TEST_F(SetupView, APortRootShowsThePopUpOfItsOutputOverTheSystemPorts)
{
    Node* root = makeDevice("Rack");
    root->setTitle(u"Rack");
    // The view is built from the node's ports, so createPorts has to run before it can exist.
    EXPECT_EQ(setupViewOf(root), nullptr) << "no view before the node has its ports";
    root->createPorts();
    // 7 stands for a view kind the node does not know. It is asked after createPorts, so the null
    // comes from the kind and not from missing ports.
    EXPECT_EQ(root->createView(7, 0), nullptr) << "only the setup view";

    UView* view = setupViewOf(root);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("UFrame"));
    EXPECT_EQ(static_cast<UFrame*>(view)->getKind(), 3);
    EXPECT_EQ(text8(view->getTitle()), "Rack");
    ASSERT_GE(view->countSubViews(), 1);
    UView* menu = view->getSubView(0);
    ASSERT_TRUE(menu->isA("UOptionMenu"));
    EXPECT_EQ(menu->getFrameRect().left, 5);
    EXPECT_EQ(menu->getFrameRect().top, 5);
    EXPECT_EQ(menu->getFrameRect().bottom, 25);
    // The pointers are compared, not the contents: the menu has to work on the node's own value,
    // or a choice made in it would not reach the node.
    EXPECT_EQ(static_cast<UOptionMenu*>(menu)->getValue(), root->getParameterByTag(NodeBase::kPortChoiceTag))
        << "the node's own port choice";
    EXPECT_GE(view->getWidth(), 150);
    view->release();
}

TEST_F(SetupView, ChildViewsStandBelowThePopUpOrInTheGroupOfATopNodeWithoutPorts)
{
    // A port root with two channel roots below it.
    Node* root = makeDevice("Rack");
    // With a channel given, neither child is a port root. Both therefore use the root's output and
    // add a line each instead of a pop-up for a port.
    Node* first = childOf(root, "Part 1", 0);
    Node* second = childOf(root, "Part 2", 1);
    root->createPorts();
    UView* view = setupViewOf(root);
    ASSERT_NE(view, nullptr);
    // One port pop-up for the root, then one line for each of the two channel nodes.
    ASSERT_EQ(view->countSubViews(), 3);
    UView* line1 = view->getSubView(1);
    UView* line2 = view->getSubView(2);
    EXPECT_EQ(line1->getFrameRect().left, 15);
    EXPECT_EQ(line1->getFrameRect().top, 28);
    EXPECT_EQ(line2->getFrameRect().top, 28 + line1->getHeight() + 3);
    ASSERT_GE(line1->countSubViews(), 2);
    ASSERT_TRUE(line1->getSubView(0)->isA("ULabel"));
    EXPECT_EQ(text8(static_cast<ULabel*>(line1->getSubView(0))->getText()), "Part 1");
    ASSERT_TRUE(line1->getSubView(1)->isA("UOptionMenu"));
    EXPECT_EQ(line1->getSubView(1)->getFrameRect().left, 70);
    EXPECT_EQ(line1->getSubView(1)->getFrameRect().top, 0);
    // The line's pop-up is tied to the child's own bank choice. It is present even though the
    // value is disabled for want of banks.
    EXPECT_EQ(static_cast<UOptionMenu*>(line1->getSubView(1))->getValue(), first->getBankChoice());
    EXPECT_FALSE(first->getBankChoice()->isEnabled()) << "the device has no banks";
    (void)second;
    view->release();

    // A root without ports groups its port roots one below the other.
    auto* device = new Device;
    device->setID("Studio");
    devices.push_back(device);
    // This top node gets neither setPortRoot nor a channel, so it has no output of its own to
    // show. The two children, added without a channel, are the port roots.
    auto* top = new Node;
    top->setID("Studio");
    top->setTitle(u"Studio");
    top->setDevice(device);
    device->addChild(top);
    childOf(top, "Synth A");
    childOf(top, "Synth B");
    top->createPorts();
    UView* group = setupViewOf(top);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(text8(group->getTitle()), "Studio");
    // Only the children's views are counted: there is no pop-up for the top node.
    ASSERT_EQ(group->countSubViews(), 2);
    EXPECT_EQ(group->getSubView(0)->getFrameRect().top, 20);
    // Each child group has 20 above it. If the first were 30 high it would reach from 20 to 50,
    // and the second would start at 70.
    EXPECT_EQ(group->getSubView(1)->getFrameRect().top, group->getSubView(0)->getFrameRect().bottom + 20);
    EXPECT_EQ(text8(group->getSubView(1)->getTitle()), "Synth B");
    group->release();
}

TEST_F(SetupView, AChannelRootAtTheTopShowsItsLineBesideThePopUp)
{
    Node* root = makeDevice("Synth", 3);
    root->setTitle(u"Synth");
    root->createPorts();
    UView* view = setupViewOf(root);
    ASSERT_NE(view, nullptr);
    // Here one node is port root and channel root at once, so its view holds both the pop-up and
    // its own line.
    ASSERT_EQ(view->countSubViews(), 2);
    EXPECT_TRUE(view->getSubView(0)->isA("UOptionMenu"));
    // The node's own line sits at 10, 30, unlike the line of a child node, which starts at 15, 28.
    EXPECT_EQ(view->getSubView(1)->getFrameRect().left, 10);
    EXPECT_EQ(view->getSubView(1)->getFrameRect().top, 30);
    view->release();
}

TEST_F(SetupView, TheSetupWindowIsOnePerDeviceAndOnlyForADeviceWithAnOutput)
{
    Node* root = makeDevice("Rack");
    auto* device = static_cast<Device*>(root->getParent());
    // The window title is the display name followed by " Setup", and the tests look windows up by
    // that title, so the name has to be set before anything is opened.
    device->setDisplayName(u"Rack");
    EXPECT_EQ(text8(device->getSetupWindowTitle()), "Rack Setup");
    EXPECT_EQ(device->openSetupWindow(true), nullptr) << "no output yet";
    root->createPorts();

    // With false the window opens only while some output sends nowhere. With true it opens for a
    // device that has an output, whatever that output is connected to.
    UWindow* window = device->openSetupWindow(false);
    ASSERT_NE(window, nullptr) << "its output sends nowhere yet";
    EXPECT_EQ(text8(window->getTitle()), "Rack Setup");
    EXPECT_EQ(UDesktop::findWindowByTitle(u"Rack Setup"), window);
    EXPECT_EQ(device->openSetupWindow(true), window) << "brought to the front, not opened again";
    // A single view, the ports: this device has no values of its own to list.
    ASSERT_EQ(window->countSubViews(), 1);
    EXPECT_TRUE(window->getSubView(0)->isA("UFrame"));
    // Closed first, so that the calls after connect cannot be answered with a window that is
    // already open.
    window->close();

    connect(root);
    EXPECT_EQ(device->openSetupWindow(false), nullptr) << "every output sends somewhere";
    EXPECT_NE(device->openSetupWindow(true), nullptr);
}

// Connecting something to the device's input first asks for the port its
// output sends to, while it sends nowhere; a refused port opens nothing.
TEST_F(SetupView, ConnectingTheInputOpensTheSetupWindowWhileAnOutputSendsNowhere)
{
    Node* root = makeDevice("Rack");
    auto* device = static_cast<Device*>(root->getParent());
    device->setDisplayName(u"Rack");
    root->createPorts();
    ASSERT_EQ(device->countInputPorts(), 1);
    PPort* input = device->getInputPort(0);
    ASSERT_TRUE(input && input->isA("Midi::Device::Input"));
    PPort* own = device->getOutputPort(0);

    EXPECT_FALSE(input->connect(own)) << "a port of its own device";
    EXPECT_EQ(UDesktop::findWindowByTitle(u"Rack Setup"), nullptr) << "a refused port opens nothing";

    Node* source = makeDevice("Keys");
    source->createPorts();
    PPort* keys = static_cast<Device*>(source->getParent())->getOutputPort(0);
    ASSERT_NE(keys, nullptr);
    // The window only asks for the output's port. The connection to the input is made all the same
    // and is in place when connect returns.
    EXPECT_TRUE(input->connect(keys));
    EXPECT_TRUE(input->isConnectedTo(keys));
    UWindow* window = UDesktop::findWindowByTitle(u"Rack Setup");
    ASSERT_NE(window, nullptr) << "its output sends nowhere yet";
    window->close();
    // The next part needs a fresh connect call with the same port, this time with the device's
    // output connected.
    input->disconnectAll();

    connect(root);
    // Comparing the number of windows also catches one opened under another title, which the
    // search by title would miss.
    const int32 windows = UDesktop::countWindows();
    EXPECT_TRUE(input->connect(keys));
    EXPECT_EQ(UDesktop::countWindows(), windows) << "every output sends somewhere";
    EXPECT_EQ(UDesktop::findWindowByTitle(u"Rack Setup"), nullptr);
    input->disconnectAll();
}

} // namespace

namespace
{

TEST_F(SetupView, TheManagersListHasARowPerDefinitionThatOpensItsSetupWindow)
{
    auto* manager = new Manager;
    // The order of adding gives the rows: "Rack" is row 0 and "Expander" row 1.
    for (const char* name : {"Rack", "Expander"})
    {
        auto* device = new Device;
        device->setID(name);
        auto* root = new Node;
        root->setID(name);
        root->setDevice(device);
        root->setPortRoot();
        device->addChild(root);
        device->setDisplayName(FString(name).text16());
        ASSERT_TRUE(manager->addDevice(device)) << name;
    }
    CmObject* made = manager->createView(0, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UMatrixView"));
    auto* list = static_cast<UMatrixView*>(made);
    EXPECT_EQ(list->getRowCount(), 2);
    Veltraxon::String text;
    ASSERT_TRUE(list->getDefinition()->getRowText(1, text));
    EXPECT_EQ(text8(text), "Expander");

    EXPECT_EQ(UDesktop::findWindowByTitle(u"Expander Setup"), nullptr);
    // The column comes before the row, so 0, 1 is the first column of the "Expander" row.
    EXPECT_TRUE(list->getDefinition()->cellClicked(list->getCellRect(0, 1), 0, 1, false));
    UWindow* setup = UDesktop::findWindowByTitle(u"Expander Setup");
    ASSERT_NE(setup, nullptr) << "the row opened its definition's window";
    EXPECT_EQ(UDesktop::findWindowByTitle(u"Rack Setup"), nullptr);
    EXPECT_FALSE(list->getDefinition()->cellClicked(list->getCellRect(0, 5), 0, 5, false)) << "no such row";

    UWindow* window = manager->openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(text8(window->getTitle()), "MIDI Device Manager");
    EXPECT_EQ(manager->openWindow(), window) << "one window";
    // The windows go before the list and the devices, so none is left showing a device that has
    // been removed.
    UDesktop::closeAll();
    list->release();
    manager->removeAllDevices();
    manager->releaseRef();
}

} // namespace

namespace
{

TEST_F(SetupView, TheSetupWindowListsTheDefinitionsOwnValuesAndOpensTheirEditors)
{
    // The value editors take their layout from the wizard's skin. This small skin provides a
    // template for the simple and one for the general value, with the named controls in them.
    UIWizard wizard;
    wizard.parseText("<skin><templates>"
                     "<template name='MidiSimpleValueEdit' size='0,0,200,60'>"
                     "<valuebox name='nrOfBits' size='8,8,60,18'/></template>"
                     "<template name='MidiGeneralValueEdit' size='0,0,200,160'>"
                     "<valuebox name='nrOfBits' size='8,8,60,18'/>"
                     "<view name='ValueBits' size='8,30,180,120'/></template>"
                     "</templates></skin>");
    UIDescription* before = UIWizard::instance()->peekDescription();
    // Peeking adds no reference, so the old description is retained here to be sure it still
    // exists when it is put back at the end.
    if (before) before->retain();
    UIWizard::instance()->setDescription(wizard.peekDescription());

    Node* root = makeDevice("Rack");
    auto* device = static_cast<Device*>(root->getParent());
    device->setDisplayName(u"Rack");
    // A message of the definition's own: a channel and a general value.
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* tone = new GeneralValue;
    // Only the first two entries are used, as the count given to setLayout says; the rest of the
    // array is zero. Positions count through the whole message, eight to a byte, so 15 and 14 are
    // the top two bits of byte 1.
    const int32 positions[GeneralValue::kMaxBits] = {15, 14};
    tone->setLayout(kDataValueType, kNoTag, 2, positions);
    tone->setUserName(FString("Tone"));
    const TemplateByte pairs[] = {{0xF0, 0xFF}, {0x00, 0x00}, {0x00, 0x00}, {0xF7, 0xFF}};
    auto* simple = new SimpleCreator(pairs, 4);
    simple->addValue(channel, -1);
    simple->addValue(tone, -1);
    // The creator keeps the values alive from here on. The test relies on that: it still compares
    // and reads tone through its plain pointer after this release.
    channel->release();
    tone->release();
    auto* named = new NamedCreator(simple, FString("Tone Select"), -1);
    simple->release();
    auto* parameter = new Parameter(root, u"Tone");
    parameter->setCreator(named, 2000);
    root->addParameter(parameter, false);
    parameter->release();
    named->release();
    // A built-in message is shared by every definition: not offered.
    addParameter(root, "Program Change", 2001, 0, 127);
    root->createPorts();

    UWindow* window = device->openSetupWindow(true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->countSubViews(), 2) << "the ports, then the values";
    ASSERT_TRUE(window->getSubView(1)->isA("UMatrixView"));
    auto* values = static_cast<UMatrixView*>(window->getSubView(1));
    // One row for each value of the definition's own message. The program change adds none.
    ASSERT_EQ(values->getRowCount(), 2);
    Veltraxon::String text;
    ASSERT_TRUE(values->getDefinition()->getRowText(0, text));
    // The part before the colon is the parameter's title, "Tone", and not the creator's name,
    // "Tone Select". After it comes the name of the value.
    EXPECT_EQ(text8(text), "Tone: Channel");
    ASSERT_TRUE(values->getDefinition()->getRowText(1, text));
    EXPECT_EQ(text8(text), "Tone: Tone");

    EXPECT_TRUE(values->getDefinition()->cellClicked(values->getCellRect(0, 1), 0, 1, false));
    UWindow* editor = UDesktop::findWindowByTitle(u"Tone: Tone");
    ASSERT_NE(editor, nullptr) << "the general value's editor opened";
    // The editor edits the definition's own value.
    ASSERT_GE(editor->countSubViews(), 1);
    UView* frame = editor->getSubView(0);
    ASSERT_TRUE(frame->isA("GEditFrame"));
    auto* controller = static_cast<Midi::Message::MidiGeneralValueController*>(
        static_cast<GEditFrame*>(frame)->getUnit());
    // The same object, not a copy: the two positions checked after the edit are read from tone
    // itself.
    EXPECT_EQ(controller->getEditedValue(), tone);
    // Moving the value from byte 1 to byte 2 adds 8 to each bit position: 15 becomes 23 and 14
    // becomes 22.
    controller->getByteOffsetValue()->editValue(2);
    EXPECT_EQ(tone->getBitPosition(0), 23);
    EXPECT_EQ(tone->getBitPosition(1), 22);

    EXPECT_TRUE(values->getDefinition()->cellClicked(values->getCellRect(0, 0), 0, 0, false));
    EXPECT_NE(UDesktop::findWindowByTitle(u"Tone: Channel"), nullptr) << "the simple value's editor";
    // The editors are closed while the skin they were built from is still set. Only then does the
    // earlier description return, since the wizard instance is shared with other tests and the
    // local wizard ends here.
    UDesktop::closeAll();
    UIWizard::instance()->setDescription(before);
    if (before) before->release();
}

} // namespace
