/*
 * Point markers and range markers share one implementation here: the range class derives from the
 * point class and differs in its length, its kinds and the state of kPointMarkerFlag. Static
 * initialisation hands the host classes a registrar that ties two identifiers to the two
 * factories. Loading goes through readMarker for both classes, and each readBinary then puts the
 * flag into the state its class needs.
 */
#include "model/markers/mmarkerevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"

#include <strings.h>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IMarkerObject, "6D1C3A2E9B4F4E7A8C5D2F1B0A9E8D71");
constinit const FUID MRangeMarkerEvent::kClassId = FUID::fromHex("C47E0B5A3D2F4A1C9E6B8D7F2A1C5E93");

CM_IMPLEMENT_CLASS(MMarkerEvent, MEvent, 1);
CM_IMPLEMENT_CLASS(MRangeMarkerEvent, MMarkerEvent, 1);

namespace
{

FUnknown* makePointMarker()
{
    // The cast selects the IMarkerObject base, so the pointer handed out is that interface's
    // address and not necessarily the event's.
    return static_cast<IMarkerObject*>(new MMarkerEvent);
}

FUnknown* makeRangeMarker()
{
    return static_cast<IMarkerObject*>(new MRangeMarkerEvent);
}

void registerMarkerClasses()
{
    FHostClasses::registerClass(IMarkerObject::iid, makePointMarker);
    FHostClasses::registerClass(MRangeMarkerEvent::kClassId, makeRangeMarker);
}

struct MarkerClassRegistration
{
    MarkerClassRegistration() { FHostClasses::addRegistrar(registerMarkerClasses); }
} gMarkerClassRegistration;

} // namespace

// ---------------------------------------------------------------------------
// Point markers

MMarkerEvent::MMarkerEvent()
{
    flags |= kPointMarkerFlag | kMarkerFlags;
}

// The defaulted copy constructor of MRangeMarkerEvent runs through here too, so copied range
// markers also carry the mark.
MMarkerEvent::MMarkerEvent(const MMarkerEvent& other)
    : MEvent(other), start(other.start), name(other.name), id(other.id)
{
    setInt(kCopyMarkId, 1);
}

tresult MMarkerEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMarkerObject::iid))
    {
        // The reference belongs to the caller, who must release it.
        addRef();
        *obj = static_cast<IMarkerObject*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

bool MMarkerEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "marker") == 0) return true;
    return MEvent::isKindOf(kind);
}

void MMarkerEvent::setName(const char16* text)
{
    name.assign(text ? text : u"");
}

void MMarkerEvent::clearCopyMark()
{
    if (getIntOrZero(kCopyMarkId) != 0) removeAttribute(kCopyMarkId);
}

bool MMarkerEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Name, identifier, event part: readMarker reads in this same order, so the two must change
    // together.
    if (!stream || !name.writeBinary(archive) || !stream->writeInt32(id)) return false;
    return MEvent::writeBinary(archive) && archive.getError() == 0;
}

bool MMarkerEvent::readMarker(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.readBinary(archive) || !stream->readInt32(id)) return false;
    // A record cut short in the event's part fails; the stream's end alone
    // sets no archive error.
    return MEvent::readBinary(archive) && archive.getError() == 0;
}

bool MMarkerEvent::readBinary(FArchive& archive)
{
    const bool read = readMarker(archive);
    // Set after the read, and even when it failed, so the flag does not depend on what was loaded.
    flags |= kPointMarkerFlag;
    return read;
}

bool MMarkerEvent::storeAttributes(FAttributes& list)
{
    MEvent::storeAttributes(list);
    list.setWideString("Name", name.text16());
    list.setInt64("ID", static_cast<int64>(id));
    return true;
}

bool MMarkerEvent::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    // A missing "Name" or "ID" leaves the current value in place.
    if (list.getString("Name", text)) name.assign(text.text16());
    int64 stored = 0;
    if (list.getInt64("ID", stored)) id = static_cast<int32>(stored);
    MEvent::restoreAttributes(list);
    // A restored range marker keeps the flag clear, as construction and the
    // binary load leave it.
    if (!isA("MRangeMarkerEvent")) flags |= kPointMarkerFlag;
    return true;
}

// ---------------------------------------------------------------------------
// Range markers

MRangeMarkerEvent::MRangeMarkerEvent()
{
    // The base constructor has already run and set the flag, so it has to be cleared here.
    flags &= ~kPointMarkerFlag;
}

bool MRangeMarkerEvent::readBinary(FArchive& archive)
{
    // Calling MMarkerEvent::readBinary instead would set the point flag again.
    const bool read = readMarker(archive);
    flags &= ~kPointMarkerFlag;
    return read;
}

bool MRangeMarkerEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "range") == 0) return true;
    // A range marker therefore answers to "range" and to "marker", in upper or lower case.
    return MMarkerEvent::isKindOf(kind);
}
