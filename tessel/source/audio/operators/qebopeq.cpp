/*
 * Filters each channel through a chain of biquad bands and then applies an output gain. The
 * control side edits `bands`, and `updateBands` turns them into coefficients and publishes a whole
 * set, which the audio side picks up at the start of a block. Automation goes another way:
 * `postAutomation` queues values in a ring, and `applyAutomation` lays them over the published
 * settings until a control edit releases them. Filter states belong to `process` while the unit
 * runs, so other code asks for a clear through `requestClear`. Parameter setters only mark a
 * change; new coefficients are heard after `updateBands` has run.
 */
#include "audio/operators/qebopeq.h"

#include "audio/channels/qebctrleq.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/tarnwick.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(QebOpEQ, QebOperator, 1);

namespace
{

// The band limits every reset puts on the bands.
constexpr double kBandMinQ = 0.33;
constexpr double kBandQScale = 36.0;
constexpr double kBandMinGain = -24.0;
constexpr double kBandMaxGain = 24.0;

// Whether a float from a parameter fits a type number.
bool fitsInt32(float value)
{
    // The upper bound is exclusive because 2147483648 is exact as a float while 2147483647 is not;
    // the largest float let through is 2147483520. A NaN fails both comparisons. The casts to
    // int32 rely on this, since converting a float out of range is undefined.
    return value >= -2147483648.0f && value < 2147483648.0f;
}

} // namespace

QebOpEQ::QebOpEQ(const char16* nodeName)
    : QebOperator(nodeName), primitives(Brisolde::instance()), dsp(Tarnwick::instance())
{
    idleMarking = true;
}

QebOpEQ::~QebOpEQ() = default;

void QebOpEQ::prepare()
{
    QebOperator::prepare();
    for (MEqFilter& band : bands)
        band.setSampleRate(sampleRate);
    // A new rate leaves every band dirty; designing here keeps the bands
    // tuned without waiting for the next parameter change.
    updateBands(-1);
}

// A disabled unit returns before the clear and before the base start, so its states stay as they
// were.
void QebOpEQ::start()
{
    if (!isEnabled()) return;
    // The unit is stopped while it is started, so nothing filters now.
    clearStates(kAllBands);
    QebOperator::start();
}

// The queries walk the connections. They are asked while buffers are connected,
// on the GUI thread under suspension; the base declares them non-blocking for
// the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebOpEQ::isInputUsed(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isOutputConsumed(0, speaker);
}

bool QebOpEQ::isOutputActive(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isInputLive(0, speaker);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

bool QebOpEQ::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    ASpeakerArrangement joined;
    joined.unite(input, output);
    ASpeakerArrangement* current = getInputArrangement(0);
    // An unchanged arrangement keeps the filter states, so repeating the call does not interrupt
    // what is sounding.
    if (current && joined.isSameAs(*current)) return true;
    setInputArrangement(0, joined);
    setOutputArrangement(0, joined);
    stateChannels = joined.getSpeakerCount();
    // Four floats per band and channel, all zero: two channels take 8 floats for each band.
    // `stateChannels` is the bound that every loop over the states has to respect.
    states.assign(static_cast<size_t>(stateChannels) * kBandCount * 4, 0.0f);
    stateEdited();
    return true;
}

void QebOpEQ::tablesChanged()
{
    // Brings the in-place table up to date for the `holds(tablesSet)` tests in `process`. With no
    // flag lists there is no element 0 to point at, so null is passed.
    inPlaceSets.find(in.sets, out.sets, out.flags.empty() ? nullptr : out.flags[0].get(),
                     getMainOutputChannels(), getMainInputChannels());
}

void QebOpEQ::markChanged()
{
    changeCount.fetch_add(1, std::memory_order_release);
    stateEdited();
}

