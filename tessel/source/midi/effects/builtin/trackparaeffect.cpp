/*
 * Changes the MIDI events of a track on their way to the output: delay, transposition, velocity,
 * length, two random stages, two range stages and a scale. sendEvent() runs transformEvent(), then
 * the crescendo, then the channel of a send, and counts what remains in the note tracker. Value
 * objects serve the interface and storage, while the note processing reads its settings from the
 * atomic copies in live. The pitch sent for a held key is remembered so that its note-off ends the
 * same note. The limits of a stage depend on its target, and retarget() makes them anew when that
 * is set.
 */
#include "midi/effects/builtin/trackparaeffect.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/pcrescendo.h"
#include "midi/pmidievent.h"

#include <algorithm>

// The processing is called from the playback and input threads; the event
// and transport operations it uses are not marked but neither lock (beyond
// the transport's leaf lock of its tempo map) nor allocate.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

CM_IMPLEMENT_CLASS(CompressionValue, URationalValue, 1);
CM_IMPLEMENT_CLASS(PTPRandomValue, UValueProxy, 1);
CM_IMPLEMENT_CLASS(PTPRangeValue, UValueProxy, 1);
FClass TrackParaEffect::classRecord(
    "TrackParaEffect", &PMidiEffectBase::classRecord, []() -> CmObject* { return new TrackParaEffect; },
    sizeof(TrackParaEffect), 1);

namespace
{

const UTranslatedString gTrackFxName("Track FX");
UTranslatedString gTransposeTitle("Transpose");
UTranslatedString gVelocityShiftTitle("Velocity Shift");
UTranslatedString gRandom1MinTitle("Random1Min");
UTranslatedString gRandom1MaxTitle("Random1Max");
UTranslatedString gRandom1TargetTitle("Random1Target");
UTranslatedString gRandom2MinTitle("Random2Min");
UTranslatedString gRandom2MaxTitle("Random2Max");
UTranslatedString gRandom2TargetTitle("Random2Target");
UTranslatedString gRange1MinTitle("Range1Min");
UTranslatedString gRange1MaxTitle("Range1Max");
UTranslatedString gRange1TargetTitle("Range1Target");
UTranslatedString gRange2MinTitle("Range2Min");
UTranslatedString gRange2MaxTitle("Range2Max");
UTranslatedString gRange2TargetTitle("Range2Target");
UTranslatedString gScaleTitle("Scale");
UTranslatedString gScaleNoteTitle("Scale Note");
UTranslatedString gDelayTitle("Delay");
UTranslatedString gChannelTitle("MIDI Channel");

// The index of a text is the target number that applyRandom() and applyRange() compare with their
// constants, so both lists have to keep the order of those constants.
const char16* const kRandomTargets[] = {u"OFF", u"Position", u"Pitch", u"Velocity", u"Length", nullptr};
const char16* const kRangeTargets[] = {u"OFF",        u"Vel. Limit",  u"Vel. Filter",
                                       u"Note Limit", u"Note Filter", nullptr};

// Reads up to the null pointer that ends the texts. The caller owns the returned reference, which
// the destructor of the effect releases.
UStringListValue* makeTargetList(const char16* const* texts)
{
    auto* list = new UStringListValue;
    for (const char16* const* text = texts; *text; ++text)
        list->appendString(UTranslator::global()->translate(*text));
    list->setValue(0);
    return list;
}

double ppqToSeconds(double ticks)
{
    // The tempo map decides how long a tick lasts. Without a transport 120 beats per minute are
    // assumed, so 960 ticks are 1.0 s.
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks);
    return ticks * 0.5 / 480.0;
}

double secondsToPpq(double seconds)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 480.0 / 0.5;
}

// The lower bound is 1 because a MIDI note-on with velocity 0 counts as a note-off.
int32 limitVelocity(int32 velocity)
{
    return std::clamp(velocity, 1, 127);
}

// The attribute keys of the four stages: target, minimum, maximum.
struct StageKeys
{
    // The limits need no tags of their own here: the minimum has the target's tag less 2 and the
    // maximum the tag less 1, which retarget() and acceptValueChange() rely on.
    int32 targetTag;
    const char8* target;
    const char8* minimum;
    const char8* maximum;
};
// The binary format follows the order of these rows, and the strings are the keys of the attribute
// format, so a change to either affects stored data.
constexpr StageKeys kStageKeys[4] = {
    {TrackParaEffect::kRandom1Target, "Random1", "Random1Min", "Random1Max"},
    {TrackParaEffect::kRandom2Target, "Random2", "Random2Min", "Random2Max"},
    {TrackParaEffect::kRange1Target, "Range1", "Range1Min", "Range1Max"},
    {TrackParaEffect::kRange2Target, "Range2", "Range2Min", "Range2Max"},
};

} // namespace

// ---------------------------------------------------------------------------
// Values

void CompressionValue::normalize(int32& numerator, int32& denominator) const
{
    // Divides both parts by ten until both are below 51 or one of them has a single digit, so
    // 100/60 becomes 10/6 before the base class takes over. The division cuts digits off: 75/50
    // becomes 7/5. Both parts are at least 10 when divided, so neither can become 0.
    while ((numerator >= 51 || denominator >= 51) && numerator > 9 && denominator > 9)
    {
        numerator /= 10;
        denominator /= 10;
    }
    URationalValue::normalize(numerator, denominator);
}

