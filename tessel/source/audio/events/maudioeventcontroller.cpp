/*
 * Edits audio events through value fields made on demand, converting between what events store
 * (gain, pitch factor, lengths in local time) and what the fields show (decibels, cents, times).
 * getValue makes a field and fills it through updateValue, stepValue changes only the field, and
 * commitValue passes it to the base's applyValue and then reads the first event back into it.
 * makeCommand turns a field's value into a command for one event. The class's own fields are null
 * until fetched, so getValue must come before stepping or committing them.
 */
#include "audio/events/maudioeventcontroller.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocliptransposelockcommand.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

constexpr double kControllerSemitone = 1.0594630943592953; // 2^(1/12)
constexpr double kControllerCent = 1.0005777895065548;     // 2^(1/1200)

// Null in gives null out, and so does an event of another class, so callers need a single test
// before using audio members.
MAudioEvent* asAudio(MEvent* event)
{
    return event && event->isA("MAudioEvent") ? static_cast<MAudioEvent*>(event) : nullptr;
}

// The event's name is its clip's name.
const char16* nameOf(MAudioEvent* event)
{
    if (PAudioClip* clip = event->getAudioClip()) return clip->getName().text16();
    return event->getName();
}

// Null counts as empty text, so an event without a description compares equal to an empty entry.
bool controllerSameText(const char16* a, const char16* b)
{
    return FString(a ? a : u"") == (b ? b : u"");
}

// Zero gain has no logarithm, so -1000 stands in for silence. It stays finite, which keeps the
// sums in makeCommand usable: gainOf(-1000 + 6) is about 1e-50, which becomes 0 as a float, so a
// silent event stays silent.
double decibels(double gain)
{
    return gain > 0.0 ? 20.0 * std::log10(gain) : -1000.0;
}

// Inverse of decibels for positive gains: -20 dB gives 10^-1 = 0.1.
double gainOf(double db)
{
    return std::pow(10.0, db * 0.05);
}

// The local time of the value: the time in its own domain.
double localOf(const TTimeValue* value)
{
    return value->getTime().value;
}

// The clip's length in the event's own units, measured from where the
// event's content begins.
double clipLengthOf(MContext& context, MAudioEvent* event, const PAudioClip& clip)
{
    // The negated test also catches a NaN rate. A length of 0 leaves the offset no room, so
    // makeCommand then allows only offset 0.
    const double rate = clip.getSampleRate();
    if (!(rate > 0.0)) return 0.0;
    const double seconds = static_cast<double>(clip.getFrameCount()) / rate;
    const double contentStart = context.getEventContentStart(event);
    // Local time need not run evenly against seconds, so both ends are converted at their real
    // place and subtracted. With 480000 frames at 48000 Hz and content starting at 2 s, this is
    // local(12 s) minus local(2 s).
    return context.toLocalTime(contentStart + seconds) - context.toLocalTime(contentStart);
}

// The selection holds just the event that was passed in, and no MContext is given, so the methods
// below test getContext's result before relying on it.
CmObject* createController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MAudioEvent"));
    if (!event) return nullptr;
    return new MAudioEventController({event}, nullptr);
}

void registerControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MAudioEvent", 1, createController);
        registry->registerComponent("MultiEventController", "MAudioEvent", 0x7fffffff, createController);
    }
}

// Constructing this static object hands registerControllers over; nothing else here refers to that
// function.
FInitializer gAudioControllerRecord(registerControllers, "MAudioEventController");

template <class T>
void releaseValue(T*& value)
{
    if (value) value->releaseRef();
    value = nullptr;
}

} // namespace

MAudioEventController::MAudioEventController(const std::vector<MEvent*>& selection, MContext* context)
    : MEventInfoController(selection, context)
{
}

// Fields that were never requested are still null, and releaseValue skips them.
MAudioEventController::~MAudioEventController()
{
    releaseValue(fileName);
    releaseValue(eventName);
    releaseValue(snapPoint);
    releaseValue(fadeIn);
    releaseValue(fadeOut);
    releaseValue(volume);
    releaseValue(followTranspose);
    releaseValue(tune);
}

// ---------------------------------------------------------------------------
// Pitch

