#include "model/tempo/mtempoevent.h"

#include "base/archive/fattributes.h"
#include "model/contexts/mcontext.h"
#include "model/project/pprojectedit.h"
#include "model/tempo/mtempocommands.h"

#include <cmath>
#include <limits>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::ITempoObject, "6F1C2B9E83A54D0FA2B7C41E9D3A5B62");

CM_IMPLEMENT_CLASS(MTempoEvent, MEvent, 0);

namespace
{

float clampedSecondsPerQuarter(float bpm)
{
    // Not-a-number fails the comparison and takes the floor as well.
    return bpm >= MTempoEvent::kMinimumBpm ? 60.0f / bpm : 60.0f / MTempoEvent::kMinimumBpm;
}

// A project edit that collects commands; null when the change is to be made
// at once.
PProjectEdit* tempoCollectingEdit(FUnknown* edit)
{
    auto* projectEdit = static_cast<PProjectEdit*>(CmObject::castFromUnknown(edit, "PProjectEdit"));
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

MDataNode* nodeOf(MContext* context)
{
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

} // namespace

MTempoEvent::MTempoEvent(double position, float bpm, int32 function)
    : secondsPerQuarter(clampedSecondsPerQuarter(bpm)), position(position), function(function)
{
}

MTempoEvent::MTempoEvent(const MTempoEvent& other)
    : MEvent(other), ITempoObject(), secondsPerQuarter(other.secondsPerQuarter), startTime(other.startTime),
      position(other.position), function(other.function)
{
}

tresult MTempoEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ITempoObject::iid))
    {
        addRef();
        *obj = static_cast<ITempoObject*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

void MTempoEvent::setBpm(float bpm)
{
    secondsPerQuarter = clampedSecondsPerQuarter(bpm);
}

int32 MTempoEvent::getExtraInteger() const
{
    const double hundredths = std::trunc(static_cast<double>(getBpm()) * 100.0 + 0.5);
    // There is no upper bound on a tempo; the integer form saturates.
    if (!(hundredths < static_cast<double>(std::numeric_limits<int32>::max())))
        return std::numeric_limits<int32>::max();
    return static_cast<int32>(hundredths);
}

int32 MTempoEvent::setTempo(FUnknown* context, float bpm, FUnknown* edit)
{
    if (PProjectEdit* projectEdit = tempoCollectingEdit(edit))
    {
        auto* owner = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        if (!owner) return 2;
        projectEdit->addCommand(new MSetTempoCommand(this, nodeOf(owner), bpm));
        return 0;
    }
    setBpm(bpm);
    return 0;
}

int32 MTempoEvent::setFunction(FUnknown* context, int32 value, FUnknown* edit)
{
    if (PProjectEdit* projectEdit = tempoCollectingEdit(edit))
    {
        auto* owner = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        if (!owner) return 2;
        projectEdit->addCommand(new MTempoTypeCommand(this, nodeOf(owner), value));
        return 0;
    }
    function = value;
    return 0;
}

bool MTempoEvent::storeAttributes(FAttributes& list)
{
    list.setFloat("BPM", getBpm());
    list.setFloat("PPQ", position);
    if (function != 0) list.setInt("Func", function);
    return true;
}

bool MTempoEvent::restoreAttributes(FAttributes& list)
{
    // A stored tempo is kept as it stands, below 1 BPM included; only values
    // that no conversion could use (zero, negative, not finite) fall back to
    // the default.
    double bpm = 0.0;
    double spq = 0.0;
    if (list.getFloat("BPM", bpm))
    {
        const float stored = static_cast<float>(bpm);
        const float seconds = 60.0f / stored;
        secondsPerQuarter = std::isfinite(stored) && stored > 0.0f && std::isfinite(seconds) && seconds > 0.0f
                                ? seconds
                                : 60.0f / kDefaultBpm;
    }
    else if (list.getFloat("TempoSPB", spq))
    {
        const float stored = static_cast<float>(spq);
        secondsPerQuarter = std::isfinite(stored) && stored > 0.0f ? stored : 60.0f / kDefaultBpm;
    }
    else
    {
        secondsPerQuarter = 60.0f / kDefaultBpm;
    }
    double ppq = 0.0;
    if (list.getFloat("PPQ", ppq)) position = ppq;
    int32 stored = 0;
    function = list.getInt("Func", stored) ? stored : 0;
    return true;
}
