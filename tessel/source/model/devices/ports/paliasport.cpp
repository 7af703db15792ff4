/*
 * Stands in for ports that are absent, and lets the user hand their connections to ports that are
 * present. An alias port answers identity, type, role and names from the descriptor it holds, and
 * posts a message to the port registry when its last connection goes. The dialog's controller
 * wraps each alias in a mapping row, and the informer, which the tree view asks for titles, cells
 * and children, writes the user's choices into those rows. Nothing reaches the ports or the
 * registry until the "modal apply" message makes the controller walk the rows. Rows hold a
 * reference to their alias but none to the chosen target.
 */
#include "model/devices/ports/paliasport.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/ports/pportvalue.h"

#include <cstring>

using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IAudioPort, "2875897F8C954AE698512B5DCC7A0714");

namespace
{

UTranslatedString missingPortsText("Missing Ports");
UTranslatedString mappedPortsText("Mapped Ports");
UTranslatedString mapAlwaysText("Map Always");
UTranslatedString unmappedText("Unmapped");
UTranslatedString directionText("I/O");
UTranslatedString inText("In");
UTranslatedString outText("Out");

constexpr const char16* kMissingPrefix = u"Missing: ";
// The colour of a row without target.
constexpr int32 kUnmappedColor = 12;

// Tree children go to the container with a reference of their own.
void addChild(CmContainer& out, CmObject* child)
{
    // The reference is taken before the child is offered, and given back when the container
    // refuses it, so a refused child keeps the count it came with. A null child adds nothing.
    if (!child) return;
    child->retain();
    if (!out.add(child)) child->releaseRef();
}

// Answers null both for a null object and for an object of another class, so callers test the
// result once instead of checking the class themselves.
PPortMapping* asMapping(CmObject* object)
{
    return object && object->isA("PPortMapping") ? static_cast<PPortMapping*>(object) : nullptr;
}

} // namespace

bool queryAudioPort(Veltraxon::FUnknown* object, Veltraxon::IAudioPort*& out)
{
    // Cleared before anything can fail, so the caller reads null on every false answer. On success
    // the reference added by queryInterface passes to the caller, who has to release it.
    out = nullptr;
    if (!object) return false;
    void* answer = nullptr;
    if (object->queryInterface(Veltraxon::IAudioPort::iid, &answer) != Veltraxon::kResultOk || !answer)
        return false;
    out = static_cast<Veltraxon::IAudioPort*>(answer);
    return true;
}

// ---------------------------------------------------------------------------
// PAliasPort

PAliasPort::PAliasPort(PPortDescriptor* descriptor) : descriptor(descriptor)
{
    // This reference is paired with the release in the destructor; the copy constructor takes one
    // of its own, because copies share the descriptor.
    descriptor->retain();
    String port;
    // The port's name is only the port part of the identity. The text is made wide before text16()
    // is read.
    descriptor->id.getPort(port);
    port.toWideString();
    setName(port.text16());
    // The user name comes with the descriptor; it is no change of the user's.
    assignUserName(descriptor->userName);
    // The direction comes from the identity alone: whatever is not an output identity becomes an
    // input.
    if (!descriptor->id.isOutputID()) flags |= kInput;
    flags |= kMulti;
}

// The role8 buffer is not copied; it starts empty and getRole() fills it when asked.
PAliasPort::PAliasPort(const PAliasPort& other)
    : PPort(other), Veltraxon::IAudioPort(), descriptor(other.descriptor)
{
    descriptor->retain();
}

PAliasPort::~PAliasPort()
{
    descriptor->releaseRef();
}

tresult PAliasPort::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IAudioPort::iid))
    {
        // The reference is counted on the one object behind all its interfaces. The cast matters:
        // IAudioPort is a second base class, so its pointer can differ from the PAliasPort
        // pointer, and the caller needs the one for this interface.
        addRef();
        *obj = static_cast<Veltraxon::IAudioPort*>(this);
        return Veltraxon::kResultOk;
    }
    return PPort::queryInterface(queried, obj);
}

const char8* PAliasPort::getType()
{
    return descriptor->type.text8();
}

bool PAliasPort::getID(PPortID& out)
{
    // Without a valid identity in the descriptor, the alias is identified like an ordinary port.
    if (!descriptor->id.isValid()) return PPort::getID(out);
    out = descriptor->id;
    return true;
}