int32 MAudioEventController::pitchFactorToSemitones(double factor)
{
    // Zero, negative and NaN factors have no logarithm and read as no transposition, here and in
    // pitchFactorToCents.
    if (!(factor > 0.0)) return 0;
    const auto cents = static_cast<int32>(std::lround(1200.0 * std::log2(factor)));
    // Whole semitones leave -49 to +50 cents.
    return static_cast<int32>(std::floor((cents + 49) / 100.0));
}

int32 MAudioEventController::pitchFactorToCents(double factor)
{
    if (!(factor > 0.0)) return 0;
    const auto cents = static_cast<int32>(std::lround(1200.0 * std::log2(factor)));
    // The remainder uses the same rounding as the semitones, so 100 * semitones + cents gives back
    // the rounded total: 151 cents splits into 2 semitones and -49.
    return cents - 100 * pitchFactorToSemitones(factor);
}

// The signs are independent: 2 and -49 multiplies twice by a semitone, then divides 49 times by a
// cent. With 0 and 0 the result is exactly 1.0.
double MAudioEventController::semitonesCentsToFactor(int32 semitones, int32 cents)
{
    double factor = 1.0;
    for (int32 i = 0; i < std::abs(semitones); ++i)
        factor = semitones > 0 ? factor * kControllerSemitone : factor / kControllerSemitone;
    for (int32 i = 0; i < std::abs(cents); ++i)
        factor = cents > 0 ? factor * kControllerCent : factor / kControllerCent;
    return factor;
}

// ---------------------------------------------------------------------------
// Values

UValue* MAudioEventController::getValue(const char* name)
{
    if (!name) return nullptr;
    MContext* owner = getContext();
    // The member is assigned while the argument is evaluated, before this body runs. updateValue
    // needs that, because it skips fields that are still null.
    auto bind = [this](UValue* value, int32 tag)
    {
        value->setFormatter(this, tag, false);
        updateValue(tag, getFirstEvent(), getContext());
        return value;
    };
    if (std::strcmp(name, "fileName") == 0)
        return fileName ? fileName : bind(fileName = new UStringValue, kFileNameTag);
    if (std::strcmp(name, "eventName") == 0)
        return eventName ? eventName : bind(eventName = new UStringValue, kEventNameTag);
    if (std::strcmp(name, "snapPoint") == 0)
        return snapPoint ? snapPoint
                         : bind(snapPoint = new TTimeValue(TTimeDomain::secondsDomain), kSnapPointTag);
    if (std::strcmp(name, "fadeIn") == 0 || std::strcmp(name, "fadeOut") == 0)
    {
        // Only the two fade names reach this line, and they first differ at index 4: 'I' in
        // fadeIn, 'O' in fadeOut.
        const bool in = name[4] == 'I';
        TTimeValue*& slot = in ? fadeIn : fadeOut;
        if (slot) return slot;
        // Fade lengths count in the events' own domain.
        MEvent* first = getFirstEvent();
        const TTimeDomain domain =
            owner && first ? TTimeDomain(owner->getEventDomain(first)) : TTimeDomain::secondsDomain;
        // The domain is fixed here, and updateValue keeps it on each refill. Length and raw mode
        // are set before bind writes the first value.
        slot = new TTimeValue(domain);
        slot->setLength(true);
        slot->setRaw(true);
        return bind(slot, in ? kFadeInTag : kFadeOutTag);
    }
    if (std::strcmp(name, "volume") == 0)
        return volume ? volume : bind(volume = new UFloatValue(kMinimumDb, kMaximumDb), kVolumeTag);
    if (std::strcmp(name, "followGlobalTranspose") == 0)
    {
        if (followTranspose) return followTranspose;
        // The order must match FollowTranspose, since updateValue and makeCommand use the entry's
        // index as the enum value. The null ends the list.
        static const char16* const entries[] = {u"Independent", u"Follow", nullptr};
        return bind(followTranspose = new UStringListValue(entries), kFollowTransposeTag);
    }
    if (std::strcmp(name, "tune") == 0)
        return tune ? tune : bind(tune = new UIntDefValue(-49, 50, 0), kTuneTag);
    return MEventInfoController::getValue(name);
}

UValue* MAudioEventController::valueOfTag(int32 tag) const
{
    switch (tag)
    {
    case kFileNameTag:
        return fileName;
    case kEventNameTag:
        return eventName;
    case kSnapPointTag:
        return snapPoint;
    case kVolumeTag:
        return volume;
    case kFadeInTag:
        return fadeIn;
    case kFadeOutTag:
        return fadeOut;
    case kFollowTransposeTag:
        return followTranspose;
    case kTuneTag:
        return tune;
    case kOffsetTag:
        return getOffsetValue();
    default:
        return nullptr;
    }
}