bool QebOpEQ::takeChanged()
{
    // The count is read once and that value is stored as taken. With count 5 and taken 3 the
    // answer is true and 5 is taken, so several changes are reported once. A change that arrives
    // after the load makes the count 6 and is found by the next call.
    const uint32 now = changeCount.load(std::memory_order_acquire);
    return takenCount.exchange(now, std::memory_order_acq_rel) != now;
}

bool QebOpEQ::isBandEnabled(int32 band) const
{
    return band >= 0 && band < kBandCount && enabledRequested[band].load(std::memory_order_acquire);
}

float QebOpEQ::getBandGain(int32 band) const
{
    // Reads the atomic copy instead of the filter, so asking does not race with an edit of the
    // band. Out of range gives 0.
    return band >= 0 && band < kBandCount ? gainRequested[band].load(std::memory_order_acquire) : 0.0f;
}

const MEqFilter* QebOpEQ::getBand(int32 band) const
{
    return band >= 0 && band < kBandCount ? &bands[band] : nullptr;
}

void QebOpEQ::requestClear(uint32 mask)
{
    // Bits gather until `process` swaps the mask for 0, so clears asked for between two blocks add
    // up and none replaces another.
    clearRequests.fetch_or(mask, std::memory_order_release);
    stateEdited();
}

void QebOpEQ::setEqParameter(float value, int32 tag)
{
    // A NaN or infinity would reach the coefficients; no control sends one.
    if (!std::isfinite(value)) return;
    if (tag == kTagBypass)
    {
        // Released before the comparison below: moving the control to the value it already has
        // still ends the automation of the bypass.
        releaseAutomation(kAutomatedBypassClear);
        const bool on = value > 0.0f;
        if (bypassRequested.exchange(on, std::memory_order_acq_rel) == on) return;
        // Switching bypass off starts the filters from silence.
        if (on) requestClear(kAllBands);
        markChanged();
        return;
    }
    if (tag == kTagOutputGain)
    {
        // The gain is no part of the filter design, so nothing is marked for `updateBands`;
        // `process` reads it directly in each block.
        outputGain.store(value, std::memory_order_release);
        stateEdited();
        return;
    }
    if (tag < kTagEnabled || tag >= kTagQ + kBandCount) return;
    // Band tags lie in groups of kBandCount, one group per parameter. For kTagEnabled + 2 *
    // kBandCount + 1 the remainder gives band 1 and the quotient parameter 2, the gain.
    const int32 band = (tag - kTagEnabled) % kBandCount;
    const uint32 bandBit = 1u << band;
    MEqFilter& filter = bands[band];
    const int32 parameter = (tag - kTagEnabled) / kBandCount;
    // Five bits per band, one per parameter: the gain of band 1 is bit 7. As with the bypass, the
    // release comes before the checks for an unchanged value.
    releaseAutomation((1u << parameter) << (band * 5));
    switch (parameter)
    {
    case 0:
    {
        const bool on = value > 0.0f;
        if (filter.isEnabled() == on) return;
        filter.setEnabled(on);
        requestClear(bandBit);
        // `process` reads this flag on its own, so switching a band off takes effect without
        // waiting for a published set.
        enabledRequested[band].store(on, std::memory_order_release);
        break;
    }
    case 1:
    {
        if (!fitsInt32(value)) return;
        const auto type = static_cast<int32>(value);
        if (filter.getType() == type) return;
        filter.setType(type);
        requestClear(bandBit);
        break;
    }
    case 2:
        if (filter.getGain() == value) return;
        filter.setGain(value);
        // Stores what the filter now holds, not the raw argument, so `getBandGain` agrees with the
        // filter.
        gainRequested[band].store(filter.getGain(), std::memory_order_release);
        break;
    case 3:
        if (filter.getFrequency() == value) return;
        filter.setFrequency(value);
        break;
    default:
        if (filter.getWidth() == value) return;
        filter.setWidth(value);
        break;
    }
    markChanged();
}