bool PAliasPort::getDeviceName(String& out)
{
    // The caller's old text is dropped first. An identity whose device part is empty counts as
    // having no device, so the answer is true only together with a usable name.
    out.assign("");
    return descriptor->id.getDevice(out) && !out.isEmpty();
}

const FString& PAliasPort::getSystemName()
{
    // Falls back to the port name set by the constructor when the descriptor has no system name.
    return descriptor->sysName.isEmpty() ? getName() : descriptor->sysName;
}

void PAliasPort::getDisplayName(String& out)
{
    // The base class writes into a local text so that the prefix can go in front: "Out 1" becomes
    // "Missing: Out 1".
    String name;
    PPort::getDisplayName(name);
    out.assign(kMissingPrefix);
    out.append(name);
}

bool PAliasPort::removeConnection(PPort* other)
{
    // A removal the base class refuses ends here, so the message is sent only for a connection
    // that really went. With two connections, the first removal leaves a count of 1 and posts
    // nothing; the second reaches 0 and posts. Without a messenger the removal still succeeds.
    if (!PPort::removeConnection(other)) return false;
    if (getConnectionCount() == 0)
        if (FMessenger* messenger = FMessenger::instance())
        {
            auto* message = new FMessage("CheckAliasPort");
            message->setObject("Port", this, 2);
            messenger->postMessage(static_cast<Veltraxon::IPortRegistry*>(PPortRegistry::instance()), message,
                                   false);
        }
    return true;
}

const char8* PAliasPort::getRole()
{
    // The converted text lives in a member because the caller receives a bare pointer. That
    // pointer holds only until the next getRole() call or the end of the port.
    role8.assign(descriptor->role);
    role8.toMultiByte();
    return role8.text8();
}

// ---------------------------------------------------------------------------
// PPortMapping

PPortMapping::PPortMapping(PAliasPort* alias) : alias(alias)
{
    if (alias) alias->retain();
}

PPortMapping::PPortMapping(const PPortMapping& other)
    : CmObject(other), target(other.target), mapAlways(other.mapAlways), alias(other.alias)
{
    // The alias may be null here and in the destructor, but the controller and the informer use it
    // unchecked, so rows shown in the dialog need a real one.
    if (alias) alias->retain();
}

PPortMapping::~PPortMapping()
{
    if (alias) alias->releaseRef();
}

// ---------------------------------------------------------------------------
// PAliasPortController

PAliasPortController::PAliasPortController(CmContainer& aliasPorts) : mappings(0, 10)
{
    // The rows are created below with new and released nowhere else in this class, so the array
    // has to own them.
    mappings.ownership = 1;
    PPortSortedArray<PStdPortSorterComparer> sorted(0, 10);
    for (int32 i = 0; i < aliasPorts.count(); ++i)
    {
        CmObject* element = aliasPorts.at(i);
        // Only alias ports enter the sorted array, which is what makes the cast back to PAliasPort
        // in the next loop valid.
        if (element && element->isA("PAliasPort")) sorted.add(static_cast<PAliasPort*>(element));
    }
    for (int32 i = 0; i < sorted.count(); ++i)
        mappings.add(new PPortMapping(static_cast<PAliasPort*>(sorted.at(i)->getPort())));
}

PAliasPortController::PAliasPortController(const PAliasPortController& other)
    : FController(other), mappings(other.mappings)
{
}

PPortMapping* PAliasPortController::getMapping(int32 index) const
{
    return asMapping(mappings.at(index));
}

UView* PAliasPortController::createView(const char8* name, FViewNode* node)
{
    // Other view names get null. The tree's data object is this controller, and the informer later
    // recognises it by class to produce the rows.
    if (!name || std::strcmp(name, "Mappings") != 0 || !node) return nullptr;
    auto* tree = new GTree(missingPortsText.getText(), this, GTree::kRetainData);
    auto* informer = new PAliasPortInformer;
    informer->setTree(tree);
    tree->releaseRef(); // the informer holds it
    // The header shows the informer's columns; the controller's root row is
    // hidden, so the mappings are the top rows.
    auto* view = new GTreeView(node->getRect(), informer, GTreeViewerBase::kHideRoot | GTreeViewerBase::kColumnHeader,
                               UScrollView::kAutoVerticalBar | UScrollView::kAutoHorizontalBar, 0);
    view->setSteps(GTreeViewer::getRowHeight(), GTreeViewer::getRowHeight());
    informer->releaseRef(); // the viewer holds it
    return view;
}