// Fills only fields that exist, from the one event given. kUpdateAllTag refreshes all of them;
// another tag refreshes just its own.
void MAudioEventController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MAudioEvent* audio = asAudio(event);
    const bool all = tag == kUpdateAllTag;
    if (audio)
    {
        if ((all || tag == kFileNameTag) && fileName) fileName->setString(nameOf(audio));
        if ((all || tag == kEventNameTag) && eventName)
            eventName->setString(audio->getDescription() ? audio->getDescription() : nameOf(audio));
        if ((all || tag == kFadeInTag) && fadeIn)
            fadeIn->setTime(TTime(fadeIn->getTime().domain, audio->getFadeInLength()));
        if ((all || tag == kFadeOutTag) && fadeOut)
            fadeOut->setTime(TTime(fadeOut->getTime().domain, audio->getFadeOutLength()));
        if ((all || tag == kSnapPointTag) && snapPoint && context)
            snapPoint->setSeconds(context->headPositionToSeconds(audio, audio->getSnapPosition()), false);
        if ((all || tag == kVolumeTag) && volume)
            volume->setFloat(static_cast<float>(decibels(audio->getVolume())));
        if ((all || tag == kFollowTransposeTag) && followTranspose)
        {
            PAudioClip* clip = audio->getAudioClip();
            // An event without a clip shows as Follow, and makeCommand creates no lock command for
            // it.
            const bool locked = clip && PAudioClipTransposeLockCommand::isLocked(*clip);
            followTranspose->setValue(locked ? kIndependent : kFollow);
        }
        if ((all || tag == kTuneTag) && tune) tune->setValue(pitchFactorToCents(audio->getPitchFactor()));
    }
    // The base fills its own fields, the offset among them.
    if (all || tag == kOffsetTag || !valueOfTag(tag)) MEventInfoController::updateValue(tag, event, context);
}

// Changes the field alone; the events stay as they are until commitValue. A field not yet made is
// left alone.
void MAudioEventController::stepValue(int32 tag, int32 steps)
{
    UValue* value = valueOfTag(tag);
    if (!value || steps == 0) return;
    auto step = [value](int32 count)
    {
        for (int32 i = 0; i < std::abs(count); ++i)
            count > 0 ? value->increment() : value->decrement();
    };
    switch (tag)
    {
    case kSnapPointTag:
        // The size of steps is ignored here: 5 moves the snap point one increment, -5 one
        // decrement.
        step(steps > 0 ? 1 : -1);
        break;
    case kVolumeTag:
        // The whole change is added in one go: 10 steps raise the field by 1 dB.
        volume->setFloat(volume->getFloat() + 0.1f * static_cast<float>(steps));
        break;
    case kTuneTag:
        tune->setValue(tune->getValue() + steps);
        break;
    case kFadeInTag:
    case kFadeOutTag:
        step(steps);
        break;
    default:
        break;
    }
}

void MAudioEventController::nudgeValue(const char8* name, int32 steps)
{
    if (!name || steps == 0) return;
    static constexpr std::pair<const char8*, int32> kSteppedFields[] = {
        {"volume", kVolumeTag}, {"fadeIn", kFadeInTag}, {"fadeOut", kFadeOutTag},
        {"snapPoint", kSnapPointTag}, {"tune", kTuneTag}};
    for (const auto& [field, tag] : kSteppedFields)
        if (std::strcmp(name, field) == 0)
        {
            // getValue makes the field and loads the first event's state if needed; without it
            // stepValue and commitValue would find no value and do nothing.
            if (!getValue(name)) return;
            stepValue(tag, steps);
            // Relative, so the other events shift by the first one's change instead of taking its
            // value.
            commitValue(tag, true);
            return;
        }
    MEventInfoController::nudgeValue(name, steps);
}

// ---------------------------------------------------------------------------
// Commands

const char16* MAudioEventController::getActionName(int32 tag)
{
    switch (tag)
    {
    case kFileNameTag:
    case kEventNameTag:
        return u"Set Event Description";
    case kSnapPointTag:
        // Setting the snap point moves the whole event; the snap position inside it does not
        // change.
        return u"Move Events";
    case kVolumeTag:
        return u"Set Volume";
    case kFadeInTag:
        return u"Modify Fade In";
    case kFadeOutTag:
        return u"Modify Fade Out";
    case kFollowTransposeTag:
        return u"Set Follow Global Transpose";
    case kTuneTag:
        return u"Set Finetune";
    default:
        // kOffsetTag ends here too, so commitValue passes a null title for it.
        return nullptr;
    }
}