void QebOpEQ::setBand(int32 band, int32 type, bool enabled, float gain, float frequency, float q)
{
    if (band < 0 || band >= kBandCount) return;
    MEqFilter& filter = bands[band];
    // 31 covers the five parameters of one band; for band 2 it frees bits 10 to 14. The clear that
    // follows is unconditional, unlike in `setEqParameter`, even if type and enabled state stay
    // the same.
    releaseAutomation(31u << (band * 5));
    requestClear(1u << band);
    filter.setType(type);
    filter.setEnabled(enabled);
    filter.setGain(gain);
    filter.setFrequency(frequency);
    filter.setWidth(q);
    enabledRequested[band].store(filter.isEnabled(), std::memory_order_release);
    gainRequested[band].store(filter.getGain(), std::memory_order_release);
    markChanged();
}

void QebOpEQ::resetBands()
{
    // The mask frees the bypass and the low 5 * kBandCount bits, which is every parameter of every
    // band. The output gain is not part of a reset.
    releaseAutomation(kAutomatedBypassClear | ((1u << (5 * kBandCount)) - 1u));
    bypassRequested.store(false, std::memory_order_release);
    for (int32 b = 0; b < kBandCount; ++b)
    {
        MEqFilter& filter = bands[b];
        const QebCtrlEQ::DefaultBand& defaults = QebCtrlEQ::kDefaultBands[b];
        // The limits go in ahead of the values, so the defaults are set under the new limits and
        // not under those left from before.
        filter.setMinQ(kBandMinQ);
        filter.setQScale(kBandQScale);
        filter.setMinGain(kBandMinGain);
        filter.setMaxGain(kBandMaxGain);
        filter.setType(defaults.type);
        filter.setEnabled(defaults.enabled);
        filter.setGain(defaults.gain);
        filter.setFrequency(defaults.frequency);
        filter.setWidth(defaults.q);
        filter.setSampleRate(sampleRate);
        enabledRequested[b].store(filter.isEnabled(), std::memory_order_release);
        gainRequested[b].store(filter.getGain(), std::memory_order_release);
    }
    requestClear(kAllBands);
    markChanged();
    // Unlike the single setters, a reset designs and publishes at once.
    updateBands(-1);
}

void QebOpEQ::updateBands(int32 band)
{
    // A negative index means all bands, one past the end does nothing. Even for a single band the
    // whole set is published; `latest` keeps the coefficients of the others from earlier calls.
    if (band >= kBandCount) return;
    const int32 first = band < 0 ? 0 : band;
    const int32 last = band < 0 ? kBandCount - 1 : band;
    for (int32 b = first; b <= last; ++b)
    {
        MEqFilter& filter = bands[b];
        filter.design();
        BandCoefficients& target = latest.bands[b];
        target.b0 = static_cast<float>(filter.b0());
        target.b1 = static_cast<float>(filter.b1());
        target.b2 = static_cast<float>(filter.b2());
        target.a1 = static_cast<float>(filter.a1());
        target.a2 = static_cast<float>(filter.a2());
        target.active = filter.isActive();
    }
    publish();
}

void QebOpEQ::publish()
{
    for (int32 b = 0; b < kBandCount; ++b)
    {
        const MEqFilter& filter = bands[b];
        // The settings travel with the coefficients because the audio side needs them to design a
        // band of which only some parameters are automated.
        latest.settings[b] = {filter.getType(),   filter.getGain(),       filter.getFrequency(),
                              filter.getWidth(),  filter.getSampleRate(), filter.getMinQ(),
                              filter.getQScale(), filter.getMinGain(),    filter.getMaxGain()};
    }
    // No reader can hold this set: writer, reader and hand-over slot each own a different index,
    // and they only swap them.
    sets[writerSet] = latest;
    // The release makes the whole set visible before its index.
    const uint8 previous =
        handOver.exchange(static_cast<uint8>(writerSet | kFreshSet), std::memory_order_acq_rel);
    // Say the writer has 0, the slot 1 and the reader 2. Publishing leaves 0 with the fresh flag
    // in the slot and gives the writer 1. Publishing again before a block has run returns 0, so
    // the unread set is overwritten and the reader gets only the newest. Neither side waits for
    // the other.
    writerSet = previous & static_cast<uint8>(kFreshSet - 1);
    stateEdited();
}