bool PAliasPortController::notify(FMessage& message)
{
    // Choices made in the dialog only change the rows, so closing it without this message leaves
    // connections and registry as they were.
    if (!message.isMessage("modal apply")) return FController::notify(message);
    apply();
    return true;
}

void PAliasPortController::apply()
{
    PPortRegistry* registry = PPortRegistry::instance();
    for (int32 i = 0; i < countMappings(); ++i)
    {
        PPortMapping* mapping = getMapping(i);
        // A row without a target is skipped entirely, even if its mapAlways is still set.
        if (!mapping->target) continue;
        mapping->target->takeOverConnections(mapping->getAlias());
        if (!mapping->mapAlways) continue;
        // The identity mapping runs from the missing port to the chosen one and needs an identity
        // on both sides. The alias can still be asked after its connections have moved, because
        // the row holds a reference to it.
        PPortID source, dest;
        if (mapping->getAlias()->getID(source) && mapping->target->getID(dest))
            registry->addMapping(source, dest);
    }
}

// ---------------------------------------------------------------------------
// PAliasPortInformer

const char16* PAliasPortInformer::getTitle(CmObject* object)
{
    // One static buffer serves every call, so a returned title is valid only until the next
    // getTitle() call. Unknown objects get an empty title.
    static String text;
    text.assign(u"");
    if (object && object->isA("PAliasPortController"))
        text.assign(missingPortsText.getText());
    else if (PPortMapping* mapping = asMapping(object))
    {
        PAliasPort* alias = mapping->getAlias();
        String display, device;
        alias->getDisplayName(display);
        // Audio rows name the device first: device "Box" and port "Out 1" give "Box - Missing: Out
        // 1". Other types, and audio aliases without a device name, show the display name alone.
        if (alias->isType("audio") && alias->getDeviceName(device))
        {
            text.assign(device);
            text.append(u" - ");
        }
        text.append(display);
    }
    else if (object && object->isA("PPort"))
    {
        auto* port = static_cast<PPort*>(object);
        // A connected port is titled by the device node that owns it, which tells the user what is
        // affected; a port without such an owner shows its own name.
        FNode* owner = port->getOwner();
        if (owner && owner->isA("PDeviceNode"))
            text.assign(static_cast<PDeviceNode*>(owner)->getTitleString());
        else
            port->getDisplayName(text);
    }
    text.toWideString();
    return text.text16();
}

int32 PAliasPortInformer::getObjectIcon(CmObject* object, bool /*open*/, UBitmap*& icon)
{
    icon = nullptr;
    PPortMapping* mapping = asMapping(object);
    if (!mapping) return 0;
    if (mapping->getAlias()->isType("audio"))
        icon = UBitmap::getBitmap("bmAudioTrack");
    else if (mapping->getAlias()->isType("midi"))
        icon = UBitmap::getBitmap("bmMidiTrack");
    return icon ? 1 : 0;
}

bool PAliasPortInformer::setupColumns(CmObject* /*object*/, UColumnList& list, int32 flag)
{
    if (flag != 0) return false;
    // Numbers follow the order of adding: kNameColumn, kDirectionColumn, kTargetColumn, kMapAlwaysColumn.
    list.addColumn(250, missingPortsText.getText(), 0);
    list.addColumn(35, directionText.getText(), 30);
    list.addColumn(150, mappedPortsText.getText(), 0);
    list.addColumn(80, mapAlwaysText.getText(), 0);
    return true;
}

bool PAliasPortInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column,
                                  int32 /*extra*/)
{
    PPortMapping* mapping = asMapping(entry ? entry->getDataObject() : nullptr);
    // The name column is declined here, since its text comes from getTitle().
    if (!mapping || column < kDirectionColumn || column > kMapAlwaysColumn) return false;
    PAliasPort* alias = mapping->getAlias();
    UScheme* scheme = UScheme::current();
    UColor fill;
    // Colour and text both turn the direction round: an alias that is an output gets the input
    // colour and reads "In". The two choices have to stay in step.
    if (scheme->getColor(alias->isOutput() ? "inputPortColor" : "outputPortColor", fill))
    {
        port.setBrush(UBrush(fill));
        port.fillRect(cell);
    }
    switch (column)
    {
    case kDirectionColumn:
        port.drawString(alias->isOutput() ? inText.getText() : outText.getText(), cell, UDrawPort::kAlignLeft,
                        0);
        break;
    case kTargetColumn:
        if (mapping->target)
        {
            String name;
            mapping->target->getDisplayName(name);
            name.toWideString();
            port.drawString(name.text16(), cell, UDrawPort::kAlignLeft, 0);
        }
        else
        {
            port.setPenColor(kUnmappedColor);
            port.drawString(unmappedText.getText(), cell, UDrawPort::kAlignLeft, 0);
        }
        break;
    case kMapAlwaysColumn:
        // The box appears only once a target is chosen, matching onCellClick(), which ignores
        // clicks in this column until then.
        if (mapping->target)
        {
            scheme->drawCheckBoxFrame(port, cell);
            if (mapping->mapAlways) scheme->drawCheckMark(port, cell);
        }
        break;
    default:
        break;
    }
    return true;
}