bool MAudioEventController::locate(int32 tag)
{
    TransportDevice* transport = TransportDevice::getInstance();
    MAudioEvent* audio = asAudio(getFirstEvent());
    MContext* context = getContext();
    if (!transport || !transport->isEditModeOn() || !audio || !context) return false;
    double seconds = 0.0;
    switch (tag)
    {
    case kSnapPointTag:
        seconds = context->headPositionToSeconds(audio, audio->getSnapPosition());
        break;
    case kFadeInTag:
        seconds = context->headPositionToSeconds(audio, audio->getFadeInLength());
        break;
    case kFadeOutTag:
        // The fade-out length is measured from the event's tail, unlike the other two positions,
        // which count from its head.
        seconds = context->tailPositionToSeconds(audio, audio->getFadeOutLength());
        break;
    default:
        return false;
    }
    transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, seconds), false);
    return true;
}

bool MAudioEventController::commitValue(int32 tag, bool relative)
{
    UValue* value = valueOfTag(tag);
    if (!value) return false;
    const bool applied = applyValue(tag, value, relative, getActionName(tag));
    // Reads the first event back even if nothing was applied, so a refused or limited entry gives
    // way to the event's real state.
    updateValue(tag, getFirstEvent(), getContext());
    return applied;
}

void MAudioEventController::update(CmObject* sender, int32 code)
{
    // The test for a null sender keeps it from matching a missing offset value, so such a call
    // still reaches the base.
    if (sender && sender == static_cast<CmObject*>(getOffsetValue())) return;
    MEventInfoController::update(sender, code);
}