void PTPRandomValue::setTarget(int32 target, CmObject* owner, int32 tag)
{
    // Position and length are varied in milliseconds and get the range of 500 either way. Pitch
    // and velocity are varied in steps, for which 120 either way is enough.
    const bool wide = target == TrackParaEffect::kRandomPosition || target == TrackParaEffect::kRandomLength;
    auto* made = wide ? new UIntValue(-500, 500) : new UIntValue(-120, 120);
    made->setValue(0);
    if (owner)
    {
        made->setFormatter(owner, tag, false);
        made->setImmediateNotify(true);
    }
    // The creator's reference is given up right after the proxy has taken the value, so from here
    // on the proxy has to keep it alive. The start value was set before the owner was connected
    // and does not reach it as a change.
    UValueProxy::setTarget(made);
    made->releaseRef();
}

void PTPRangeValue::setTarget(int32 target, CmObject* owner, int32 tag)
{
    UIntValue* made = nullptr;
    // Limits for notes start at 0 and are note values. For velocities, and while the stage is off,
    // the lowest limit is 1, as limitVelocity() lets no smaller velocity through.
    if (target == TrackParaEffect::kNoteLimit || target == TrackParaEffect::kNoteFilter)
    {
        made = new PMidiNoteValue(0, 127);
        made->setValue(0);
    }
    else
    {
        made = new UIntValue(1, 127);
        made->setValue(1);
    }
    if (owner)
    {
        made->setFormatter(owner, tag, false);
        made->setImmediateNotify(true);
    }
    UValueProxy::setTarget(made);
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// Construction

TrackParaEffect::TrackParaEffect()
    : PMidiEffectBase(ParaEffects::kTrackFxId, gTrackFxName.getText(), nullptr, 0, true, false)
{
    // The mark -1 says that no note-on is waiting for its note-off; a pitch that was sent is
    // always from 0 to 127.
    for (auto& channel : sentPitches)
        for (std::atomic<int16>& pitch : channel)
            pitch.store(-1, std::memory_order_relaxed);
    random1Min = new PTPRandomValue;
    random1Max = new PTPRandomValue;
    random1Target = makeTargetList(kRandomTargets);
    random2Min = new PTPRandomValue;
    random2Max = new PTPRandomValue;
    random2Target = makeTargetList(kRandomTargets);
    range1Min = new PTPRangeValue;
    range1Max = new PTPRangeValue;
    range1Target = makeTargetList(kRangeTargets);
    range2Min = new PTPRangeValue;
    range2Max = new PTPRangeValue;
    range2Target = makeTargetList(kRangeTargets);
    transpose.setDisplayOnly(true);
    velocityShift.setDisplayOnly(true);
    // The limit proxies above are still empty. This call gives them their values through
    // retarget(), and only then can copyLive() read them and fetchAllParameters() collect them.
    resetParameters();
    // Every value is the effect's from the start, so that each change reaches it.
    fetchAllParameters();
}

TrackParaEffect::~TrackParaEffect()
{
    for (UValue* each : std::initializer_list<UValue*>{random1Min, random1Max, random1Target, random2Min,
                                                       random2Max, random2Target, range1Min, range1Max,
                                                       range1Target, range2Min, range2Max, range2Target})
        each->releaseRef();
    // Gives back the reference that handleCrescendo() took.
    if (crescendo) crescendo->releaseRef();
}

// One static table serves all instances, which is why each row holds a getter that takes the node
// and no pointer to a value. Members held by pointer need a lambda, embedded ones use the macro.
// The two compressions have no title, as they get no automation lane.
const std::vector<PParamInfo>& TrackParaEffect::table()
{
    static const std::vector<PParamInfo> rows = {
        {kTranspose, PPARAM_MEMBER(TrackParaEffect, transpose), "transpose", &gTransposeTitle, nullptr, 0, 0},
        {kVelocityShift, PPARAM_MEMBER(TrackParaEffect, velocityShift), "velocityShift", &gVelocityShiftTitle,
         nullptr, 0, 0},
        {kLengthCompression, PPARAM_MEMBER(TrackParaEffect, lengthCompression), "lengthCompression", nullptr,
         nullptr, 0, 0},
        {kVelocityCompression, PPARAM_MEMBER(TrackParaEffect, velocityCompression), "velocityCompression",
         nullptr, nullptr, 0, 0},
        {kRandom1Min, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random1Min; },
         "random1Min", &gRandom1MinTitle, nullptr, 0, 0},
        {kRandom1Max, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random1Max; },
         "random1Max", &gRandom1MaxTitle, nullptr, 0, 0},
        {kRandom1Target,
         [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random1Target; },
         "random1Target", &gRandom1TargetTitle, nullptr, 0, 0},
        {kRandom2Min, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random2Min; },
         "random2Min", &gRandom2MinTitle, nullptr, 0, 0},
        {kRandom2Max, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random2Max; },
         "random2Max", &gRandom2MaxTitle, nullptr, 0, 0},
        {kRandom2Target,
         [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->random2Target; },
         "random2Target", &gRandom2TargetTitle, nullptr, 0, 0},
        {kRange1Min, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range1Min; },
         "range1Min", &gRange1MinTitle, nullptr, 0, 0},
        {kRange1Max, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range1Max; },
         "range1Max", &gRange1MaxTitle, nullptr, 0, 0},
        {kRange1Target,
         [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range1Target; },
         "range1Target", &gRange1TargetTitle, nullptr, 0, 0},
        {kRange2Min, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range2Min; },
         "range2Min", &gRange2MinTitle, nullptr, 0, 0},
        {kRange2Max, [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range2Max; },
         "range2Max", &gRange2MaxTitle, nullptr, 0, 0},
        {kRange2Target,
         [](PDeviceNode* n) -> UValue* { return static_cast<TrackParaEffect*>(n)->range2Target; },
         "range2Target", &gRange2TargetTitle, nullptr, 0, 0},
        {kScale, PPARAM_MEMBER(TrackParaEffect, scale), "scale", &gScaleTitle, nullptr, 0, 0},
        {kScaleNote, PPARAM_MEMBER(TrackParaEffect, scaleNote), "scaleNote", &gScaleNoteTitle, nullptr, 0, 0},
        {kDelay, PPARAM_MEMBER(TrackParaEffect, delay), "delay", &gDelayTitle, nullptr, 0, 0},
        {kChannelizer, PPARAM_MEMBER(TrackParaEffect, channelizer), "channelizer", &gChannelTitle, nullptr, 0,
         0},
    };
    return rows;
}

