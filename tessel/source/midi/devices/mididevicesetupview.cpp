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
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/midivalueeditors.h"

#include <algorithm>
#include <vector>

namespace Midi::Device
{

namespace
{

const UTranslatedString kSetupText(u"Setup");
const UTranslatedString kTestOutText(u"Test Out");
const UTranslatedString kDeviceColumnText(u"Device");
const UTranslatedString kValueColumnText(u"Message Values");
// openWindow() uses this text twice, as the title of the window it makes and as the key by which
// it finds that window when it is already open.
const UTranslatedString kManagerTitle(Manager::kWindowTitle);

// The manager's list: a definition per row, shown by its display name.
class DefinitionList : public UMatrixDef
{
public:
    // The list holds a reference to the manager for as long as it lives, so drawing and clicking
    // can use the pointer without a check.
    explicit DefinitionList(Manager* shown) : manager(shown) { manager->retain(); }
    // The copied pointer needs a reference of its own, because the destructor of each copy gives
    // one back.
    DefinitionList(const DefinitionList& other) : UMatrixDef(other), manager(other.manager) { manager->retain(); }
    ~DefinitionList() override { manager->releaseRef(); }
    CmObject* clone() const override { return new DefinitionList(*this); }

    // Only column 0 has content. For any other column, and for a row where getDevice() returns
    // null, the answer is false and nothing is drawn.
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        Device* device = column == 0 ? manager->getDevice(row) : nullptr;
        if (!device) return false;
        port.drawString(device->getTitleString().text16(), cell, UDrawDevice::kAlignLeft, 3);
        return true;
    }
    // Passes true, so the setup window opens for a device whose outputs are already connected too.
    // The click counts as handled only when a window came back.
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

// The values of the definition's own messages whose bit layout the user
// edits, one row each; a click opens the value's bit-layout editor. The
// built-in messages are shared by every definition and are not offered.
class ValueList : public UMatrixDef
{
public:
    // Each row owns one reference to its creator and one to its value. The text is the cell's
    // label and also the title by which openEditor() finds the row's window.
    struct Row
    {
        Midi::Message::Creator* creator;
        Midi::Message::EditingValue* value;
        Veltraxon::String text;
    };

    // The rows are gathered once, here. A value that joins the tree later does not appear in this
    // list, and a null root leaves it empty.
    explicit ValueList(NodeBase* root)
    {
        if (root) collect(root);
    }
    // Copying the vector copies bare pointers, so every row of the copy takes its own two
    // references. Without them the two destructors would release the same ones twice.
    ValueList(const ValueList& other) : UMatrixDef(other), rows(other.rows)
    {
        for (Row& row : rows)
        {
            row.creator->retain();
            row.value->retain();
        }
    }
    ~ValueList() override
    {
        for (Row& row : rows)
        {
            row.value->releaseRef();
            row.creator->releaseRef();
        }
    }
    CmObject* clone() const override { return new ValueList(*this); }

    int32 countRows() const { return static_cast<int32>(rows.size()); }
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        // The row comes from the view, so it is checked against the rows held here before it is
        // used as an index.
        if (column != 0 || row < 0 || row >= countRows()) return false;
        port.drawString(rows[row].text.text16(), cell, UDrawDevice::kAlignLeft, 3);
        return true;
    }
    bool getRowText(int32 row, Veltraxon::String& text) override
    {
        if (row < 0 || row >= countRows()) return false;
        text = rows[row].text;
        return true;
    }
    // A row without an editor view leaves the click unhandled.
    bool cellClicked(const URect&, int32, int32 row, bool) override { return openEditor(row) != nullptr; }