// Null means no command for this event, because it is locked, unchanged or handled directly. Only
// a value out of reach also sets refused.
MCommand* MAudioEventController::makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value,
                                             bool& refused, bool& performed, MEvent* reference,
                                             MContext* referenceContext, bool relative)
{
    MAudioEvent* audio = asAudio(event);
    // Past this check the tag's own field exists, which is why the snap point case can use
    // snapPoint without a test.
    if (!audio || !value || !context || !valueOfTag(tag))
        return MEventInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                                 referenceContext, relative);
    // The reference itself gets a null base and takes the field's value as it is; only the other
    // events are shifted by the difference.
    MAudioEvent* base = relative && reference != event ? asAudio(reference) : nullptr;
    const uint32 flags = audio->getFlags();
    const bool locked = (flags & MEvent::kLocked) != 0;
    MDataNode* node = audioEventNodeOf(context);

    switch (tag)
    {
    case kFileNameTag:
    {
        if (locked) return nullptr;
        const char16* text = static_cast<UStringValue*>(value)->getString().text16();
        // The clip's pool entry takes the name at once; no undo step.
        if (PAudioClip* clip = audio->getAudioClip(); clip && !controllerSameText(text, nameOf(audio)))
            clip->setName(text);
        return nullptr;
    }
    case kEventNameTag:
    {
        if (locked) return nullptr;
        const char16* text = static_cast<UStringValue*>(value)->getString().text16();
        // Typing the clip's own name clears the description instead of storing a copy, and does
        // nothing if there was none.
        if (controllerSameText(text, nameOf(audio))) text = u"";
        if (controllerSameText(text, audio->getDescription())) return nullptr;
        return new MAEDescriptionCommand(audio, node, text);
    }
    case kSnapPointTag:
    {
        if (flags & MEvent::kPositionLocked) return nullptr;
        const double start = context->getEventStart(audio);
        double newStart = 0.0;
        if (base)
        {
            // The reference's snap point goes to the value; the others keep their distance to it.
            const double referenceSnap = context->headPositionToSeconds(base, base->getSnapPosition());
            // With the reference's snap at 5 s and the field at 6 s, an event starting at 10 s
            // moves to 11 s.
            newStart = start + (snapPoint->getSeconds() - referenceSnap);
        }
        else
        {
            const double snap = context->headPositionToSeconds(audio, audio->getSnapPosition());
            newStart = snapPoint->getSeconds() - snap + start;
        }
        const double local = context->toLocalTime(newStart);
        // The shift is worked out in seconds, but the limit applies in local time: an event may
        // not start before 0, and the move is refused, not cut short.
        if (local < 0.0)
        {
            refused = true;
            return nullptr;
        }
        if (local == audio->getStart()) return nullptr;
        return new MMoveInsideCommand(audio, node, local, audio->getPriority(), -1);
    }
    case kVolumeTag:
    {
        if (locked) return nullptr;
        const double db = static_cast<UFloatValue*>(value)->getFloat();
        // Differences are kept in dB, so gains scale by the same ratio: own -6, reference 0 and
        // field -3 give -9 dB.
        const double gain =
            base ? gainOf(decibels(audio->getVolume()) + db - decibels(base->getVolume())) : gainOf(db);
        if (static_cast<float>(gain) == audio->getVolume()) return nullptr;
        return new MAudioVolumeCommand(audio, node, gain);
    }
    case kFadeInTag:
    case kFadeOutTag:
    {
        // Muted events keep their fades just as locked ones do, without setting refused.
        if (locked || audio->isMuted()) return nullptr;
        const bool in = tag == kFadeInTag;
        auto* field = static_cast<TTimeValue*>(value);
        double length = localOf(field);
        // Own fade 2, reference 1 and field 1.5 give 2.5, which is then held between 0 and the
        // event's length.
        if (base)
            length = (in ? audio->getFadeInLength() : audio->getFadeOutLength()) + length -
                     (in ? base->getFadeInLength() : base->getFadeOutLength());
        if (length < 0.0) length = 0.0;
        if (length > audio->getLength())
        {
            length = audio->getLength();
            // The field is corrected only for an event that takes the value directly; another
            // event's shorter length must not change what the field shows.
            if (!base) field->setTime(TTime(field->getTime().domain, length));
        }
        if (length == (in ? audio->getFadeInLength() : audio->getFadeOutLength())) return nullptr;
        if (in) return new MFadeInLengthCommand(audio, node, length);
        return new MFadeOutLengthCommand(audio, node, length);
    }
    case kTuneTag:
    {
        int32 cents = value->getValue();
        // Own 10, reference 5 and field 8 give 13 cents. The sum may leave the field's range: 55
        // cents later reads as 1 semitone and -45 cents.
        if (base)
            cents = cents - pitchFactorToCents(base->getPitchFactor()) +
                    pitchFactorToCents(audio->getPitchFactor());
        // Only the fine part is replaced; the event's whole semitones are taken from its present
        // factor and kept.
        const double factor = semitonesCentsToFactor(pitchFactorToSemitones(audio->getPitchFactor()), 0) *
                              semitonesCentsToFactor(0, cents);
        if (factor == audio->getPitchFactor()) return nullptr;
        return new PAudioPitchCommand(audio, node, factor);
    }
    case kFollowTransposeTag:
    {
        PAudioClip* clip = audio->getAudioClip();
        if (!clip) return nullptr;
        const bool lock = value->getValue() < kFollow;
        if (lock == PAudioClipTransposeLockCommand::isLocked(*clip)) return nullptr;
        // The lock belongs to the clip, so the command takes the clip and not the event.
        return new PAudioClipTransposeLockCommand(clip, lock);
    }
    case kOffsetTag:
    {
        PAudioClip* clip = audio->getAudioClip();
        if (!clip || (flags & MEvent::kPositionLocked)) return nullptr;
        // The event must stay filled by its clip: a clip of 10 and an event of 4 allow offsets
        // from 0 to 6. A clip shorter than the event allows only 0.
        const double limit = std::max(0.0, clipLengthOf(*context, audio, *clip) - audio->getLength());
        double offset = localOf(static_cast<TTimeValue*>(value));
        // The reference is held to the range as well: the others follow it.
        if (relative && reference)
        {
            // For the reference itself this comes back to the field's value, so one formula serves
            // every event. Out of range is refused here, as clamping would break the distances
            // between events; a direct entry is clamped instead.
            offset = audio->getOffset() + (offset - reference->getOffset());
            if (offset < 0.0 || offset > limit)
            {
                refused = true;
                return nullptr;
            }
        }
        else
            offset = std::clamp(offset, 0.0, limit);
        if (offset == audio->getOffset()) return nullptr;
        return new MOffsetCommand(audio, node, offset);
    }
    default:
        break;
    }
    return MEventInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                             referenceContext, relative);
}