std::intptr_t TrackParaEffect::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

// Takes the tag of a stage's target, not that of the limit. Any other tag gives null, and the
// callers use the result unchecked, so they may pass just the four target tags.
UValue* TrackParaEffect::minimumOf(int32 targetTag)
{
    switch (targetTag)
    {
    case kRandom1Target:
        return random1Min;
    case kRandom2Target:
        return random2Min;
    case kRange1Target:
        return range1Min;
    case kRange2Target:
        return range2Min;
    default:
        return nullptr;
    }
}

UValue* TrackParaEffect::maximumOf(int32 targetTag)
{
    switch (targetTag)
    {
    case kRandom1Target:
        return random1Max;
    case kRandom2Target:
        return random2Max;
    case kRange1Target:
        return range1Max;
    case kRange2Target:
        return range2Max;
    default:
        return nullptr;
    }
}

// Replaces both limits of a stage by fresh values that suit its target, so the numbers set for the
// former target are lost. Whoever restores stored limits therefore has to set the target first.
void TrackParaEffect::retarget(int32 targetTag, bool attach)
{
    UValue* targetValue = getParameterByTag(targetTag);
    if (!targetValue) return;
    const int32 target = targetValue->getValue();
    CmObject* attachTo = attach ? this : nullptr;
    const bool isRandom = targetTag == kRandom1Target || targetTag == kRandom2Target;
    UValue* minimum = minimumOf(targetTag);
    UValue* maximum = maximumOf(targetTag);
    if (isRandom)
    {
        static_cast<PTPRandomValue*>(minimum)->setTarget(target, attachTo, targetTag - 2);
        static_cast<PTPRandomValue*>(maximum)->setTarget(target, attachTo, targetTag - 1);
    }
    else
    {
        static_cast<PTPRangeValue*>(minimum)->setTarget(target, attachTo, targetTag - 2);
        static_cast<PTPRangeValue*>(maximum)->setTarget(target, attachTo, targetTag - 1);
    }
    minimum->setValue(minimum->getValue());
    maximum->setValue(maximum->getValue());
    // Each limit bounds the other, so the minimum cannot pass the maximum. After a change to
    // random pitch both are 0: the minimum then runs from -120 to 0 and the maximum from 0 to 120.
    minimum->setMax(maximum->getValue());
    maximum->setMin(minimum->getValue());
}

void TrackParaEffect::resetParameters()
{
    transpose.setValue(0);
    velocityShift.setValue(0);
    lengthCompression.setFraction(1, 1);
    velocityCompression.setFraction(1, 1);
    delay.setValue(0);
    channelizer.setValue(0);
    scale.setValue(scale.getNoScaleIndex());
    for (UValue* target : {static_cast<UValue*>(random1Target), static_cast<UValue*>(random2Target),
                           static_cast<UValue*>(range1Target), static_cast<UValue*>(range2Target)})
        target->setValue(0);
    // Done here for each stage whether or not its target changed, since in the constructor the
    // limits do not exist before this loop.
    for (const StageKeys& keys : kStageKeys)
        retarget(keys.targetTag, true);
    copyLive();
    live.key.store(0, std::memory_order_relaxed);
}