bool QebOpEQ::takeCoefficients() QUIVRA_NONBLOCKING
{
    // A plain load keeps the usual block, with nothing new, free of an atomic write. The exchange
    // below has the acquire that makes the set's contents visible.
    if (!(handOver.load(std::memory_order_relaxed) & kFreshSet)) return false;
    // The old reader index goes back without the fresh flag, so the same set is not taken twice.
    const uint8 previous = handOver.exchange(readerSet, std::memory_order_acq_rel);
    readerSet = previous & static_cast<uint8>(kFreshSet - 1);
    return true;
}

void QebOpEQ::releaseAutomation(uint32 clears)
{
    automationClears.fetch_or(clears, std::memory_order_release);
    stateEdited();
}

bool QebOpEQ::postAutomation(float value, int32 tag) QUIVRA_NONBLOCKING
{
    if (!std::isfinite(value)) return false;
    if (tag != kTagBypass && (tag < kTagEnabled || tag >= kTagQ + kBandCount)) return false;
    // Type values are checked here because `applyAutomation` casts them without a test of its own.
    if (tag >= kTagType && tag < kTagType + kBandCount && !fitsInt32(value)) return false;
    const uint32 head = ringHead.load(std::memory_order_relaxed);
    // The indices run on and wrap as unsigned numbers, so their difference is the number of
    // waiting entries: head 2 and tail 4294967294 give 4. A full ring refuses the value and the
    // caller learns it from the false. The slot order carries on across the wrap only if
    // kAutomationRing divides 2^32.
    if (head - ringTail.load(std::memory_order_acquire) >= static_cast<uint32>(kAutomationRing)) return false;
    ring[head % kAutomationRing] = {tag, value};
    // The entry is written first; the release store then lets the reader see the new head only
    // together with the finished entry.
    ringHead.store(head + 1, std::memory_order_release);
    stateEdited();
    return true;
}

// The filter design is arithmetic on the audio side's own filters, whose
// coefficient lists keep their three places, so it neither allocates nor
// waits; the filter class is not annotated for the audio thread.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

