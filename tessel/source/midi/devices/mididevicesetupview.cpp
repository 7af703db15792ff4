// The setup view of a definition's node tree and the device's "Setup" window:
// a group frame per node with ports, holding the pop-up that connects its
// output to a system MIDI port and, below it, the views of its nodes; a
// channel root shows its name and its bank pop-up.

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"

namespace Midi::Device
{

namespace
{

const UTranslatedString kSetupText(u"Setup");
const UTranslatedString kTestOutText(u"Test Out");
const UTranslatedString kDeviceColumnText(u"Device");
const UTranslatedString kManagerTitle(Manager::kWindowTitle);

// The manager's list: a definition per row, shown by its display name.
class DefinitionList : public UMatrixDef
{
public:
    explicit DefinitionList(Manager* shown) : manager(shown) { manager->retain(); }
    DefinitionList(const DefinitionList& other) : UMatrixDef(other), manager(other.manager) { manager->retain(); }
    ~DefinitionList() override { manager->releaseRef(); }
    CmObject* clone() const override { return new DefinitionList(*this); }

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        Device* device = column == 0 ? manager->getDevice(row) : nullptr;
        if (!device) return false;
        port.drawString(device->getTitleString().text16(), cell, UDrawDevice::kAlignLeft, 3);
        return true;
    }
    bool cellClicked(const URect&, int32, int32 row, bool) override
    {
        Device* device = manager->getDevice(row);
        return device && device->openSetupWindow(true);
    }
    bool getRowText(int32 row, Veltraxon::String& text) override
    {
        Device* device = manager->getDevice(row);
        if (!device) return false;
        text = device->getTitleString();
        return true;
    }

private:
    Manager* manager;
};

constexpr uint64 kDefinitionListStyle = UMatrixView::kRowSelection | UMatrixView::kSingleSelection |
                                        UMatrixView::kClickSelects | UMatrixView::kHorizontalGrid;

constexpr int32 kGroupFrameStyle = 3;
constexpr int32 kPortMenuStyle = 32;
constexpr int32 kBankMenuStyle = 33;

void moveView(UView* view, int32 dx, int32 dy)
{
    const URect& at = view->getFrameRect();
    view->setFrameRect(URect(at.left + dx, at.top + dy, at.right + dx, at.bottom + dy), false);
}

UView* setupViewOf(FNode* child)
{
    if (!child || !child->isA("Midi::Device::NodeBase")) return nullptr;
    CmObject* made = static_cast<NodeBase*>(child)->createView(NodeBase::kSetupViewKind, 0);
    if (made && !made->isA("UView"))
    {
        made->releaseRef();
        return nullptr;
    }
    return static_cast<UView*>(made);
}

} // namespace

UView* NodeBase::createLineView()
{
    if (!isChannelRoot()) return nullptr;
    auto* line = new UView(URect(0, 0, 60, 18));
    line->addView(new ULabel(URect(0, 0, 60, 18), getTitleString().text16()));
    if (getDevice())
        if (UValue* banks = getBankChoice())
            line->addView(new UOptionMenu(URect(70, 0, 170, 16), banks, kBankMenuStyle));
    line->sizeToFit(0, 0);
    return line;
}

CmObject* NodeBase::createView(int32 kind, int32 /*flags*/)
{
    if (kind != kSetupViewKind) return nullptr;
    UView* channelView = isChannelRoot() ? createLineView() : nullptr;
    if (!hasPorts())
    {
        if (channelView || !isTopNode()) return channelView;
        // A top node without ports groups the views of its nodes.
        auto* group = new UFrame(URect(0, 0, 220, 20), kGroupFrameStyle, getTitleString().text16());
        int32 next = 20;
        for (int32 i = 0; i < countChildren(); ++i)
            if (UView* view = setupViewOf(getChild(i)))
            {
                moveView(view, 0, next - view->getFrameRect().top);
                next = view->getFrameRect().bottom + 20;
                group->addView(view);
            }
        group->sizeToFit(10, 10);
        return group;
    }
    CmObject* output = *getOutputPortCell();
    if (!output) return channelView;

    auto* group = new UFrame(URect(0, 0, 200, 20), kGroupFrameStyle, getTitleString().text16());
    UValue* portChoice = getPortChoice();
    const URect menuRect(5, 5, 150, 25);
    group->addView(new UOptionMenu(menuRect, portChoice, kPortMenuStyle, kTestOutText.getText()));
    if (channelView && isTopNode())
    {
        moveView(channelView, 10, 30);
        group->addView(channelView);
    }
    else
    {
        if (channelView) channelView->release();
        int32 dx = menuRect.left + 10;
        int32 dy = menuRect.top + 23;
        for (int32 i = 0; i < countChildren(); ++i)
            if (UView* view = setupViewOf(getChild(i)))
            {
                moveView(view, dx, dy);
                dy += view->getHeight() + 3;
                group->addView(view);
            }
    }
    group->sizeToFit(10, 10);
    return group;
}

Veltraxon::String Device::getSetupWindowTitle() const
{
    Veltraxon::String title(getTitleString());
    title.toWideString();
    title.append(u" ");
    title.append(kSetupText.getText());
    return title;
}

UWindow* Device::openSetupWindow(bool anyOutput)
{
    bool found = false;
    for (int32 i = 0; i < countOutputPorts() && !found; ++i)
        if (PPort* port = getOutputPort(i); port && port->isA("Midi::Device::Output"))
            found = anyOutput || !port->getConnection(0);
    if (!found) return nullptr;
    const Veltraxon::String title = getSetupWindowTitle();
    if (UWindow* open = UDesktop::findWindowByTitle(title.text16()))
    {
        open->bringToFront();
        open->activate();
        return open;
    }
    CmObject* made = createView(NodeBase::kSetupViewKind, 0);
    if (!made) return nullptr;
    if (!made->isA("UView"))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* view = static_cast<UView*>(made);
    const int32 width = view->getWidth();
    const int32 height = view->getHeight();
    auto* window = new UWindow(URect(120, 120, 120 + width, 120 + height), 255, title.text16());
    view->setFrameRect(URect(0, 0, width, height), false);
    window->addView(view);
    window->show();
    UDesktop::addWindow(window);
    return window;
}

CmObject* Manager::createView(int32 /*kind*/, int32 /*flags*/)
{
    auto* columns = new UColumnList();
    columns->addColumn(280, kDeviceColumnText.getText(), 10);
    auto* list = new UMatrixView(URect(0, 0, 300, 240), kDefinitionListStyle, new DefinitionList(this), columns, -1,
                                 0);
    list->setRowHeight(18);
    list->setRowCount(countDevices());
    list->setAttachment(UView::kAttachAll);
    return list;
}

UWindow* Manager::openWindow()
{
    const char16* title = kManagerTitle.getText();
    if (UWindow* open = UDesktop::findWindowByTitle(title))
    {
        open->bringToFront();
        open->activate();
        return open;
    }
    auto* view = static_cast<UView*>(createView(0, 0));
    auto* window = new UWindow(URect(80, 80, 80 + view->getWidth(), 80 + view->getHeight()), 255, title);
    window->addView(view);
    window->show();
    UDesktop::addWindow(window);
    return window;
}

} // namespace Midi::Device