// Copies the whole set, for changes that touch several values at once. It reads the limits through
// minimumOf() and maximumOf(), so the stages must have been through retarget() before.
void TrackParaEffect::copyLive()
{
    live.transpose.store(transpose.getValue(), std::memory_order_relaxed);
    live.velocityShift.store(velocityShift.getValue(), std::memory_order_relaxed);
    live.delay.store(delay.getValue(), std::memory_order_relaxed);
    live.scale.store(scale.getValue(), std::memory_order_relaxed);
    live.key.store(scaleNote.getValue(), std::memory_order_relaxed);
    live.lengthRatio.store(packedRatio(lengthCompression), std::memory_order_relaxed);
    live.velocityRatio.store(packedRatio(velocityCompression), std::memory_order_relaxed);
    for (int32 i = 0; i < 2; ++i)
    {
        const int32 randomTag = i == 0 ? kRandom1Target : kRandom2Target;
        const int32 rangeTag = i == 0 ? kRange1Target : kRange2Target;
        live.random[i].minimum.store(minimumOf(randomTag)->getValue(), std::memory_order_relaxed);
        live.random[i].maximum.store(maximumOf(randomTag)->getValue(), std::memory_order_relaxed);
        live.random[i].target.store(getParameterByTag(randomTag)->getValue(), std::memory_order_relaxed);
        live.range[i].minimum.store(minimumOf(rangeTag)->getValue(), std::memory_order_relaxed);
        live.range[i].maximum.store(maximumOf(rangeTag)->getValue(), std::memory_order_relaxed);
        live.range[i].target.store(getParameterByTag(rangeTag)->getValue(), std::memory_order_relaxed);
    }
}

// Puts the numerator in the upper and the denominator in the lower 16 bits, so that the processing
// gets both in a single atomic load and never a mix of two ratios. 3/2 becomes 3 * 65536 + 2 =
// 196610. writeBinary() stores the same word.
int32 TrackParaEffect::packedRatio(const URationalValue& value)
{
    return (value.getNumerator() << 16) | (value.getDenominator() & 0xFFFF);
}

void TrackParaEffect::attach(PMidiChannel* channel, int32 slot, bool insert, bool send)
{
    PMidiEffectBase::attach(channel, slot, insert, send);
    if (!automationRegistered) registerAutomation();
}

// Runs once per effect, at the first attach. A built-in effect gets no lanes for scale, scale note
// and delay, and the channel has one only in a send.
void TrackParaEffect::registerAutomation()
{
    automationRegistered = true;
    for (int32 tag :
         {kTranspose, kVelocityShift, kRandom1Target, kRandom1Min, kRandom1Max, kRandom2Target, kRandom2Min,
          kRandom2Max, kRange1Target, kRange1Min, kRange1Max, kRange2Target, kRange2Min, kRange2Max})
        registerParameter(tag);
    if (!isBuiltIn())
        for (int32 tag : {kScale, kScaleNote, kDelay})
            registerParameter(tag);
    if (isSend) registerParameter(kChannelizer);
}

// ---------------------------------------------------------------------------
// Parameter changes

void TrackParaEffect::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged && sender && sender->isA("UValue"))
    {
        const int32 tag = static_cast<UValue*>(sender)->getTag();
        // The notes held live end before their mapping changes.
        const bool mapping = tag == kTranspose || tag == kScale || tag == kScaleNote || tag == kChannelizer;
        // The tracker counted the events after their transformation, so its note-offs go straight
        // to the output port with the pitches that are sounding. They have to be sent before the
        // change is passed on below.
        if (mapping && !isFollowingLive()) noteTracker.sendNoteOffs(getOutputPort(0));
    }
    ParaEffects::reportChange(*this, sender, code);
}

// Brings the live copy in line with a changed value. A single value updates its own atomic alone,
// so automated numbers of the others stay in force. The stages copy everything, because a limit or
// target also affects its neighbours.
bool TrackParaEffect::acceptValueChange(UValue* value, double /*time*/)
{
    setModified();
    if (!value) return true;
    const int32 tag = value->getTag();
    switch (tag)
    {
    case kTranspose:
        live.transpose.store(transpose.getValue(), std::memory_order_relaxed);
        break;
    case kVelocityShift:
        live.velocityShift.store(velocityShift.getValue(), std::memory_order_relaxed);
        break;
    case kDelay:
        live.delay.store(delay.getValue(), std::memory_order_relaxed);
        break;
    case kLengthCompression:
        live.lengthRatio.store(packedRatio(lengthCompression), std::memory_order_relaxed);
        break;
    case kVelocityCompression:
        live.velocityRatio.store(packedRatio(velocityCompression), std::memory_order_relaxed);
        break;
    case kRandom1Min:
    case kRandom2Min:
    case kRange1Min:
    case kRange2Min:
        // The maximum follows its minimum by one tag. Raising the minimum to 20 keeps the maximum
        // from going below 20; the cases below do the same the other way round.
        if (UValue* partner = getParameterByTag(tag + 1)) partner->setMin(value->getValue());
        copyLive();
        break;
    case kRandom1Max:
    case kRandom2Max:
    case kRange1Max:
    case kRange2Max:
        if (UValue* partner = getParameterByTag(tag - 1)) partner->setMax(value->getValue());
        copyLive();
        break;
    case kRandom1Target:
    case kRandom2Target:
    case kRange1Target:
    case kRange2Target:
        retarget(tag, true);
        copyLive();
        break;
    case kScale:
        live.scale.store(scale.getValue(), std::memory_order_relaxed);
        break;
    case kScaleNote:
        live.key.store(scaleNote.getValue(), std::memory_order_relaxed);
        break;
    default:
        break;
    }
    // The owner's switch shows whether the built-in effect does anything, so it is worked out
    // again after each change.
    if (isBuiltIn() && owner)
        if (UValue* inUse = owner->getParameterByTag(PMidiChannel::kTrackFxInUseTag))
            inUse->setValue(getEffectState());
    refreshOwnerTrack();
    return true;
}

