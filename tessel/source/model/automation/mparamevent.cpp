/*
 * Implements an automation point, a position with a value and an optional mark that the curve ends
 * there, and two commands that change the value or the mark. setValue either applies a value at
 * once or adds a command to the project edit it is given. Both commands swap their stored state
 * with the point's, so running one again takes it back. The point stores itself as named
 * attributes or in binary form, where readBinary must follow the order of writeBinary and also
 * accepts earlier class versions.
 */
#include "model/automation/mparamevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pprojectedit.h"

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IParameterObject, "501B33DDB7174533B793E1408425375F");

CM_IMPLEMENT_CLASS(MParamEvent, MEvent, 2);
CM_IMPLEMENT_CLASS(MParamValueCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MParamEndPointCommand, MCommand, 0);

namespace
{

FUnknown* makeParamEvent()
{
    // The cast picks the IParameterObject base, so the pointer handed out belongs to the interface
    // id registered below.
    return static_cast<IParameterObject*>(new MParamEvent);
}

void registerParamEventClass()
{
    FHostClasses::registerClass(IParameterObject::iid, makeParamEvent);
}

// The global instance hands over the registrar during static initialization, so nothing else has
// to call it.
struct ParamEventClassRegistration
{
    ParamEventClassRegistration() { FHostClasses::addRegistrar(registerParamEventClass); }
} gParamEventClassRegistration;

// A project edit that collects commands; null when changes are made at once.
PProjectEdit* collectingEdit(FUnknown* edit)
{
    auto* projectEdit = static_cast<PProjectEdit*>(CmObject::castFromUnknown(edit, "PProjectEdit"));
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

// The content node wins if there is one. context must not be null; setValue checks it before
// calling.
MDataNode* nodeOf(MContext* context)
{
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

void collect(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

} // namespace

// ---------------------------------------------------------------------------
// The point

MParamEvent::MParamEvent(double position, float value, bool endPoint) : position(position), value(value)
{
    flags |= kPointFlag;
    if (endPoint) flags |= kEndPointFlag;
    // A point has no length of its own to change; getLength derives it from the next point.
    setSizable(false);
    setMutable(false);
}

// The end mark is carried over explicitly. The recorder makes its hold point with this copy and
// then sets the mark anew.
MParamEvent::MParamEvent(const MParamEvent& other)
    : MEvent(other), IParameterObject(), position(other.position), value(other.value)
{
    setFlag(kEndPointFlag, other.isEndPoint());
}

tresult MParamEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IParameterObject::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IParameterObject*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

// The length reaches to the next point: 1.0 followed by 1.5 gives 0.5. The last point, or one
// without a parent, gets kLastPointLength.
double MParamEvent::getLength() const
{
    MDataNode* node = getParentNode();
    if (!node) return kLastPointLength;
    // A list node links its events; an array node is asked by index.
    if (node->isA("MListNode"))
    {
        auto* next = static_cast<MEvent*>(getNext());
        return next ? next->getStart() - position : kLastPointLength;
    }
    // Stops one short of the end, so the last point drops through to the constant below.
    for (int32 i = 0, n = node->count(); i + 1 < n; ++i)
    {
        if (node->eventAt(i) != this) continue;
        MEvent* next = node->eventAt(i + 1);
        return next ? next->getStart() - position : kLastPointLength;
    }
    return kLastPointLength;
}

// Thousandths, cut off rather than rounded: 0.5 gives 500 and 0.9996 gives 999.
int32 MParamEvent::getExtraInteger() const
{
    return static_cast<int32>(value * 1000.0f);
}

// Returns 0 on success and 2 when a command is to be collected but context is no MContext. In the
// collecting case the point keeps its value until the command runs. The direct case changes the
// value without notifying the node.
int32 MParamEvent::setValue(FUnknown* context, float newValue, FUnknown* edit)
{
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        auto* owner = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        if (!owner) return 2;
        projectEdit->addCommand(new MParamValueCommand(this, nodeOf(owner), newValue));
        return 0;
    }
    value = newValue;
    return 0;
}

bool MParamEvent::storeAttributes(FAttributes& list)
{
    list.setFloat("Start", position);
    list.setFloat("Value", static_cast<double>(value));
    // Written only when set; restoreAttributes takes a missing entry as no mark.
    if (isEndPoint()) list.setInt("IsCurveEnd", 1);
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

bool MParamEvent::restoreAttributes(FAttributes& list)
{
    double start = 0.0;
    // A missing start or value leaves the member as it was.
    if (list.getFloat("Start", start)) position = start;
    float stored = 0.0f;
    if (list.getFloat("Value", stored)) value = stored;
    int32 end = 0;
    setEndPoint(list.getInt("IsCurveEnd", end) && end != 0);
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this), nullptr, false);
    return true;
}

bool MParamEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeDouble(position) || !stream->writeFloat(value)) return false;
    // The mark travels in the attribute list only for the duration of the write.
    const bool end = isEndPoint();
    if (end) setInt(kTerminatorId, 1);
    const bool written = IDList::writeBinary(archive);
    // Comes off even when the write failed, so the event's own attributes end up without the
    // temporary entry.
    if (end) removeAttribute(kTerminatorId);
    return written && archive.getError() == 0;
}