bool PAliasPortInformer::onCellClick(GTreeEntry* entry, const URect& cell, int32 column,
                                     GTreeViewerBase* /*viewer*/, int32 modifiers)
{
    PPortMapping* mapping = asMapping(entry ? entry->getDataObject() : nullptr);
    // A click with modifier bit 2 or 4 set is left unhandled, so it neither opens the menu nor
    // toggles the box.
    if (!mapping || (modifiers & (2 | 4))) return false;
    if (column == kTargetColumn)
    {
        choosePort(mapping, cell);
        return true;
    }
    if (column == kMapAlwaysColumn && mapping->target)
    {
        mapping->mapAlways = !mapping->mapAlways;
        redraw(mapping);
        return true;
    }
    return false;
}

void PAliasPortInformer::choosePort(PPortMapping* mapping, const URect& cell)
{
    PAliasPort* alias = mapping->getAlias();
    // Only ports of the alias's own direction and type are offered, as the target has to take over
    // its connections.
    PPortFilter filter(alias->isOutput() ? PPortFilter::kOutputs : PPortFilter::kInputs, alias->getType());
    // A port cannot stand in for a port its own device uses.
    for (int32 i = 0; i < alias->getConnectionCount(); ++i)
    {
        PPort* user = alias->getConnection(i);
        FNode* owner = user->getOwner();
        if (!owner || !owner->isA("PDevice")) continue;
        auto* device = static_cast<PDevice*>(owner);
        // A connected port faces the alias, so its opposite direction is the alias's direction.
        // For an output alias feeding a device's input, the device's outputs are excluded;
        // otherwise the device could be connected to itself.
        const bool outputs = !user->isOutput();
        const int32 count = outputs ? device->countOutputPorts() : device->countInputPorts();
        for (int32 p = 0; p < count; ++p)
            filter.excludePort(outputs ? device->getOutputPort(p) : device->getInputPort(p));
    }
    auto* value = new PPortValue(nullptr, filter);
    // The menu starts from the current choice, which is null for a row still unmapped. If popup()
    // answers false, the row keeps its target.
    value->selectPort(mapping->target);
    if (value->popup(UPoint{cell.left, cell.bottom}))
    {
        mapping->target = value->portOfValue();
        redraw(mapping);
    }
    value->releaseRef();
}

bool PAliasPortInformer::isFolder(CmObject* object, GTreeEntry* /*parent*/)
{
    // Everything except a port counts as a folder, a null object included.
    return !(object && object->isA("PPort"));
}

bool PAliasPortInformer::getSubObjects(CmObject* object, CmContainer& out, int32& /*options*/)
{
    // The container may already hold objects, so the answer compares counts instead of testing for
    // emptiness.
    const int32 before = out.count();
    if (object && object->isA("PAliasPortController"))
    {
        auto* controller = static_cast<PAliasPortController*>(object);
        for (int32 i = 0; i < controller->countMappings(); ++i)
            addChild(out, controller->getMapping(i));
    }
    else if (PPortMapping* mapping = asMapping(object))
        for (int32 i = 0; i < mapping->getAlias()->getConnectionCount(); ++i)
            addChild(out, mapping->getAlias()->getConnection(i));
    return out.count() > before;
}

int32 PAliasPortInformer::hasSubObjects(CmObject* object, bool foldersOnly)
{
    // The controller answers 1 even when it has no rows. A mapping's children are ports, which are
    // not folders, so a query for folders only gets 0 from it.
    if (object && object->isA("PAliasPortController")) return 1;
    if (PPortMapping* mapping = asMapping(object))
        return !foldersOnly && mapping->getAlias()->isConnected() ? 1 : 0;
    return 0;
}