bool TrackParaEffect::getParameterName(int32 tag, Veltraxon::String& out)
{
    // The compressions lie within the range of tags but have no title, so they are ruled out
    // before the lookup.
    if (tag < kTranspose || tag > kChannelizer || tag == kLengthCompression || tag == kVelocityCompression)
        return false;
    auto* text = reinterpret_cast<const char16*>(getInfo(kInfoTitle, tag, nullptr));
    return text && ParaEffects::laneName(*this, text, isBuiltIn(), out);
}

// For single values automation reaches the atomics and leaves the value objects as they are. The
// compressions take no automation: their events count as handled but change nothing. Tags outside
// the table go to the base class.
bool TrackParaEffect::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    const int32 tag = event->paramID;
    UValue* value = tag >= kTranspose && tag <= kChannelizer ? getParameterByTag(tag) : nullptr;
    if (!value) return PMidiEffectBase::applyParameterEvent(event);
    const int32 number = paraNormalizedToRange(*value, event->startValue);
    switch (tag)
    {
    case kTranspose:
        live.transpose.store(number, std::memory_order_relaxed);
        break;
    case kVelocityShift:
        live.velocityShift.store(number, std::memory_order_relaxed);
        break;
    case kScale:
        live.scale.store(number, std::memory_order_relaxed);
        // The displayed scale is brought up to date later by syncOnGui(), since the value object
        // is not touched here.
        requestGuiSync();
        break;
    case kScaleNote:
        live.key.store(number, std::memory_order_relaxed);
        break;
    case kDelay:
        live.delay.store(number, std::memory_order_relaxed);
        break;
    case kLengthCompression:
    case kVelocityCompression:
        break;
    default:
        // The random and range stages and the channel change their values.
        value->setValue(number);
        break;
    }
    return true;
}

// Gives 1 as soon as one setting would change a note. A ratio counts as neutral when its parts are
// equal, whatever they are. The scale note is left out, as it has no effect without a scale.
uint8 TrackParaEffect::getEffectState()
{
    if (delay.getValue() != 0 || transpose.getValue() != 0 || velocityShift.getValue() != 0) return 1;
    if (lengthCompression.getNumerator() != lengthCompression.getDenominator() ||
        velocityCompression.getNumerator() != velocityCompression.getDenominator())
        return 1;
    if (scale.getValue() != scale.getNoScaleIndex()) return 1;
    for (const StageKeys& keys : kStageKeys)
        if (getParameterByTag(keys.targetTag)->getValue() != 0) return 1;
    return 0;
}

void TrackParaEffect::syncOnGui()
{
    const int32 shown = live.scale.load(std::memory_order_relaxed);
    // Its change notice finds the live copy set already.
    if (scale.getValue() != shown) scale.setValue(shown);
}

bool TrackParaEffect::notify(FMessage& message)
{
    if (message.isMessage("Reset Parameter"))
    {
        PDevice::notify(message);
        resetParameters();
    }
    return PMidiEffectBase::notify(message);
}

// ---------------------------------------------------------------------------
// Processing

bool TrackParaEffect::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    // A false result means that a range stage filtered the note out, so it is neither counted nor
    // sent.
    if (!transformEvent(event)) return false;
    // Comes after the transformation, so a crescendo works on the shifted and compressed velocity.
    // A crescendo event itself ends here and never reaches the output.
    if (handleCrescendo(event)) return true;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    if (midi && isSend)
    {
        auto* message = static_cast<PMidiEvent*>(event);
        // The channel has to be set before the event is counted below, so that later note-offs go
        // to the channel the note was sent on.
        if (owner) owner->applySendChannel(index, *message);
        // Program changes are not passed on through a send.
        if (message->getStatus() == 0xC0) return false;
    }
    if (midi) noteTracker.count(*static_cast<PMidiEvent*>(event));
    sendThroughOutput(event);
    return true;
}