bool MParamEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 classVersion = archive.getClassVersion("MParamEvent");
    // Version 0 has a tag in front of the position, which is kept as an attribute. Version 1 ends
    // after the value, and later ones add the attribute list with the end mark.
    if (classVersion == 0)
    {
        int32 tag = 0;
        if (!stream->readInt32(tag)) return false;
        setInt(kOldTagId, tag);
    }
    double start = 0.0;
    float stored = 0.0f;
    if (!stream->readDouble(start)) return false;
    position = start;
    if (!stream->readFloat(stored)) return false;
    value = stored;
    if (classVersion > 1)
    {
        // An extra value naming this event would make it hold itself.
        {
            const FArchive::ClosedTo closed(archive, this);
            if (!IDList::readBinary(archive)) return false;
        }
        int64 mark = 0;
        // Turns the travelling attribute back into the flag and takes it out, the reverse of
        // writeBinary.
        if (getInt(kTerminatorId, mark))
        {
            if (mark > 0) setEndPoint(true);
            removeAttribute(kTerminatorId);
        }
    }
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Commands

MParamValueCommand::MParamValueCommand(MParamEvent* point, MDataNode* node, float value)
    : point(point), node(node), value(value)
{
}

void MParamValueCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, point);
}

// Swaps the values: with 0.2 in the point and 0.7 in the command, the first run leaves 0.7 in the
// point and 0.2 here, and the next run restores 0.2. The node hears of the event before the change
// and is marked changed after it.
void MParamValueCommand::doIt()
{
    if (!point) return;
    if (node) node->notifyEventChanged(point, true);
    const float previous = point->getParamValue();
    point->setParamValue(value);
    value = previous;
    if (node) node->changed(1);
}

// The newer command can be dropped without copying its value. After 0.2 to 0.5 to 0.7 this command
// still holds 0.2 and the point holds 0.7, so one swap undoes both. newer must be of this class,
// as the cast does not check.
bool MParamValueCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MParamValueCommand*>(newer);
    return other && other->point == point && other->node == node;
}

MParamEndPointCommand::MParamEndPointCommand(MParamEvent* point, MDataNode* node, bool endPoint)
    : point(point), node(node), endPoint(endPoint ? 1 : 0)
{
}

void MParamEndPointCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, point);
}

// The same swap for the mark, so one method serves for doing and undoing.
void MParamEndPointCommand::doIt()
{
    if (!point) return;
    if (node) node->notifyEventChanged(point, true);
    const bool previous = point->isEndPoint();
    point->setEndPoint(endPoint != 0);
    endPoint = previous ? 1 : 0;
    if (node) node->changed(1);
}

// As with the value command, the older one already holds the mark from before both changes.
bool MParamEndPointCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MParamEndPointCommand*>(newer);
    return other && other->point == point && other->node == node;
}