    // The editor's window, titled with the row's text; one per row.
    UWindow* openEditor(int32 row)
    {
        if (row < 0 || row >= countRows()) return nullptr;
        const Row& chosen = rows[row];
        // The search goes by title alone, so the text given here and the title of the new window
        // below have to stay the same string.
        if (UWindow* open = UDesktop::findWindowByTitle(chosen.text.text16()))
        {
            open->bringToFront();
            open->activate();
            return open;
        }
        // The class names are tested because each of the two controllers is cast to its own type
        // before createEditView() is called. An editor of another class leaves the view null.
        CmObject* editor = chosen.value->createEditor(nullptr, chosen.creator);
        UView* view = nullptr;
        if (editor && editor->isA("Midi::Message::MidiGeneralValueController"))
            view = static_cast<Midi::Message::MidiGeneralValueController*>(editor)->createEditView();
        else if (editor && editor->isA("Midi::Message::MidiSimpleValueController"))
            view = static_cast<Midi::Message::MidiSimpleValueController*>(editor)->createEditView();
        // The view's frame keeps the editor.
        if (editor) editor->releaseRef();
        // Covers all three ways to end without a view: no editor, an editor of another class, and
        // an editor that made no view.
        if (!view) return nullptr;
        // The window takes the view's size, offset by 160 in both directions. A view of 300 by 200
        // gives the rectangle 160, 160, 460, 360.
        auto* window = new UWindow(URect(160, 160, 160 + view->getWidth(), 160 + view->getHeight()), 255,
                                   chosen.text.text16());
        window->addView(view);
        window->show();
        UDesktop::addWindow(window);
        return window;
    }

private:
    // A value of a built-in message (a parameter's creator shares the values
    // of the built-in one it was made from).
    static bool isBuiltIn(Midi::Message::Value* value)
    {
        // Compares addresses, not contents. A parameter's own creator may hold the very value
        // objects of a built-in one, and such a value has to be recognised whichever creator it
        // was reached through.
        for (int32 i = 0; i < Midi::Message::countBuiltInCreators(); ++i)
            if (Midi::Message::Creator* builtIn = Midi::Message::getBuiltInCreatorAt(i))
                for (int32 j = 0; j < builtIn->countValues(); ++j)
                    if (builtIn->getValueAt(j) == value) return true;
        return false;
    }
    // Walks the tree depth first: the rows of a node's own parameters come before those of its
    // children, which the function reaches by calling itself.
    void collect(NodeBase* node)
    {
        for (int32 i = 0; i < node->countParameters(); ++i)
        {
            ParameterBase* parameter = node->getParameterAt(i);
            Midi::Message::NamedCreator* creator = parameter ? parameter->getCreator() : nullptr;
            if (!creator) continue;
            for (int32 j = 0; j < creator->countValues(); ++j)
            {
                Midi::Message::Value* value = creator->getValueAt(j);
                // This test also carries the cast below. Only objects of these two value classes
                // are treated as EditingValue; everything else, and every built-in value, is
                // passed over.
                if (!value || !(value->isA("Midi::Message::GeneralValue") || value->isA("Midi::Message::SimpleValue")) ||
                    isBuiltIn(value))
                    continue;
                auto* editing = static_cast<Midi::Message::EditingValue*>(value);
                Veltraxon::String text(parameter->getDisplayName());
                text.toWideString();
                text.append(u": ");
                Veltraxon::String name(editing->getUserName());
                // The name falls back in steps: the user's name, then the name for the value's
                // tag, then its position counted from one. For a parameter shown as "Cutoff", a
                // second value with neither name becomes "Cutoff: Value 2".
                if (name.isEmpty())
                    if (const char* kind = Midi::Message::getValueTagName(editing->getTag())) name = kind;
                if (name.isEmpty()) name.printf("Value %d", j + 1);
                name.toWideString();
                text.append(name.text16());
                // The row's two references, which the destructor releases.
                creator->retain();
                editing->retain();
                rows.push_back({creator, editing, text});
            }
        }
        // A child that is not a NodeBase is skipped together with everything below it.
        for (int32 i = 0; i < node->countChildren(); ++i)
            if (FNode* child = node->getChild(i); child && child->isA("Midi::Device::NodeBase"))
                collect(static_cast<NodeBase*>(child));
    }