// Works on the event in place and returns false if it is to be dropped. The delay applies to all
// MIDI events, so controllers stay in step with the notes; everything after it concerns notes
// only. The order matters: random changes come before the ranges, which can still limit them, and
// the scale comes last.
bool TrackParaEffect::transformEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || !(event->getFlags() & PEvent::kMidiEvent)) return true;
    auto& midi = *static_cast<PMidiEvent*>(event);
    // A delay moves a time on the time line; an event due now has none.
    if (const int32 d = live.delay.load(std::memory_order_relaxed); d != 0 && midi.getTime() >= 0.0)
        midi.setTime(secondsToPpq(ppqToSeconds(midi.getTime()) + d / 1000.0));
    const uint8 status = midi.getStatus();
    if (status != 0x90 && status != 0x80) return true;
    const bool noteOff = midi.isNoteOff();
    // The slot is found by the channel and pitch as they came in. If key 60 went out as 72 and the
    // transposition is set back to 0 while it is held, its note-off still goes out as 72. Taking
    // the entry clears it, and a note-off without one goes through the present mapping instead.
    std::atomic<int16>& sent = sentPitches[midi.getChannel() & 0x0F][midi.getData1() & 0x7F];
    if (noteOff)
        if (const int16 held = sent.exchange(-1, std::memory_order_relaxed); held >= 0)
        {
            midi.setData1(held);
            return true;
        }

    int32 pitch = midi.getData1() + live.transpose.load(std::memory_order_relaxed);
    // Moves by octaves to keep the note name: 5 transposed by -12 is -7 and comes back as 5.
    // Pitches above 127 are folded at the end.
    while (pitch < 0)
        pitch += 12;
    if (!noteOff)
    {
        // The shift is limited before the ratio is applied, and the product is limited again when
        // it is set. Velocity 100 shifted by 10 gives 110, which 1/2 turns into 55 and 3/2 into
        // 165, cut to 127.
        int32 velocity = limitVelocity(midi.getData2() + live.velocityShift.load(std::memory_order_relaxed));
        const int32 velocityRatio = live.velocityRatio.load(std::memory_order_relaxed);
        const int32 n = velocityRatio >> 16;
        // Keeps the division defined even for a word whose denominator is 0.
        const int32 dv = std::max(velocityRatio & 0x7FFF, 1);
        velocity = velocity * n / dv;
        const int32 lengthRatio = live.lengthRatio.load(std::memory_order_relaxed);
        const double nl = lengthRatio >> 16;
        const double dl = std::max(lengthRatio & 0x7FFF, 1);
        midi.setLength((nl * (midi.getLength() * 10000.0)) / dl / 10000.0);
        midi.setData2(limitVelocity(velocity));
    }
    midi.setData1(pitch);

    // Live notes skip the random stages: they are played at once and have no place on the time
    // line to vary.
    if (!(midi.getFlags() & PMidiEvent::kImmediate))
        for (const Stage& stage : live.random)
            applyRandom(midi, stage.minimum.load(std::memory_order_relaxed),
                        stage.maximum.load(std::memory_order_relaxed),
                        stage.target.load(std::memory_order_relaxed));
    for (const Stage& stage : live.range)
        if (!applyRange(midi, stage.minimum.load(std::memory_order_relaxed),
                        stage.maximum.load(std::memory_order_relaxed),
                        stage.target.load(std::memory_order_relaxed)))
            return false;

    pitch = midi.getData1();
    const int32 scaleIndex = live.scale.load(std::memory_order_relaxed);
    if (scaleIndex != MScaleProcessor::kNoScale)
    {
        pitch = scale.quantize(scaleIndex, pitch, live.key.load(std::memory_order_relaxed));
    }
    // Folding by octaves keeps the note name and with it the place in the scale: 132 becomes 120.
    while (pitch > 127)
        pitch -= 12;
    while (pitch < 0)
        pitch += 12;
    midi.setData1(pitch);
    if (!noteOff)
    {
        midi.setData2(limitVelocity(midi.getData2()));
        // Stored at the very end, so the note-off gets the pitch after all stages. A note that a
        // range filters out has returned before this and leaves no entry.
        sent.store(static_cast<int16>(pitch), std::memory_order_relaxed);
    }
    return true;
}

void TrackParaEffect::applyRandom(PMidiEvent& event, int32 minimum, int32 maximum,
                                  int32 target) QUIVRA_NONBLOCKING
{
    if (target < kRandomPosition) return;
    const int32 r = PMidiEffectRandom::next15();
    // Spreads the 32768 possible draws evenly over the whole numbers from minimum to maximum, both
    // included. For -10 to 10 there are 21 steps: a draw of 0 gives -10 and one of 32767 gives -10
    // + 20 = 10. The minimum must not exceed the maximum, which the bounds set by retarget()
    // ensure.
    const auto amount = static_cast<int32>(minimum + static_cast<int64>(r) * (maximum - minimum + 1) / 32768);
    const double time = event.getTime();
    // The milliseconds are converted at the event's own place, because the tempo there decides how
    // many ticks they make.
    const double offset = amount == 0 ? 0.0 : time - secondsToPpq(ppqToSeconds(time) + amount / 1000.0);
    switch (target)
    {
    case kRandomPosition:
        event.setTime(time + offset);
        break;
    case kRandomPitch:
    {
        const int32 x = event.getData1() + amount;
        event.setData1(x < 0 ? 1 : (x > 127 ? 127 : x));
        break;
    }
    case kRandomVelocity:
    {
        // A velocity of exactly 0 can remain here, such as 10 with an amount of -10;
        // transformEvent() raises it to 1 for a note-on.
        const int32 x = event.getData2() + amount;
        event.setData2(x < 0 ? 1 : (x > 127 ? 127 : x));
        break;
    }
    case kRandomLength:
    {
        const double length = event.getLength() + offset;
        // A length that would vanish or turn negative becomes one tick.
        event.setLength(length > 0.0 ? length : 1.0);
        break;
    }
    default:
        break;
    }
}