void QebOpEQ::designAutomated(int32 b, const BandSettings& settings) QUIVRA_NONBLOCKING
{
    AutomatedBand& band = automated[b];
    MEqFilter& filter = automatedFilters[b];
    filter.setMinQ(settings.minQ);
    filter.setQScale(settings.qScale);
    filter.setMinGain(settings.minGain);
    filter.setMaxGain(settings.maxGain);
    filter.setSampleRate(settings.sampleRate);
    // Each parameter is chosen by its own bit. A band with only its gain automated still follows
    // type, frequency and width from the control side, which is why a fresh set calls for a new
    // design.
    filter.setType(band.overridden & kAutomatedType ? band.type : settings.type);
    // Designed as enabled whatever the band's state, because `process` applies the on/off state
    // separately and needs usable coefficients when the band is switched on.
    filter.setEnabled(true);
    filter.setGain(band.overridden & kAutomatedGain ? band.gain : settings.gain);
    filter.setFrequency(band.overridden & kAutomatedFrequency ? band.frequency : settings.frequency);
    filter.setWidth(band.overridden & kAutomatedWidth ? band.width : settings.width);
    filter.design();
    BandCoefficients& k = band.coefficients;
    k.b0 = static_cast<float>(filter.b0());
    k.b1 = static_cast<float>(filter.b1());
    k.b2 = static_cast<float>(filter.b2());
    k.a1 = static_cast<float>(filter.a1());
    k.a2 = static_cast<float>(filter.a2());
    k.active = filter.isActive();
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Answers whether the mask of active bands may be out of date: false only if there is no fresh
// set, no release and no queued value. Call it after `takeCoefficients`, with the set that is then
// current.
bool QebOpEQ::applyAutomation(const CoefficientSet& set, bool freshSet) QUIVRA_NONBLOCKING
{
    const uint32 tail = ringTail.load(std::memory_order_relaxed);
    const uint32 head = ringHead.load(std::memory_order_acquire);
    if (!freshSet && tail == head && automationClears.load(std::memory_order_relaxed) == 0) return false;
    uint32 redesign = 0;
    if (automationClears.load(std::memory_order_relaxed) != 0)
    {
        const uint32 clears = automationClears.exchange(0, std::memory_order_acquire);
        // -1 stands for no automated bypass; 0 and 1 are automated states.
        if (clears & kAutomatedBypassClear) automatedBypass = -1;
        for (int32 b = 0; b < kBandCount; ++b)
        {
            // The gain of band 1 is bit 7 of the mask; shifted down by 5 it becomes 4 among that
            // band's five bits. Releases are handled before the queue, so a value queued for the
            // same parameter takes it over again in this pass.
            const uint32 bits = (clears >> (b * 5)) & 31u;
            if (!(automated[b].overridden & bits)) continue;
            automated[b].overridden &= ~bits;
            redesign |= 1u << b;
        }
    }
    for (uint32 i = tail; i != head; ++i)
    {
        const AutomationRequest request = ring[i % kAutomationRing];
        if (request.tag == kTagBypass)
        {
            const int8 on = request.value > 0.0f ? 1 : 0;
            // Asked before `automatedBypass` is overwritten. States are cleared only on the way
            // into bypass; repeated "on" values find the bypass set.
            const bool wasBypassed = blockBypassed();
            if (on && !wasBypassed) clearStates(kAllBands);
            automatedBypass = on;
            continue;
        }
        const int32 b = (request.tag - kTagEnabled) % kBandCount;
        AutomatedBand& band = automated[b];
        switch ((request.tag - kTagEnabled) / kBandCount)
        {
        case 0:
        {
            const bool on = request.value > 0.0f;
            // The state heard so far comes from the automation if it holds this parameter,
            // otherwise from the control side. Only a real switch clears the band, while the next
            // test merely avoids a design that would change nothing.
            const bool was = band.overridden & kAutomatedOn
                                 ? band.enabled
                                 : enabledRequested[b].load(std::memory_order_relaxed);
            if (on != was) clearStates(1u << b);
            if ((band.overridden & kAutomatedOn) && band.enabled == on) continue;
            band.enabled = on;
            band.overridden |= kAutomatedOn;
            break;
        }
        case 1:
        {
            const auto type = static_cast<int32>(request.value);
            if ((band.overridden & kAutomatedType) && band.type == type) continue;
            band.type = type;
            band.overridden |= kAutomatedType;
            // A state built up under one filter type does not suit another, so the band starts
            // again from zeros.
            clearStates(1u << b);
            break;
        }
        case 2:
            if ((band.overridden & kAutomatedGain) && band.gain == request.value) continue;
            band.gain = request.value;
            band.overridden |= kAutomatedGain;
            break;
        case 3:
            if ((band.overridden & kAutomatedFrequency) && band.frequency == request.value) continue;
            band.frequency = request.value;
            band.overridden |= kAutomatedFrequency;
            break;
        default:
            if ((band.overridden & kAutomatedWidth) && band.width == request.value) continue;
            band.width = request.value;
            band.overridden |= kAutomatedWidth;
            break;
        }
        redesign |= 1u << b;
    }
    // Only now may the producer reuse the slots, since every entry has been copied out.
    ringTail.store(head, std::memory_order_release);
    for (int32 b = 0; b < kBandCount; ++b)
    {
        // A fresh set may bring new settings under the automated ones.
        if (!automated[b].overridden) continue;
        // One design per band, however many values came in for it. A band whose last override was
        // released has been skipped above and falls back to the coefficients of the published set.
        if (freshSet || (redesign & (1u << b))) designAutomated(b, set.settings[b]);
    }
    return true;
}

void QebOpEQ::clearStates(uint32 mask) QUIVRA_NONBLOCKING
{
    for (int32 c = 0; c < stateChannels; ++c)
        for (int32 b = 0; b < kBandCount; ++b)
            if (mask & (1u << b))
            {
                float* state = stateOf(c, b);
                state[0] = state[1] = state[2] = state[3] = 0.0f;
            }
}

// The first active band reads the input and writes the output. With no active band the output
// would not be written at all, so `process` calls this only when `anyActive` holds. Both arrays
// must be filled, and the channel must be below `stateChannels`.
void QebOpEQ::filterChannel(int32 channel, const BandCoefficients* const* use,
                            const bool* active) QUIVRA_NONBLOCKING
{
    const float* source = inputBufferAt(0, channel);
    float* destination = outputBufferAt(0, channel);
    for (int32 b = 0; b < kBandCount; ++b)
    {
        if (!active[b]) continue;
        const BandCoefficients& k = *use[b];
        float* state = stateOf(channel, b);
        dsp.biquad(blockSize, source, destination, k.b0, k.b1, k.b2, k.a1, k.a2, &state[0], &state[1],
                   &state[2], &state[3]);
        // A NaN or infinity that reached the input stays in a recursive
        // filter's state for good; start the band from silence, so the
        // channel sounds again with the next clean block.
        if (!std::isfinite(state[0] + state[1] + state[2] + state[3]))
            state[0] = state[1] = state[2] = state[3] = 0.0f;
        // Every later band works in place on the output.
        source = destination;
    }
}

// Tells whether an enabled band still holds energy after the block. It stops at the first value
// above the threshold, so the full scan happens only when the filters have died down.
bool QebOpEQ::statesAbove(int32 channels, const bool* active, float threshold) QUIVRA_NONBLOCKING
{
    for (int32 c = 0; c < channels; ++c)
        for (int32 b = 0; b < kBandCount; ++b)
        {
            if (!active[b]) continue;
            const float* state = stateOf(c, b);
            for (int32 i = 0; i < 4; ++i)
                if (std::fabs(state[i]) > threshold) return true;
        }
    return false;
}

bool QebOpEQ::process() QUIVRA_NONBLOCKING
{
    // Read before the requests are looked at and handed to `markBlock` unchanged, so it cannot
    // stand for an edit that arrives later in the block.
    const uint32 edits = blockEdits();
    // The steady block of an EQ with nothing to do in place: no fresh set, no
    // clear and no automation to take, no active band, unity gain. Exactly
    // the case in which the full path below would change nothing and return.
    if (coefficientsKnown && activeCoefficients == 0 &&
        !(handOver.load(std::memory_order_relaxed) & kFreshSet) &&
        clearRequests.load(std::memory_order_relaxed) == 0 &&
        automationClears.load(std::memory_order_relaxed) == 0 &&
        ringTail.load(std::memory_order_relaxed) == ringHead.load(std::memory_order_acquire) &&
        inPlaceSets.holds(tablesSet))
    {
        // In bypass the output gain does not count, since the full path uses 1 instead of it.
        if (blockBypassed() || outputGain.load(std::memory_order_relaxed) == 1.0f)
        {
            ringing = false;
            markBlock(edits, true);
            return true;
        }
    }
    const bool freshSet = takeCoefficients();
    // Clears are taken after the coefficients and before the filtering, so a band whose type
    // changed does not run on with its old state.
    if (clearRequests.load(std::memory_order_relaxed) != 0)
        clearStates(clearRequests.exchange(0, std::memory_order_acquire));

    // Bound after `takeCoefficients`, which may have changed `readerSet`. The writer cannot get
    // this set back before the next exchange, so the reference holds for the whole block.
    const CoefficientSet& set = sets[readerSet];
    if (applyAutomation(set, freshSet) || !coefficientsKnown)
    {
        // applyAutomation answers true for every fresh set as well.
        activeCoefficients = 0;
        // One bit per band, so bands 0 and 2 give 5. The mask is kept between blocks and rebuilt
        // only after a change.
        for (int32 b = 0; b < kBandCount; ++b)
            if ((automated[b].overridden ? automated[b].coefficients : set.bands[b]).active)
                activeCoefficients |= static_cast<uint8>(1u << b);
        coefficientsKnown = true;
    }
    // Both arrays stay unset when the mask is 0. They are read only where `anyActive` is true,
    // which requires the loop to have filled them.
    const BandCoefficients* use[kBandCount];
    bool active[kBandCount];
    bool anyActive = false;
    if (activeCoefficients != 0)
        for (int32 b = 0; b < kBandCount; ++b)
        {
            const AutomatedBand& band = automated[b];
            // The published coefficients of a band the GUI side switched off
            // are inactive; an automated band has coefficients of its own.
            use[b] = band.overridden ? &band.coefficients : &set.bands[b];
            // On and off are not part of the cached mask, so the switch is looked up in each block
            // and a change needs no rebuild.
            const bool enabled = band.overridden & kAutomatedOn
                                     ? band.enabled
                                     : enabledRequested[b].load(std::memory_order_relaxed);
            active[b] = ((activeCoefficients >> b) & 1u) != 0 && enabled;
            anyActive = anyActive || active[b];
        }

    const bool bypassed = blockBypassed();
    const float gain = bypassed ? 1.0f : outputGain.load(std::memory_order_relaxed);
    // Bypassed or without an active band nothing rings on (a band switched
    // back on starts from the states it kept).
    ringing = false;
    // Unity in place leaves every channel as it is.
    // What the block took (a set, clears, automation) is done with: the
    // next one with the same state ends here again.
    if ((bypassed || !anyActive) && gain == 1.0f && inPlaceSets.holds(tablesSet))
    {
        markBlock(edits, true);
        return true;
    }
    markBlock(edits, false);
    const int32 inputs = getMainInputChannels();
    const int32 outputs = getMainOutputChannels();
    if (!bypassed && anyActive)
    {
        // The arrangement fixed how many channels have states; going past `stateChannels` would
        // index beyond them.
        const int32 channels = std::min({inputs, outputs, stateChannels});
        for (int32 c = 0; c < channels; ++c)
        {
            float* destination = outputBufferAt(0, c);
            if (!destination || !isOutputUsedAt(0, c)) continue;
            if (isInputActiveAt(0, c) && inputBufferAt(0, c))
            {
                filterChannel(c, use, active);
                // The gain comes after the last band and works in place, so it does not alter the
                // filter states.
                if (gain != 1.0f) primitives.copyScaled(blockSize, destination, destination, gain);
            }
            else
                primitives.fillAlternating(blockSize, destination, 0.0f);
        }
        ringing = statesAbove(channels, active, kRingThreshold);
        return true;
    }

    // Reached when bypassed or without an active band: only gain and routing are left. This loop
    // covers all outputs, so with one input and two outputs the second one is filled with silence.
    for (int32 c = 0; c < outputs; ++c)
    {
        float* destination = outputBufferAt(0, c);
        const float* source = c < inputs ? inputBufferAt(0, c) : nullptr;
        if (!destination || !isOutputUsedAt(0, c)) continue;
        // In place there is nothing to copy: a gain of 0.5 scales the buffer where it lies, and
        // unity leaves it untouched.
        if (destination == source)
        {
            if (gain != 1.0f && isInputActiveAt(0, c))
                primitives.copyScaled(blockSize, source, destination, gain);
            continue;
        }
        if (source && isInputActiveAt(0, c))
            primitives.copyScaled(blockSize, source, destination, gain);
        else
            primitives.fillAlternating(blockSize, destination, 0.0f);
    }
    return true;
}