    std::vector<Row> rows;
};

// Shared by the manager's device list and the value list in the setup window, so a change here
// alters both.
constexpr uint64 kDefinitionListStyle = UScrollView::kHeader | UMatrixView::kRowSelection | UMatrixView::kSingleSelection |
                                        UMatrixView::kClickSelects | UMatrixView::kHorizontalGrid;

constexpr int32 kGroupFrameStyle = 3;
constexpr int32 kPortMenuStyle = 32;
constexpr int32 kBankMenuStyle = 33;

// Shifts all four edges by the same amounts, so the size stays. Moving 0, 0, 60, 18 by 10 and 30
// gives 10, 30, 70, 48.
void moveView(UView* view, int32 dx, int32 dy)
{
    const URect& at = view->getFrameRect();
    view->setFrameRect(URect(at.left + dx, at.top + dy, at.right + dx, at.bottom + dy), false);
}

// Returns the child's setup view, which the caller then owns, or null when the child is no
// NodeBase or makes no view. An object that is not a view is released here, so callers need not
// tell the cases apart.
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

// Returns null for a node that is not a channel root.
UView* NodeBase::createLineView()
{
    if (!isChannelRoot()) return nullptr;
    auto* line = new UView(URect(0, 0, 60, 18));
    line->addView(new ULabel(URect(0, 0, 60, 18), getTitleString().text16()));
    // The pop-up needs both a device and a bank choice; otherwise the line shows the name alone.
    // It starts at 70, ten beyond the label's right edge.
    if (getDevice())
        if (UValue* banks = getBankChoice())
            line->addView(new UOptionMenu(URect(70, 0, 170, 16), banks, kBankMenuStyle));
    // The line was made 60 wide while the pop-up reaches to 170, so it has to be fitted to its
    // contents before a parent reads its size.
    line->sizeToFit(0, 0);
    return line;
}

// Builds the view of a whole subtree, since setupViewOf() calls this function again for each
// child. The result depends on the node: a frame with a port pop-up, a frame that only groups, a
// bare channel line, or null when there is nothing to show.
CmObject* NodeBase::createView(int32 kind, int32 /*flags*/)
{
    if (kind != kSetupViewKind) return nullptr;
    UView* channelView = isChannelRoot() ? createLineView() : nullptr;
    if (!hasPorts())
    {
        // A node without ports that is not the top one yields its channel line or null. Its
        // children are not visited in that case, so ports further down do not show through it.
        if (channelView || !isTopNode()) return channelView;
        // A top node without ports groups the views of its nodes.
        auto* group = new UFrame(URect(0, 0, 220, 20), kGroupFrameStyle, getTitleString().text16());
        // The first view starts at 20 and each later one 20 below the bottom of the one before.
        // Views 40 and 50 high end up at 20 to 60 and at 80 to 130.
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
    // Without an output there is nothing to connect, so the frame is left out and only the channel
    // line, if any, is returned.
    if (!output) return channelView;

    auto* group = new UFrame(URect(0, 0, 200, 20), kGroupFrameStyle, getTitleString().text16());
    UValue* portChoice = getPortChoice();
    const URect menuRect(5, 5, 150, 25);
    group->addView(new UOptionMenu(menuRect, portChoice, kPortMenuStyle, kTestOutText.getText()));
    // A top node that is a channel root shows its channel line under the pop-up, at 30 where the
    // pop-up ends at 25. Its children are not walked.
    if (channelView && isTopNode())
    {
        moveView(channelView, 10, 30);
        group->addView(channelView);
    }
    else
    {
        // The children take the place of the channel line here, and since no parent view has taken
        // it over it is released.
        if (channelView) channelView->release();
        // The children start at 15 across and 28 down. A first view 40 high puts the second at 28
        // + 40 + 3 = 71.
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

// A device titled "Synth" gives "Synth Setup". openSetupWindow() looks an open window up by this
// string.
Veltraxon::String Device::getSetupWindowTitle() const
{
    Veltraxon::String title(getTitleString());
    title.toWideString();
    title.append(u" ");
    title.append(kSetupText.getText());
    return title;
}

// Opens the window only when there is an output to set up: with anyOutput any Output port will do,
// without it one that has no first connection. Null means there was none, or that no view could be
// made.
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
    // Goes through Device::createView() to the root node, so a device without a root node ends
    // here with null.
    CmObject* made = createView(NodeBase::kSetupViewKind, 0);
    if (!made) return nullptr;
    if (!made->isA("UView"))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* view = static_cast<UView*>(made);
    // The size is read first and the view then moved to the origin, where it fills the upper part
    // of the window.
    int32 width = view->getWidth();
    int32 height = view->getHeight();
    view->setFrameRect(URect(0, 0, width, height), false);
    // Below the ports, the values of the definition's messages.
    auto* values = new ValueList(getRootNode());
    UMatrixView* valueList = nullptr;
    if (values->countRows() > 0)
    {
        width = std::max(width, 240);
        auto* columns = new UColumnList();
        columns->addColumn(width - 20, kValueColumnText.getText(), 10);
        // Room for at most eight rows of 18 plus 24. Three rows give 78, while twenty give the
        // same 168 as eight.
        const int32 listHeight = std::min(values->countRows(), 8) * 18 + 24;
        // The list's top is the height so far, which puts it right under the ports. The height may
        // grow only after this.
        valueList = new UMatrixView(URect(0, height, width, height + listHeight), kDefinitionListStyle, values,
                                    columns, -1, 0);
        valueList->setRowHeight(18);
        valueList->setRowCount(values->countRows());
        height += listHeight;
    }
    else
        values->releaseRef();
    auto* window = new UWindow(URect(120, 120, 120 + width, 120 + height), 255, title.text16());
    window->addView(view);
    if (valueList) window->addView(valueList);
    window->show();
    UDesktop::addWindow(window);
    return window;
}

// Makes the same list whatever kind is asked for.
CmObject* Manager::createView(int32 /*kind*/, int32 /*flags*/)
{
    auto* columns = new UColumnList();
    columns->addColumn(280, kDeviceColumnText.getText(), 10);
    auto* list = new UMatrixView(URect(0, 0, 300, 240), kDefinitionListStyle, new DefinitionList(this), columns, -1,
                                 0);
    list->setRowHeight(18);
    // The number of rows is taken once, when the view is made.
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
    // The cast relies on createView() above returning a matrix view.
    auto* view = static_cast<UView*>(createView(0, 0));
    auto* window = new UWindow(URect(80, 80, 80 + view->getWidth(), 80 + view->getHeight()), 255, title);
    window->addView(view);
    window->show();
    UDesktop::addWindow(window);
    return window;
}

} // namespace Midi::Device