bool TrackParaEffect::applyRange(PMidiEvent& event, int32 minimum, int32 maximum,
                                 int32 target) QUIVRA_NONBLOCKING
{
    if (target == kRangeOff) return true;
    int32 pitch = event.getData1();
    int32 velocity = event.getData2();
    if (target == kVelocityLimit || target == kVelocityFilter)
    {
        // The velocity of a live note-off says nothing about that of its note-on, so it is not
        // tested; filtering it could leave the note sounding.
        if (event.isNoteOff() && (event.getFlags() & PMidiEvent::kImmediate)) return true;
        if (velocity > maximum || velocity < minimum)
        {
            if (target == kVelocityFilter) return false;
            if (velocity > maximum) velocity = maximum;
            if (velocity < minimum) velocity = minimum;
        }
    }
    else if (target == kNoteLimit || target == kNoteFilter)
    {
        if (pitch < minimum || pitch > maximum)
        {
            if (target == kNoteFilter) return false;
            // A pitch above the range goes down one octave, one below goes up by as many as it
            // needs. Between 60 and 71 a 30 becomes 66. If no octave fits, the middle is taken:
            // between 60 and 64 a 70 goes to 58, back to 70 and ends at 62.
            if (pitch > maximum && pitch - 12 >= 0) pitch -= 12;
            while (pitch < minimum && pitch + 12 <= 127)
                pitch += 12;
            if (pitch < minimum || pitch > maximum) pitch = minimum + (maximum - minimum) / 2;
        }
    }
    else
        return true;
    event.setData1(pitch);
    event.setData2(velocity);
    return true;
}

bool TrackParaEffect::handleCrescendo(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || !(event->getFlags() & PEvent::kMidiEvent)) return false;
    auto* midi = static_cast<PMidiEvent*>(event);
    // Live events come on another thread than the score's and leave the
    // crescendo alone.
    const bool live = (midi->getFlags() & PMidiEvent::kImmediate) != 0;
    // The crescendo is released here and not in locate(), so that only the thread of the score
    // touches the pointer. The test for live comes first; otherwise a live event would use up the
    // request without acting on it.
    if (!live && crescendoDropAsked.exchange(false, std::memory_order_acq_rel) && crescendo)
    {
        crescendo->releaseRef();
        crescendo = nullptr;
    }
    if (midi->getStatus() == PCrescendo::kStatus && midi->isA("PCrescendo"))
    {
        // Consumed either way; only the score's own becomes the current one.
        if (live) return true;
        auto* made = static_cast<PCrescendo*>(midi);
        // A startLevel of 0 counts as not given. A crescendo that lies later than the current one
        // then takes that one's startLevel, and without such a predecessor it is set to 100.
        if (crescendo && made->startLevel == 0 && made->getTime() > crescendo->getTime())
            made->startLevel = crescendo->startLevel;
        if (crescendo) crescendo->releaseRef();
        if (made->startLevel == 0) made->startLevel = 100;
        // The event is kept beyond this call, so it needs a reference of its own.
        made->retain();
        crescendo = made;
        return true;
    }
    // Live notes are no part of the score the crescendo belongs to.
    if (!live && crescendo && midi->isNoteOn())
        midi->setData2(crescendo->velocityAt(ppqToSeconds(midi->getTime()), midi->getData2()));
    return false;
}

void TrackParaEffect::locate(const Veltraxon::BarBeatPosition& /*position*/)
{
    // A jump makes the current crescendo meaningless, but it is dropped only when the next MIDI
    // event of the score arrives in handleCrescendo().
    crescendoDropAsked.store(true, std::memory_order_release);
}

CmObject* TrackParaEffect::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "StandardEffektWindow", "StandardEffektView");
}

// ---------------------------------------------------------------------------
// Storage

void TrackParaEffect::readRatio(int32 word, CompressionValue& value)
{
    // An older word held the denominator alone (the numerator was 1).
    if (word >= 0 && word < 4096) word += 65536;
    // The validation makes a zero part 1, so the division never meets 0.
    value.setFraction(word >> 16, word & 0x7FFF);
}

// Calls retarget() itself, so the limits suit the new target before restorePair() sets them,
// whether or not setting the target raised a notice.
void TrackParaEffect::restoreTarget(int32 targetTag, int32 number)
{
    UValue* target = getParameterByTag(targetTag);
    target->setValue(number);
    retarget(targetTag, true);
}

// The maximum first: each bounds the other, and the minimum set first would
// be cut to the maximum the new target started with.
void TrackParaEffect::restorePair(int32 targetTag, int32 minimumNumber, int32 maximumNumber)
{
    UValue* minimum = minimumOf(targetTag);
    UValue* maximum = maximumOf(targetTag);
    // After a change to a velocity target both limits are 1. To restore 20 and 90, the maximum
    // goes to 90, the minimum may then rise to 90 and takes 20, and the maximum is bounded below
    // by 20.
    maximum->setValue(maximumNumber);
    minimum->setMax(maximum->getValue());
    minimum->setValue(minimumNumber);
    maximum->setMin(minimum->getValue());
}

