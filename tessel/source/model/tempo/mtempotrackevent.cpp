#include "model/tempo/mtempotrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::ISignatureObject, "B2D4F6A8C0E24A6C8E0A2C4E6A8C0E11");

CM_IMPLEMENT_ABSTRACT_CLASS(MGlobalTrackEvent, MTrackEvent, 1);
CM_IMPLEMENT_CLASS(MTempoTrackEvent, MGlobalTrackEvent, 1);
CM_IMPLEMENT_CLASS(MSignatureTrackEvent, MGlobalTrackEvent, 1);
CM_IMPLEMENT_CLASS(MTimeSignatureEvent, MEvent, 1);

namespace
{

constexpr double kTicksPerQuarter = 480.0;

FUnknown* makeSignatureObject()
{
    return static_cast<ISignatureObject*>(new MTimeSignatureEvent);
}

void registerSignatureObject()
{
    FHostClasses::registerClass(ISignatureObject::iid, makeSignatureObject);
}

struct SignatureObjectRegistration
{
    SignatureObjectRegistration() { FHostClasses::addRegistrar(registerSignatureObject); }
} gSignatureObjectRegistration;

} // namespace

// ---------------------------------------------------------------------------

MGlobalTrackEvent::MGlobalTrackEvent(const char16* nodeName)
{
    MDataNode* node = new MListNode(nodeName);
    setChildNode(node);
    node->releaseRef();
}

MGlobalTrackEvent::MGlobalTrackEvent(const MGlobalTrackEvent& other)
    : MTrackEvent(other), start(other.start), length(other.length)
{
    if (other.child)
    {
        MDataNode* node = new MListNode(other.child->getName().text16());
        setChildNode(node);
        node->releaseRef();
    }
}

MGlobalTrackEvent::~MGlobalTrackEvent()
{
    setChildNode(nullptr);
}

bool MGlobalTrackEvent::setChildNode(MDataNode* node)
{
    if (node == child) return true;
    if (node)
    {
        node->retain();
        node->addOwner(this);
    }
    if (child)
    {
        child->removeOwner(this);
        child->releaseRef();
    }
    child = node;
    return true;
}

MDataNode* MGlobalTrackEvent::getChildNode() const
{
    return child;
}

// ---------------------------------------------------------------------------

MTempoTrackEvent::MTempoTrackEvent(float tempo) : MGlobalTrackEvent(u"Tempo Track"), tempo(tempo >= 1.f ? tempo : 120.f)
{
}

tresult MTempoTrackEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ITempoTrack::iid))
    {
        addRef();
        *obj = static_cast<ITempoTrack*>(this);
        return kResultOk;
    }
    return MGlobalTrackEvent::queryInterface(iid, obj);
}

bool MTempoTrackEvent::setTempo(float bpm)
{
    if (!(bpm >= 1.f)) return false;
    if (bpm == tempo) return true;
    tempo = bpm;
    if (MDataNode* node = getChildNode())
    {
        node->setFlags(MDataNode::kChangeContent);
        node->changed(1);
    }
    return true;
}

float MTempoTrackEvent::getTempo(double /*ppq*/)
{
    return effectiveTempo();
}

float MTempoTrackEvent::getTempoAtTime(double /*seconds*/)
{
    return effectiveTempo();
}

double MTempoTrackEvent::secondsToPpq(double seconds)
{
    return seconds * effectiveTempo() / 60.0 * kTicksPerQuarter;
}

double MTempoTrackEvent::ppqToSeconds(double ppq)
{
    return ppq / kTicksPerQuarter * 60.0 / effectiveTempo();
}

bool MTempoTrackEvent::storeAttributes(FAttributes& list)
{
    return MGlobalTrackEvent::storeAttributes(list) && list.setFloat("Tempo", tempo);
}

bool MTempoTrackEvent::restoreAttributes(FAttributes& list)
{
    if (!MGlobalTrackEvent::restoreAttributes(list)) return false;
    float stored = 120.f;
    if (list.getFloat("Tempo", stored) && stored >= 1.f) tempo = stored;
    return true;
}

bool MTempoTrackEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return MGlobalTrackEvent::writeBinary(archive) && stream && stream->writeFloat(tempo) && archive.getError() == 0;
}

bool MTempoTrackEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    float stored = 0.f;
    if (!MGlobalTrackEvent::readBinary(archive) || !stream || !stream->readFloat(stored)) return false;
    if (stored >= 1.f) tempo = stored;
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------

MSignatureTrackEvent::MSignatureTrackEvent(int16 numerator, int16 denominator) : MGlobalTrackEvent(u"Signature Track")
{
    map.setSignature(0, numerator, denominator);
}

MSignatureTrackEvent::MSignatureTrackEvent(const MSignatureTrackEvent& other) : MGlobalTrackEvent(other), map(other.map)
{
}

tresult MSignatureTrackEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ISignatureTrack::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrack*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, ISignatureTrackObsolete::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrackObsolete*>(this);
        return kResultOk;
    }
    return MGlobalTrackEvent::queryInterface(iid, obj);
}

bool MSignatureTrackEvent::storeAttributes(FAttributes& list)
{
    return MGlobalTrackEvent::storeAttributes(list) && list.setInt("Numerator", getNumerator()) &&
           list.setInt("Denominator", getDenominator());
}

bool MSignatureTrackEvent::restoreAttributes(FAttributes& list)
{
    if (!MGlobalTrackEvent::restoreAttributes(list)) return false;
    int16 numerator = 4, denominator = 4;
    list.getInt16("Numerator", numerator);
    list.getInt16("Denominator", denominator);
    map.setSignature(0, numerator, denominator);
    return true;
}

bool MSignatureTrackEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return MGlobalTrackEvent::writeBinary(archive) && stream && stream->writeInt16(getNumerator()) &&
           stream->writeInt16(getDenominator()) && archive.getError() == 0;
}

bool MSignatureTrackEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int16 numerator = 0, denominator = 0;
    if (!MGlobalTrackEvent::readBinary(archive) || !stream || !stream->readInt16(numerator) ||
        !stream->readInt16(denominator))
        return false;
    map.setSignature(0, numerator, denominator);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------

tresult MTimeSignatureEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ISignatureObject::iid))
    {
        addRef();
        *obj = static_cast<ISignatureObject*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

bool MTimeSignatureEvent::setSignature(int32 newNumerator, int32 newDenominator)
{
    if (newNumerator < 1 || newDenominator < 1) return false;
    numerator = newNumerator;
    denominator = newDenominator;
    return true;
}

bool MTimeSignatureEvent::storeAttributes(FAttributes& list)
{
    return MEvent::storeAttributes(list) && list.setInt("Numerator", numerator) &&
           list.setInt("Denominator", denominator);
}

bool MTimeSignatureEvent::restoreAttributes(FAttributes& list)
{
    if (!MEvent::restoreAttributes(list)) return false;
    int32 n = 4, d = 4;
    list.getInt("Numerator", n);
    list.getInt("Denominator", d);
    if (!setSignature(n, d)) setSignature(4, 4);
    return true;
}

MEditMethods* MTempoTrackEvent::getEditMethods() const
{
    return &MTempoTrackEditMethods::getInstance();
}

MEditMethods* MSignatureTrackEvent::getEditMethods() const
{
    return &MSignatureTrackEditMethods::getInstance();
}