// Writes the single values, then all four targets, then the four pairs of limits, then the scale.
// Having the targets ahead of the limits lets readBinary() rebuild each stage before it fills it.
// After the first failure nothing more is written.
bool TrackParaEffect::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    bool ok = stream->writeInt32(transpose.getValue()) && stream->writeInt32(velocityShift.getValue()) &&
              stream->writeInt32(delay.getValue()) && stream->writeInt32(packedRatio(lengthCompression)) &&
              stream->writeInt32(packedRatio(velocityCompression)) &&
              stream->writeInt32(channelizer.getValue());
    for (const StageKeys& keys : kStageKeys)
        ok = ok && stream->writeInt32(getParameterByTag(keys.targetTag)->getValue());
    for (const StageKeys& keys : kStageKeys)
        ok = ok && stream->writeInt32(minimumOf(keys.targetTag)->getValue()) &&
             stream->writeInt32(maximumOf(keys.targetTag)->getValue());
    ok = ok && scale.save(*stream) && scaleNote.save(*stream);
    return ok && archive.getError() == 0;
}

bool TrackParaEffect::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    setEffectName(gTrackFxName.getText());
    FStream* stream = archive.getStream();
    int32 number = 0;
    bool ok = true;
    // A failed read makes ok false for good, so the later reads are skipped and their parameters
    // keep the values they had.
    auto next = [&](int32& out) { return ok = ok && stream->readInt32(out); };
    if (next(number)) transpose.setValue(number);
    if (next(number)) velocityShift.setValue(number);
    if (next(number)) delay.setValue(number);
    // The word is the one packedRatio() makes, so 196610 is 3/2. A small word from older data,
    // such as 4, is read as 1/4.
    if (next(number)) readRatio(number, lengthCompression);
    if (next(number)) readRatio(number, velocityCompression);
    if (next(number)) channelizer.setValue(number);
    for (const StageKeys& keys : kStageKeys)
        if (next(number)) restoreTarget(keys.targetTag, number);
    for (const StageKeys& keys : kStageKeys)
    {
        int32 minimum = 0;
        int32 maximum = 0;
        if (next(minimum) && next(maximum)) restorePair(keys.targetTag, minimum, maximum);
    }
    // Older archives hold no scale: it stays as it was.
    if (ok && archive.getVersion() > 0) ok = scale.load(*stream) && scaleNote.load(*stream);
    // Runs after a failed read as well, so the processing agrees with the values that did arrive.
    copyLive();
    return ok && archive.getError() == 0;
}

bool TrackParaEffect::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.storeObject("Transpose", &transpose);
    attributes.storeObject("Velocity Shift", &velocityShift);
    attributes.storeObject("Delay", &delay);
    attributes.storeObject("Length Compression", &lengthCompression);
    attributes.storeObject("Velocity Compression", &velocityCompression);
    attributes.storeObject("Channelizer", &channelizer);
    attributes.storeObject("Scale", &scale);
    attributes.storeObject("Scale Note", &scaleNote);
    // The stages are stored as plain numbers under their own keys, since the limit objects are
    // replaced with each change of target.
    for (const StageKeys& keys : kStageKeys)
    {
        attributes.setInt(keys.target, getParameterByTag(keys.targetTag)->getValue());
        attributes.setInt(keys.minimum, minimumOf(keys.targetTag)->getValue());
        attributes.setInt(keys.maximum, maximumOf(keys.targetTag)->getValue());
    }
    return true;
}

bool TrackParaEffect::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    attributes.restoreObject("Transpose", &transpose);
    attributes.restoreObject("Velocity Shift", &velocityShift);
    attributes.restoreObject("Delay", &delay);
    // A ratio's "Value" is its packed word; the validation makes a zero part 1.
    attributes.restoreObject("Length Compression", &lengthCompression);
    attributes.restoreObject("Velocity Compression", &velocityCompression);
    attributes.restoreObject("Channelizer", &channelizer);
    int32 number = 0;
    // All targets come before the limits, as restoreTarget() throws away the limits that were
    // there.
    for (const StageKeys& keys : kStageKeys)
        if (attributes.getInt(keys.target, number)) restoreTarget(keys.targetTag, number);
    for (const StageKeys& keys : kStageKeys)
    {
        // Starts from the limits the stage has now. If only one key is stored, the other limit
        // keeps its present number and both still go through restorePair() in the right order.
        int32 minimum = minimumOf(keys.targetTag)->getValue();
        int32 maximum = maximumOf(keys.targetTag)->getValue();
        const bool hasMinimum = attributes.getInt(keys.minimum, minimum);
        const bool hasMaximum = attributes.getInt(keys.maximum, maximum);
        if (hasMinimum || hasMaximum) restorePair(keys.targetTag, minimum, maximum);
    }
    attributes.restoreObject("Scale", &scale);
    attributes.restoreObject("Scale Note", &scaleNote);
    copyLive();
    return true;
}
