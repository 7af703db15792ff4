/*
 * Turns played notes into chords taken from a table of note sets, indexed by trigger key and
 * variation. Events enter through receiveEvent and sendEvent; a note then goes to processNote,
 * which picks an entry, shifts it and emits it, or to learn, which writes the played keys into the
 * table. What was sent is remembered by kind (timed or immediate) and played key, so that
 * note-offs still match after the table or a mode has changed. Parameter values reach the event
 * path only as the atomic copies made by copyLive, and releasedKey carries a key back to syncOnGui
 * for the editor.
 */
#include "midi/effects/chord/chordprocessor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/views/uscrollview.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/pmidievent.h"
#include "midi/views/pkeyboardview.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass ChordProcessor::classRecord(
    "ChordProcessor", &PMidiEffectBase::classRecord, []() -> CmObject* { return new ChordProcessor; },
    sizeof(ChordProcessor), 1);

const Veltraxon::FUID ChordProcessor::kClassId(0x113, 0x222, 0x333, 0x2);

namespace
{

const UTranslatedString gChordName("Tribano");
// The position of a text is the mode number that the switches set and the stored forms keep, so
// reordering the list would change the meaning of saved data.
const char16* const kChordModeTexts[] = {u"All Notes", u"One Octave", u"Global Transpose", nullptr};
const char16* const kChordSwitchTexts[] = {u"Velocity Switch", u"Note Range Switch", u"No Switch", nullptr};
// The only flags a made note takes over from the note that caused it; kMidiEvent is added
// separately wherever one is built.
constexpr uint32 kChordCarriedFlags = PEvent::kRunningTime | PMidiEvent::kImmediate;

CmObject* makeChordProcessor(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new ChordProcessor;
    effect->setEffectName(gChordName.getText());
    return effect;
}

// The exchange lets only the first call through, so a repeated call does not register the
// component twice.
void registerChordProcessor()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Tribano", ChordProcessor::kClassId, &makeChordProcessor);
}

FInitializer gChordInitializer(&registerChordProcessor, "ChordProcessor", "MModulBase");

bool chordIsNote(const PMidiEvent& event)
{
    const uint8 status = event.getStatus();
    return status == 0x90 || status == 0x80;
}

// A note-on with velocity 0 counts as a note-off, as MIDI defines it. Callers check chordIsNote
// first, because a controller with value 0 would pass this test as well.
bool chordIsOff(const PMidiEvent& event)
{
    return event.getStatus() == 0x80 || event.getData2() == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Note sets

bool ChordNoteSet::test(int32 note) const
{
    // Four 32-bit words hold the 128 notes: note 60 is bit 28 of word 1. A number outside 0 to 127
    // reads as not set, and set and clear ignore it.
    if (note < 0 || note > 127) return false;
    return (words[size_t(note / 32)].load(std::memory_order_relaxed) >> (note % 32)) & 1u;
}

void ChordNoteSet::set(int32 note)
{
    if (note >= 0 && note <= 127)
        words[size_t(note / 32)].fetch_or(1u << (note % 32), std::memory_order_relaxed);
}

void ChordNoteSet::clear(int32 note)
{
    if (note >= 0 && note <= 127)
        words[size_t(note / 32)].fetch_and(~(1u << (note % 32)), std::memory_order_relaxed);
}

void ChordNoteSet::clearAll()
{
    for (auto& word : words)
        word.store(0, std::memory_order_relaxed);
}

// Each word is read atomically but the four together are not, so a set that another thread is
// changing can come out partly old and partly new.
ChordNoteSet::Words ChordNoteSet::load() const
{
    Words out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = words[i].load(std::memory_order_relaxed);
    return out;
}

void ChordNoteSet::store(const Words& in)
{
    for (size_t i = 0; i < 4; ++i)
        words[i].store(in[i], std::memory_order_relaxed);
}

// Takes the old notes and leaves the new ones in one atomic step per word. With an empty argument
// two callers can't both receive the same note, which is how a sent note gets a single note-off.
ChordNoteSet::Words ChordNoteSet::exchange(const Words& in)
{
    Words out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = words[i].exchange(in[i], std::memory_order_acq_rel);
    return out;
}

// Clears the given notes and returns those that were really set, so a caller can tell which ones
// it took out itself.
ChordNoteSet::Words ChordNoteSet::remove(const Words& bits)
{
    Words out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = words[i].fetch_and(~bits[i], std::memory_order_acq_rel) & bits[i];
    return out;
}

bool ChordNoteSet::isEmpty() const
{
    for (const auto& word : words)
        if (word.load(std::memory_order_relaxed)) return false;
    return true;
}

// Skips empty words and counts the trailing zeros of the first one in use: with only bit 28 of
// word 1 set this is 32 + 28 = 60. An empty set gives -1.
int32 ChordNoteSet::lowest() const
{
    for (int32 i = 0; i < 4; ++i)
        if (const uint32 word = words[size_t(i)].load(std::memory_order_relaxed))
            return i * 32 + std::countr_zero(word);
    return -1;
}

// ---------------------------------------------------------------------------

ChordProcessor::SharedLearn& ChordProcessor::sharedLearn()
{
    // One state for all instances in the process: the keys-down count and the trigger found while
    // learning are shared, while the collected key sets belong to each effect.
    static SharedLearn state;
    return state;
}

// The defaults are set with applying true, so that a change notification arriving meanwhile does
// not run applyParameter on a half-built object. copyLive and syncRadios then bring the live
// copies and the switches in line in one go.
ChordProcessor::ChordProcessor()
    : PMidiEffectBase(kClassId, gChordName.getText(), nullptr, 0, true, false),
      chordMode(new UStringListValue(kChordModeTexts)), switchMode(new UStringListValue(kChordSwitchTexts)),
      velocitySlope(0.0f, 1.0f)
{
    applying = true;
    chordMode->setValue(kGlobalTranspose);
    switchMode->setValue(kNoteRangeSwitch);
    channel.setValue(0);
    thruMode.setValue(1);
    variationLimiter.setValue(8);
    velocitySlope.setFloat(0.5f);
    applying = false;
    // -1 stands for a key that has selected no variation.
    for (auto& v : variationPerKey)
        v.store(-1, std::memory_order_relaxed);
    // The list owns the copies it is given (the caller's reference goes over).
    pendingEnds.ownership = 1;
    copyLive();
    fetchAllParameters();
    syncRadios();
}

ChordProcessor::~ChordProcessor()
{
    // The velocity view lets go of values of this effect: before they go.
    forgetEditorViews();
    // The list holds references to the note ends it was given, so emptying it releases them.
    pendingEnds.removeAll();
    // The preset objects are made only on request and may still be null here; the two mode values
    // exist from the constructor on.
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    chordMode->releaseRef();
    switchMode->releaseRef();
}

tresult ChordProcessor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The interface pointer handed out counts as a reference, which the caller must release.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffectBase::queryInterface(iid, obj);
}

#define CHORD_ROW(tag, member, name)                                                                         \
    {                                                                                                        \
        tag, PPARAM_MEMBER(ChordProcessor, member), name, nullptr, nullptr, 0, 0                             \
    }

// Ties each tag to its value and its name. acceptValueChange searches these rows by address, so a
// value without a row never reaches applyParameter.
const std::vector<PParamInfo>& ChordProcessor::table_()
{
    static const std::vector<PParamInfo> rows = {
        {kChordMode, [](PDeviceNode* n) -> UValue* { return static_cast<ChordProcessor*>(n)->chordMode; },
         "chordmode", nullptr, nullptr, 0, 0},
        CHORD_ROW(kChannel, channel, "channel"),
        {kSwitchMode, [](PDeviceNode* n) -> UValue* { return static_cast<ChordProcessor*>(n)->switchMode; },
         "switchMode", nullptr, nullptr, 0, 0},
        CHORD_ROW(kChordZones, chordZones, "chordZones"),
        CHORD_ROW(kResetButton, resetButton, "resetButton"),
        CHORD_ROW(kThruMode, thruMode, "thruMode"),
        CHORD_ROW(kVariationLimiter, variationLimiter, "variationLimiter"),
        CHORD_ROW(kChordMode1, chordModeSwitches[0], "chordMode1"),
        CHORD_ROW(kChordMode1 + 1, chordModeSwitches[1], "chordMode2"),
        CHORD_ROW(kChordMode1 + 2, chordModeSwitches[2], "chordMode3"),
        CHORD_ROW(kSwitchMode1, switchModeSwitches[0], "switchMode1"),
        CHORD_ROW(kSwitchMode1 + 1, switchModeSwitches[1], "switchMode2"),
        CHORD_ROW(kSwitchMode1 + 2, switchModeSwitches[2], "switchMode3"),
        CHORD_ROW(kSwitchMode1 + 3, switchModeSwitches[3], "switchMode4"),
        CHORD_ROW(kVariation1, variationSwitches[0], "variation1"),
        CHORD_ROW(kVariation1 + 1, variationSwitches[1], "variation2"),
        CHORD_ROW(kVariation1 + 2, variationSwitches[2], "variation3"),
        CHORD_ROW(kVariation1 + 3, variationSwitches[3], "variation4"),
        CHORD_ROW(kVariation1 + 4, variationSwitches[4], "variation5"),
        CHORD_ROW(kVariation1 + 5, variationSwitches[5], "variation6"),
        CHORD_ROW(kVariation1 + 6, variationSwitches[6], "variation7"),
        CHORD_ROW(kVariation1 + 7, variationSwitches[7], "variation8"),
        CHORD_ROW(kLearnMode, learnMode, "learnMode"),
        CHORD_ROW(kFocusAtKbdNum, focusAtKbdNum, "focusAtKbdNum"),
        CHORD_ROW(kVelocitySlope, velocitySlope, "velocitySlope"),
        CHORD_ROW(kContentScroll, contentScroll, "contentScroll"),
    };
    return rows;
}

#undef CHORD_ROW

std::intptr_t ChordProcessor::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table_(), selector, indexOrTag, name);
}

bool ChordProcessor::hasProperty(const char8* name)
{
    return ParaEffects::hasSendProperty(*this, name);
}

// Selection messages from the editor's keyboards are handled first and end here, so they are not
// taken for value changes. A value change fills the gaps in the table and is then applied, except
// while isFollowingLive() holds.
void ChordProcessor::update(CmObject* sender, int32 code)
{
    // The editor's keyboards tell of their selection (1).
    if (sender && code == 1 && sender == editorViews[kTriggerKeyboard])
    {
        triggerKeyboardChanged();
        return;
    }
    if (sender && code == 1 && sender == editorViews[kChordKeyboard])
    {
        chordKeyboardChanged();
        return;
    }
    if (sender && code == 1 && sender == editorViews[kMapKeyboard]) return;
    PDeviceNode::update(sender, code);
    if (code != UValue::kChanged) return;
    fillVariations();
    if (sender && sender->isA("UValue") && !isFollowingLive())
        acceptValueChange(static_cast<UValue*>(sender), 0.0);
}

// Finds the tag of the changed value by comparing addresses. While applying is set nothing
// happens: applyParameter and syncRadios set values themselves, and those changes would otherwise
// come back in here and recurse.
bool ChordProcessor::acceptValueChange(UValue* value, double /*time*/)
{
    if (applying || !value) return true;
    for (const PParamInfo& row : table_())
        if (row.member(this) == value)
        {
            applyParameter(row.tag);
            break;
        }
    return true;
}

// The event path reads these copies and not the value objects, so a code path that changes a value
// must end up here before playing follows it.
void ChordProcessor::copyLive()
{
    liveChordMode.store(chordMode->getValue(), std::memory_order_relaxed);
    liveSwitchMode.store(switchMode->getValue(), std::memory_order_relaxed);
    liveThru.store(thruMode.getValue(), std::memory_order_relaxed);
    // Kept within 1 to 8 because limiter - 1 is used as the highest variation index, and the table
    // has eight variations per key.
    liveLimiter.store(std::clamp(variationLimiter.getValue(), 1, 8), std::memory_order_relaxed);
    liveSlope.store(velocitySlope.getFloat(), std::memory_order_relaxed);
    liveLearn.store(learnMode.getValue() != 0, std::memory_order_relaxed);
    liveFocus.store(focusAtKbdNum.getValue(), std::memory_order_relaxed);
}

// Sets each switch from the mode or zone it belongs to, so that one at most is lit per group. The
// previous applying state is put back at the end, since this may run inside a caller that has
// already set it.
void ChordProcessor::syncRadios()
{
    const bool was = applying;
    applying = true;
    for (int32 k = 0; k < 4; ++k)
        switchModeSwitches[size_t(k)].setValue(switchMode->getValue() == k ? 1 : 0);
    for (int32 k = 0; k < 3; ++k)
        chordModeSwitches[size_t(k)].setValue(chordMode->getValue() == k ? 1 : 0);
    for (int32 k = 0; k < 8; ++k)
    {
        // Switch k is usable only if the limiter reaches it and switching is on: a limiter of 3
        // enables the first three. The first needs only a limiter above 0, because variation 0 is
        // also the one used without switching.
        variationSwitches[size_t(k)].setValue(chordZones.getValue() == k ? 1 : 0);
        const bool enabled = k == 0 ? variationLimiter.getValue() > 0
                                    : variationLimiter.getValue() > k && switchMode->getValue() != kNoSwitch;
        variationSwitches[size_t(k)].setEnabled(enabled);
    }
    applying = was;
}

// Carries out a change by tag. The switch tags are translated into a mode or zone number first,
// then the live copies are refreshed, and syncRadios runs last so that the switches show the
// result. Of the four switch-mode switches the last two both select mode 2.
void ChordProcessor::applyParameter(int32 tag)
{
    setModified();
    const bool was = applying;
    applying = true;
    if (tag == kResetButton)
        resetChords();
    else if (tag >= kChordMode1 && tag < kChordMode1 + 3)
        chordMode->setValue(tag - kChordMode1);
    else if (tag >= kSwitchMode1 && tag < kSwitchMode1 + 4)
        switchMode->setValue(std::min(tag - kSwitchMode1, 2));
    else if (tag >= kVariation1 && tag < kVariation1 + 8)
        chordZones.setValue(tag - kVariation1);
    else if (tag == kLearnMode)
    {
        // Learning starts at focus 0, the step that waits for a trigger key. The collected keys
        // belong to the thread that calls learn, so it is only asked to clear them, at its next
        // note.
        focusAtKbdNum.setValue(0);
        learnRestart.store(true, std::memory_order_release);
    }
    // Without switching only variation 0 is played, so the editor must not stay on another zone.
    if (switchMode->getValue() == kNoSwitch) chordZones.setValue(0);
    copyLive();
    applying = was;
    syncRadios();
    // These tags change which entry the editor shows or what it contains; for the others a redraw
    // would change nothing there.
    if (tag == kChordMode || tag == kSwitchMode || tag == kChordZones || tag == kResetButton ||
        (tag >= kChordMode1 && tag < kChordMode1 + 3) || (tag >= kVariation1 && tag < kVariation1 + 8))
        refreshEditor();
}

// ---------------------------------------------------------------------------
// The table

void ChordProcessor::fillVariations()
{
    // Empty variations take the chord of the nearest filled one below. With chords in variations 0
    // and 3, variations 1 and 2 become copies of 0, and 4 to 7 copies of 3. Variations below the
    // first filled one stay empty, and processNote falls back to variation 0 for those.
    for (int32 key = 0; key < 128; ++key)
    {
        bool seen = false;
        ChordNoteSet::Words last{};
        for (int32 v = 0; v < 8; ++v)
        {
            ChordNoteSet& entry = table[size_t(entryOf(key, v))];
            if (!entry.isEmpty())
            {
                seen = true;
                last = entry.load();
            }
            else if (seen)
                entry.store(last);
        }
    }
}

// Sends a note-off for each remembered note, for both kinds and all keys, on the channel stored
// when the note went out. The exchange empties the record as it is read, so a later note-off from
// the key finds nothing left to end.
void ChordProcessor::endAllSent()
{
    for (int32 kind = 0; kind < 2; ++kind)
        for (int32 key = 0; key < 128; ++key)
        {
            const ChordNoteSet::Words bits = sent[size_t(kind)][size_t(key)].exchange({});
            const uint8 ch = sentChannel[size_t(kind)][size_t(key)].load(std::memory_order_relaxed);
            for (int32 n = 0; n < 128; ++n)
            {
                if (!((bits[size_t(n / 32)] >> (n % 32)) & 1u)) continue;
                auto* off = new PMidiEvent(uint8(0x80 | (ch & 15)), uint8(n), 0);
                off->setTime(-1.0);
                off->setFlags(PEvent::kMidiEvent | PMidiEvent::kImmediate);
                sendThroughOutput(off);
                off->releaseRef();
            }
        }
}

void ChordProcessor::resetChords()
{
    // Must come before the sets are cleared, because it needs the record of what is sounding to
    // end it.
    endAllSent();
    for (auto& set : held)
        set.clearAll();
    for (auto& set : sounding)
        set.clearAll();
    for (auto& entry : table)
        entry.clearAll();
    // The pending ends belong to the playback thread: it empties them.
    resetRequested[kTimed].store(true, std::memory_order_release);
    // One flag per kind, because each kind clears its own state when its next note comes through
    // processNote.
    resetRequested[kImmediate].store(true, std::memory_order_release);
}

// The exchange makes one request take effect once. It runs ahead of updateHeld in processNote, so
// the note that triggers the reset is itself counted as held afterwards.
void ChordProcessor::carryOutReset(Kind kind) QUIVRA_NONBLOCKING
{
    if (!resetRequested[size_t(kind)].exchange(false, std::memory_order_acq_rel)) return;
    if (kind == kTimed) pendingEnds.removeAll();
    held[size_t(kind)].clearAll();
}

// Bends velocity / 128 by a power curve and scales it to the limiter. A slope of 0.5 gives an
// exponent of about 1, so velocity 100 with a limiter of 8 gives 8 * 0.78 = 6.25, variation 6. The
// same velocity gives 5 at slope 1 and 7 at slope 0: a higher slope asks for harder playing. The
// clamp keeps the result at limiter - 1 or below.
int32 ChordProcessor::velocityVariation(int32 velocity, float slope, int32 limiter)
{
    const float v = float(velocity) * 0.0078125f;
    float f = 0.0f;
    if (slope > 0.5f)
        f = std::pow(v, slope * 1.333333f + 0.333334f);
    else
        f = 1.0f - std::pow(1.0f - v, (1.0f - slope) * 1.333333f + 0.333334f);
    return std::clamp(static_cast<int32>(float(limiter) * f), 0, std::max(0, limiter - 1));
}

// Copies the key's chords for the variations within the limiter into the display sets, then
// announces the change through deferChanged. Display sets at or above the limiter keep their
// contents.
void ChordProcessor::fillDisplaySets(int32 key)
{
    const int32 limiter = liveLimiter.load(std::memory_order_relaxed);
    for (int32 v = 0; v < limiter && v < 8; ++v)
        displaySets[size_t(v)].store(table[size_t(entryOf(key, v))].load());
    deferChanged(UValue::kChanged);
}

// ---------------------------------------------------------------------------
// Events

bool ChordProcessor::receiveEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    // While bypassed, events go straight through except note-offs. Those still take the normal
    // path, because a chord started before the bypass would hang if its played key's note-off
    // never reached releaseSent.
    if (!event) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    const bool off =
        midi && chordIsNote(*static_cast<PMidiEvent*>(event)) && chordIsOff(*static_cast<PMidiEvent*>(event));
    if (isBypassedNow() && !off)
    {
        sendThroughOutput(event);
        return true;
    }
    return sendEvent(event);
}

// The way out for chord notes and for the ends that releaseSounding and releaseSent make. The send
// channel is applied to both alike, so that an end reaches the channel its note went to.
void ChordProcessor::emit(PMidiEvent& made, Kind kind) QUIVRA_NONBLOCKING
{
    if (isSend && owner) owner->applySendChannel(index, made);
    if (kind == kImmediate)
        sendThroughOutput(&made);
    else
        sendOutput(&made);
}

// Brings the set of held keys up to date before a variation is chosen. Immediate notes set and
// clear their key as they come; timed notes carry a length, so their held keys are worked out from
// the ends still ahead.
void ChordProcessor::updateHeld(PMidiEvent& event, Kind kind) QUIVRA_NONBLOCKING
{
    const int32 key = event.getData1() & 127;
    if (kind == kTimed)
    {
        // Built anew from the pending ends for each event. If key 60 starts at 0 with length 480
        // and key 64 at 100, the end of 60 at 480 is still ahead, so both count as held.
        held[kTimed].clearAll();
        auto* end = new PMidiEvent(event);
        end->setTime(event.getTime() + std::max(0.0, event.getLength()));
        end->setLength(0.0);
        // The list takes over the new reference, which is why it is not released here.
        pendingEnds.insertSorted(end);
        PEvent* each = pendingEnds.first();
        while (each)
        {
            // Fetched before the event may be unlinked, since an unlinked event can be gone.
            auto* next = static_cast<PEvent*>(each->getNext());
            const int32 endKey = static_cast<PMidiEvent*>(each)->getData1() & 127;
            // An end at exactly the event's time counts as past, so notes that follow each other
            // without a gap are not taken for two held keys.
            if (each->getTime() <= event.getTime())
                pendingEnds.unlink(each);
            else
                held[kTimed].set(endKey);
            each = next;
        }
        return;
    }
    if (!chordIsOff(event))
    {
        held[kImmediate].set(key);
        return;
    }
    held[kImmediate].clear(key);
    // The last key let go becomes the editor's focus, on the GUI thread.
    if (held[kImmediate].isEmpty())
    {
        releasedKey.store(key, std::memory_order_release);
        requestGuiSync();
    }
}

// Ends the chord that the note range switch has sounding, just before the next one starts. The
// notes come from the sounding set, whichever key sent them.
void ChordProcessor::releaseSounding(PMidiEvent& input, Kind kind) QUIVRA_NONBLOCKING
{
    const ChordNoteSet::Words notes = sounding[size_t(kind)].exchange({});
    // Those notes end here: no key's own note-off ends them again.
    for (auto& perKey : sent[size_t(kind)])
        perKey.remove(notes);
    for (int32 n = 0; n < 127; ++n)
    {
        if (!((notes[size_t(n / 32)] >> (n % 32)) & 1u)) continue;
        // A note-on status with velocity 0, which ends the note.
        auto* off = new PMidiEvent(uint8(0x90 | input.getChannel()), uint8(n), 0);
        off->setFlags(PEvent::kMidiEvent | (input.getFlags() & kChordCarriedFlags));
        // Slightly earlier than the input, so that the ends sort ahead of the new chord; at the
        // same time an end could cut off a note both chords share.
        off->setTime(input.getTime() - 0.1);
        off->setLength(input.getLength());
        off->setSource(input.getSource());
        emit(*off, kind);
        off->releaseRef();
    }
}

// Ends what the given key sent, using the status and velocity of the incoming event, so a release
// velocity is kept. The notes also leave the sounding set, or releaseSounding would end them a
// second time.
void ChordProcessor::releaseSent(PMidiEvent& input, Kind kind, int32 key) QUIVRA_NONBLOCKING
{
    const ChordNoteSet::Words notes = sent[size_t(kind)][size_t(key)].exchange({});
    sounding[size_t(kind)].remove(notes);
    for (int32 n = 0; n < 128; ++n)
    {
        if (!((notes[size_t(n / 32)] >> (n % 32)) & 1u)) continue;
        auto* off = new PMidiEvent(uint8((input.getStatusByte() & 0xF0) | input.getChannel()), uint8(n),
                                   input.getData2() & 0x7F);
        off->setFlags(PEvent::kMidiEvent | (input.getFlags() & kChordCarriedFlags));
        off->setTime(input.getTime());
        off->setLength(input.getLength());
        off->setSource(input.getSource());
        emit(*off, kind);
        off->releaseRef();
    }
}

// The order matters: a requested reset first, then the held keys, then the variation, which in
// note range mode depends on them. The note-on and note-off paths part only after that. It returns
// true even if no chord was found, which leaves it to the thru setting whether the played note
// itself goes on.
bool ChordProcessor::processNote(PMidiEvent& event) QUIVRA_NONBLOCKING
{
    const Kind kind = (event.getFlags() & PMidiEvent::kImmediate) ? kImmediate : kTimed;
    carryOutReset(kind);
    const int32 played = event.getData1() & 127;
    int32 key = played;
    updateHeld(event, kind);
    const int32 limiter = liveLimiter.load(std::memory_order_relaxed);
    const int32 switching = liveSwitchMode.load(std::memory_order_relaxed);
    // -1 means that no chord is chosen; a note-on then sends nothing.
    int32 variation = -1;
    if (switching == kVelocitySwitch)
        variation = velocityVariation(event.getData2(), liveSlope.load(std::memory_order_relaxed), limiter);
    else if (switching == kNoteRangeSwitch)
    {
        const ChordNoteSet& keys = held[size_t(kind)];
        int32 count = 0;
        int32 lo = -1;
        int32 hi = -1;
        for (int32 n = 0; n < 128; ++n)
            if (keys.test(n))
            {
                ++count;
                if (lo < 0) lo = n;
                hi = n;
            }
        // Two held keys select a chord: the lower is the trigger and the distance gives the
        // variation. For 48 and 51 with a limiter of 8 this is min(51 - 48 - 1, 7) = 2 for key 48.
        // A single key, or three and more, leaves the variation at -1.
        if (count == 2)
        {
            releaseSounding(event, kind);
            variation = std::min(hi - lo - 1, limiter - 1);
            key = lo;
        }
    }
    else
        variation = 0;
    // Only a note-on status with a velocity above 0 starts a chord; everything else that gets here
    // is treated as a release.
    const bool on = event.getData2() > 0 && !(kind == kImmediate && event.getStatus() == 0x80) &&
                    event.getStatus() == 0x90;
    if (!on)
    {
        // The notes this key's note-on sent end, whatever the table says now.
        releaseSent(event, kind, played);
        return true;
    }
    variationPerKey[size_t(key)].store(int8(variation), std::memory_order_relaxed);
    if (variation < 0) return true;
    const int32 mode = liveChordMode.load(std::memory_order_relaxed);
    // All Notes has an entry per key, One Octave uses the twelve from 60 to 71, and Global
    // Transpose uses 60 alone. In One Octave key 50 reads entry 62. getEditEntry must use the same
    // mapping, or the editor would change a chord other than the one played.
    const int32 tableKey = mode == kAllNotes ? key : mode == kOneOctave ? 60 + key % 12 : 60;
    const ChordNoteSet* chord = &table[size_t(entryOf(tableKey, variation))];
    // An empty variation falls back to variation 0 of the same key; if that is empty too, lowest
    // is -1 and nothing is sent.
    if (chord->isEmpty()) chord = &table[size_t(entryOf(tableKey, 0))];
    const int32 lowest = chord->lowest();
    if (lowest < 0) return true;
    int32 transpose = 0;
    // Moves the chord by whole octaves: key 50 with a chord whose lowest note is 62 gives (50 -
    // 62) / 12 = -1, so 12 semitones down.
    if (mode == kOneOctave) transpose = 12 * ((key - lowest) / 12);
    // Puts the lowest note of the chord on the played key: a chord on 60 played from key 64 moves
    // up by 4.
    if (mode == kGlobalTranspose) transpose = key - lowest;
    const ChordNoteSet::Words notes = chord->load();
    // A timed note with a length carries its own end, so only notes that wait for a separate
    // note-off need to be remembered.
    const bool remember = kind == kImmediate || event.getLength() <= 0.0;
    // The sounding sets serve the note range switch alone. Clearing them in the other modes keeps
    // leftovers from being ended when that mode is chosen again; their own keys still end them
    // through sent.
    if (switching != kNoteRangeSwitch)
    {
        sounding[kTimed].clearAll();
        sounding[kImmediate].clearAll();
    }
    for (int32 n = lowest; n < 127; ++n)
    {
        if (!((notes[size_t(n / 32)] >> (n % 32)) & 1u)) continue;
        const int32 out = n + transpose;
        // A chord moved outside the MIDI notes loses those notes.
        if (out < 0 || out > 127) continue;
        // Made from the incoming event's status byte and velocity, so the chord keeps the player's
        // channel and dynamics.
        auto* made = new PMidiEvent(event.getStatusByte(), uint8(out), uint8(event.getData2() & 0x7F));
        made->setFlags(PEvent::kMidiEvent | (event.getFlags() & kChordCarriedFlags));
        made->setTime(event.getTime());
        made->setLength(event.getLength());
        made->setSource(event.getSource());
        if (switching == kNoteRangeSwitch) sounding[size_t(kind)].set(out);
        if (remember)
        {
            // Stored under the key that was played, not the trigger key, because the note-off
            // arrives with that pitch. If 48 is held and 51 completes the pair, the chord comes
            // from entry 48 but is remembered under 51, and letting go of 51 ends it.
            sent[size_t(kind)][size_t(played)].set(out);
            sentChannel[size_t(kind)][size_t(played)].store(event.getChannel(), std::memory_order_relaxed);
        }
        emit(*made, kind);
        made->releaseRef();
    }
    return true;
}

// Sends an event to learning or to the chord logic and then decides about the original. Without an
// output connection nothing is processed and the result is false.
bool ChordProcessor::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    bool processed = false;
    if (midi && liveLearn.load(std::memory_order_relaxed))
        learn(*static_cast<PMidiEvent*>(event));
    else if (midi && chordIsNote(*static_cast<PMidiEvent*>(event)))
        processed = processNote(*static_cast<PMidiEvent*>(event));
    // Applied after processNote, which needs the event's incoming channel for the notes it makes
    // and remembers.
    if (isSend && owner && midi) owner->applySendChannel(index, *static_cast<PMidiEvent*>(event));
    const int32 thru = liveThru.load(std::memory_order_relaxed);
    // With thru on the original goes out too, after its chord. With thru off, MIDI events that
    // made no chord still pass, such as controllers and the notes played while learning; other
    // events do not.
    if (thru > 0 || (midi && !processed)) sendThroughOutput(event);
    return true;
}

// ---------------------------------------------------------------------------
// Learning

void ChordProcessor::learn(PMidiEvent& event) QUIVRA_NONBLOCKING
{
    // Collects keys until all are up again and then takes one step: focus 0 expects a trigger, a
    // higher focus stores the keys as a chord. Only notes played live count, so a running part
    // can't teach chords.
    if (!(event.getFlags() & PMidiEvent::kImmediate) || !chordIsNote(event)) return;
    SharedLearn& shared = sharedLearn();
    // Carries out the restart that applyParameter asked for. The release time is set far in the
    // past, so that the first release opens a new time window.
    if (learnRestart.exchange(false, std::memory_order_acq_rel))
    {
        learnHeld.clearAll();
        learnCollected.clearAll();
        learnReleased.clearAll();
        shared.releaseTime.store(-1.0e9);
        shared.keysDown.store(0);
        shared.triggerReady.store(false);
    }
    const int32 key = event.getData1() & 127;
    if (!chordIsOff(event))
    {
        learnHeld.set(key);
        learnCollected.set(key);
        learnReleased.clear(key);
        shared.keysDown.fetch_add(1);
    }
    else
    {
        learnHeld.clear(key);
        TGTransport* transport = TGTransport::getGlobal();
        const double now = transport ? transport->getPlayPosition() : 0.0;
        // Keys released early are dropped as mistakes. With 60, 64 and 67 down, releases at 1.0,
        // 1.1 and 1.2 stay within 0.3 of the first, so all three are kept. If 60 goes at 1.0 and
        // 64 at 2.0, a new window opens and 60 is taken out. Without a transport the time stays 0
        // and no second window opens.
        if (now - shared.releaseTime.load() > 0.3)
        {
            shared.releaseTime.store(now);
            learnCollected.remove(learnReleased.exchange({}));
        }
        // fetch_sub returns the count before the subtraction. A key pressed before learning began
        // is released without having been counted, and would leave -1; the count would then miss 0
        // at the end of the next chord.
        if (shared.keysDown.fetch_sub(1) <= 0) shared.keysDown.store(0);
        learnReleased.set(key);
    }
    if (shared.keysDown.load() != 0 || learnCollected.isEmpty()) return;
    const int32 focus = liveFocus.load(std::memory_order_relaxed);
    const int32 limiter = liveLimiter.load(std::memory_order_relaxed);
    int32 count = 0;
    int32 lo = -1;
    int32 hi = -1;
    for (int32 n = 0; n < 128; ++n)
        if (learnCollected.test(n))
        {
            ++count;
            if (lo < 0) lo = n;
            hi = n;
        }
    if (focus == 0)
    {
        const bool range = liveSwitchMode.load(std::memory_order_relaxed) == kNoteRangeSwitch;
        // Not a usable trigger: the note range switch takes one key or a pair, the other modes a
        // single key. Anything else ends learning.
        if ((range && count > 2) || (!range && count != 1))
        {
            learnedDisplay.store(learnHeld.load());
            liveLearn.store(false, std::memory_order_relaxed);
            requestGuiSync();
        }
        else
        {
            shared.triggerKey.store(lo);
            if (count == 1)
            {
                // A single key starts a series: the chords that follow go to variations 0, 1, 2
                // and so on. In note range mode the key above is displayed with it, because that
                // pair is what selects variation 0.
                shared.variation.store(0);
                liveFocus.store(1, std::memory_order_relaxed);
                if (range) learnCollected.set(lo + 1);
                learnedDisplay.store(learnCollected.load());
                shared.triggerReady.store(true);
            }
            else
            {
                // A pair names one variation by the same distance rule as in processNote: 48 and
                // 51 give variation 2 and focus 3. With triggerReady false only that one chord is
                // learned.
                const int32 variation = std::min(hi - lo - 1, limiter - 1);
                shared.variation.store(variation);
                liveFocus.store(variation + 1, std::memory_order_relaxed);
                learnedDisplay.store(learnCollected.load());
                shared.triggerReady.store(false);
            }
            requestGuiSync();
        }
    }
    else
    {
        const int32 trigger = std::max(0, shared.triggerKey.load());
        const int32 variation = shared.variation.load();
        const ChordNoteSet::Words chord = learnCollected.load();
        // The focus counts from 1 and the display sets from 0; the mask keeps the index within the
        // eight sets.
        displaySets[size_t((focus - 1) & 7)].store(chord);
        table[size_t(entryOf(trigger, variation))].store(chord);
        // In a series the focus moves on after each chord and wraps to 0 after the last: with a
        // limiter of 8, focus 8 gives 9 % 9 = 0, and the next key is a new trigger. After a pair
        // it returns to 0 at once.
        if (shared.triggerReady.load())
            liveFocus.store((focus + 1) % (limiter + 1), std::memory_order_relaxed);
        else
            liveFocus.store(0, std::memory_order_relaxed);
        learnHeld.clearAll();
        shared.variation.store(variation + 1);
        requestGuiSync();
    }
    learnCollected.clearAll();
    learnReleased.clearAll();
}

// ---------------------------------------------------------------------------
// Stored forms

bool ChordProcessor::writeRecord(FStream& stream)
{
    // The record shared by archives and presets: for each entry the bit count 128 and four words,
    // 20 bytes in all, then five numbers. readRecord expects exactly this order.
    bool ok = true;
    for (auto& entry : table)
    {
        ok = ok && stream.writeInt32(128);
        const ChordNoteSet::Words words = entry.load();
        // The words are written in a fixed byte order whatever the stream uses. The stream's own
        // order is put back, since the numbers around them depend on it.
        const uint16 order = stream.getByteOrder();
        stream.setByteOrder(0);
        ok = ok && stream.writeInt32uArray(words.data(), 4);
        stream.setByteOrder(order);
    }
    return ok && stream.writeInt32(channel.getValue()) && stream.writeInt32(chordMode->getValue()) &&
           stream.writeInt32(switchMode->getValue()) && stream.writeInt32(thruMode.getValue()) &&
           stream.writeInt32(variationLimiter.getValue());
}

bool ChordProcessor::readRecord(FStream& stream)
{
    // Read aside first: a cut record changes nothing.
    std::vector<ChordNoteSet::Words> read(kEntries);
    for (auto& words : read)
    {
        int32 bits = 0;
        // A count other than 128 means that this is not such a record, or that the position is
        // wrong, so reading stops before anything is taken over.
        if (!stream.readInt32(bits) || bits != 128) return false;
        const uint16 order = stream.getByteOrder();
        stream.setByteOrder(0);
        const bool ok = stream.readInt32uArray(words.data(), 4);
        // Put back before the result is looked at, so that a failed read does not leave the
        // caller's stream in the wrong order.
        stream.setByteOrder(order);
        if (!ok) return false;
    }
    int32 numbers[5] = {};
    for (int32& number : numbers)
        if (!stream.readInt32(number)) return false;
    for (size_t i = 0; i < table.size(); ++i)
        table[i].store(read[i]);
    channel.setValue(numbers[0]);
    // The modes choose between table mappings, so numbers from outside are brought into 0 to 2.
    chordMode->setValue(std::clamp(numbers[1], 0, 2));
    switchMode->setValue(std::clamp(numbers[2], 0, 2));
    thruMode.setValue(numbers[3]);
    variationLimiter.setValue(numbers[4]);
    focusKey = 60;
    if (presetList) presetIndex = presetList->getValue();
    // Needed after setting the values, so that playing uses the loaded settings; the switches and
    // the editor follow.
    copyLive();
    syncRadios();
    refreshEditor();
    return true;
}

// The base class's data comes first and the chord record after it; readBinary has to take them in
// the same order.
bool ChordProcessor::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeRecord(*stream) && archive.getError() == 0;
}

bool ChordProcessor::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream || !readRecord(*stream)) return false;
    setEffectName(gChordName.getText());
    return archive.getError() == 0;
}

bool ChordProcessor::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    CmBitSet set(128);
    for (auto& entry : table)
    {
        set.clearAll();
        for (int32 n = 0; n < 128; ++n)
            if (entry.test(n)) set.setBit(n);
        // All entries are queued under one name and told apart only by their order, so
        // restoreAttributes must walk the table in the same way.
        attributes.queueObjectState("ChordMask", &set, false);
    }
    attributes.setInt("Channel", channel.getValue());
    attributes.setInt("ChordMode", chordMode->getValue());
    attributes.setInt("SwitchMode", switchMode->getValue());
    attributes.setInt("ThruMode", thruMode.getValue());
    attributes.setInt("VariationLimiter", variationLimiter.getValue());
    auto* name = new FAttributes;
    presetName.storeAttributes(*name);
    attributes.setObject("PresetName", name, 1);
    attributes.setInt("PresetIndex", presetIndex);
    return true;
}

bool ChordProcessor::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    CmBitSet set(128);
    for (auto& entry : table)
    {
        // When the queue runs out the remaining entries keep what they have.
        if (!attributes.restoreNextObject("ChordMask", &set)) break;
        ChordNoteSet::Words words{};
        // A stored set with fewer than 128 bits leaves the notes above its end clear.
        for (int32 n = 0; n < 128 && n < set.size(); ++n)
            if (set.getBit(n)) words[size_t(n / 32)] |= 1u << (n % 32);
        entry.store(words);
    }
    int32 number = 0;
    if (attributes.getInt("Channel", number)) channel.setValue(number);
    if (attributes.getInt("ChordMode", number)) chordMode->setValue(std::clamp(number, 0, 2));
    if (attributes.getInt("SwitchMode", number)) switchMode->setValue(std::clamp(number, 0, 2));
    if (attributes.getInt("ThruMode", number)) thruMode.setValue(number);
    if (attributes.getInt("VariationLimiter", number)) variationLimiter.setValue(number);
    attributes.restoreObject("PresetName", &presetName);
    if (attributes.getInt("PresetIndex", number)) presetIndex = number;
    // Selecting the preset in the list would load it over the chords just restored; the guard
    // turns loadPreset into a no-op meanwhile. An index of -1 means that no preset is chosen.
    if (presetList && presetIndex != -1)
    {
        presetGuard = true;
        presetList->setValue(presetIndex);
        presetGuard = false;
    }
    copyLive();
    syncRadios();
    return true;
}

CmObject* ChordProcessor::openView(int32 kind, const char16* title)
{
    if (kind == 0) return openStandardView(kind, title, nullptr, "MidiChordProcessorInspectorView");
    if (kind != 1) return nullptr;
    // Noted before opening, because createSubView fills editorViews while the window is made. A
    // window that was already open keeps its selection.
    const bool wasOpen = editorViews[kTriggerKeyboard] != nullptr;
    CmObject* window = openStandardView(kind, title, "MidiChordProcessorView", "MidiChordProcessorView");
    if (!window || wasOpen) return window;
    // A new editor: its keyboards show the focus key and its chord.
    fitTriggerKeyboard();
    // The focus key is pressed only after this call, because the call releases the focus key on
    // the trigger keyboard.
    triggerKeyboardChanged();
    if (PKeyboardView* trigger = editorKeyboard(kTriggerKeyboard))
        if (focusKey >= 0) trigger->setKeyState(focusKey, true, false);
    // This copies the chord keyboard into the table, so showEditSet, reached through
    // triggerKeyboardChanged, must have filled the keyboard before; a blank one would wipe the
    // entry.
    chordKeyboardChanged();
    return window;
}

// Builds the views the template names and keeps the ones the effect talks to later. The keyboards
// get this effect as listener, which is how their selection reaches update.
UView* ChordProcessor::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    const Veltraxon::Rect frame = node->getRect();
    if (name == "MidiChordProcessorScrollView")
    {
        // The template named by "Content", scrolled sideways by "contentScroll".
        const char* content = node->getAttribute("Content");
        UView* client = content && *content ? UGuiDescription::createView(content, this) : nullptr;
        auto* scroll =
            new UScrollView(frame, client, UScrollView::kTransparentClient | UScrollView::kAutoHorizontalBar);
        scroll->setScrollValues(&contentScroll, nullptr);
        return scroll;
    }
    if (name == "KeyboardVelocityView")
    {
        const ViewSeam* seam = getViewSeam();
        UView* view = seam && seam->createView ? seam->createView(*this, node) : nullptr;
        keepEditorView(kVelocityView, view);
        return view;
    }
    EditorView which = kEditorViewCount;
    uint16 style = 5;
    if (name == "KeyboardView1")
        which = kTriggerKeyboard;
    else if (name == "KeyboardView2")
        which = kChordKeyboard;
    else if (name == "KeyboardMapView")
    {
        which = kMapKeyboard;
        style = 37;
    }
    // The count serves as the mark for "none of ours"; such names go to the base class.
    if (which == kEditorViewCount) return PMidiEffectBase::createSubView(node);
    auto* keyboard = new PKeyboardView(frame, style, nullptr);
    keyboard->setListener(this, 0);
    if (which == kMapKeyboard)
    {
        keyboard->setPressedColors(UColor(uint32(0x789600)), UColor(4));
    }
    else
    {
        const UColor selection(which == kTriggerKeyboard ? 13 : 10);
        keyboard->setPressedColors(selection, selection);
    }
    keyboard->setKeyWidth(double(keyboard->getWidth()) / 64.0);
    keepEditorView(which, keyboard);
    return keyboard;
}

void ChordProcessor::syncOnGui()
{
    // Takes the key that updateHeld left and resets it to -1, so one release is handled once. If
    // several came since the last pass, only the latest is seen.
    const int32 key = releasedKey.exchange(-1, std::memory_order_acq_rel);
    if (key < 0) return;
    fillDisplaySets(key);
    // As a click on it would: the focus key, its chord shown.
    if (PKeyboardView* trigger = editorKeyboard(kTriggerKeyboard))
        trigger->setKeyState(key, true, true);
    else
        focusKey = key;
}

tresult ChordProcessor::handleMessage(FMessage* message)
{
    // The kept references are dropped when the window is asked to close, so that the effect does
    // not hold on to its views.
    if (message && message->isMessage("MsgCloseRequest")) forgetEditorViews();
    return PMidiEffectBase::handleMessage(message);
}

// ---------------------------------------------------------------------------
// The editor's views

void ChordProcessor::keepEditorView(EditorView which, UView* view)
{
    if (which < 0 || which >= kEditorViewCount) return;
    UView*& kept = editorViews[size_t(which)];
    if (kept == view) return;
    // The new view is retained before the old one is released, and the same view is left alone
    // above. Passing null just lets go of the old one.
    if (view) view->retain();
    if (kept) kept->release();
    kept = view;
}

void ChordProcessor::forgetEditorViews()
{
    // The pointer is cleared before the release, so code that runs while a view goes away no
    // longer finds it here.
    for (UView*& view : editorViews)
        if (UView* going = std::exchange(view, nullptr)) going->release();
}

PKeyboardView* ChordProcessor::editorKeyboard(EditorView which) const
{
    // Null when the editor is closed or the view is of another kind, so callers must check the
    // result.
    UView* view = editorViews[size_t(which)];
    return view && view->isA("PKeyboardView") ? static_cast<PKeyboardView*>(view) : nullptr;
}

// The entry the editor works on, found with the same key mapping as processNote: focus key 50
// gives 62 in One Octave, and 60 is used for any focus key in Global Transpose.
int32 ChordProcessor::getEditEntry()
{
    if (switchMode->getValue() == kNoSwitch && chordZones.getValue() != 0) chordZones.setValue(0);
    int32 key = 60;
    if (chordMode->getValue() == kAllNotes)
        key = focusKey;
    else if (chordMode->getValue() == kOneOctave)
        key = 60 + focusKey % 12;
    return entryOf(key, chordZones.getValue());
}

// Shows the table entry on the chord keyboard, the opposite way of chordKeyboardChanged. Both go
// through getEditEntry, so what is shown is what an edit changes.
void ChordProcessor::showEditSet()
{
    PKeyboardView* chord = editorKeyboard(kChordKeyboard);
    if (!chord) return;
    const ChordNoteSet& entry = chordAt(getEditEntry());
    CmBitSet shown(128);
    for (int32 n = 0; n < 128; ++n)
        if (entry.test(n)) shown.setBit(n);
    chord->copyKeyStates(shown);
    chord->invalidate();
}

void ChordProcessor::triggerKeyboardChanged()
{
    PKeyboardView* trigger = editorKeyboard(kTriggerKeyboard);
    if (!trigger) return;
    // The old focus key is released first, so the search below finds the newly clicked key and not
    // the old one. If no other key is pressed, the focus stays where it was.
    if (focusKey >= 0 && trigger->isKeyPressed(focusKey))
    {
        trigger->setKeyState(focusKey, false, false);
        trigger->invalidateKey(focusKey);
    }
    for (int32 key = 1; key < 128; ++key)
        if (trigger->isKeyPressed(key))
        {
            focusKey = key;
            break;
        }
    showEditSet();
    if (UView* velocity = editorViews[kVelocityView]) velocity->update(this, kDisplaySetsChanged);
}

// Takes the keyboard's pressed keys over into the current entry, clearing notes that are no longer
// pressed. The change goes straight into the playing table, so the next note uses it.
void ChordProcessor::chordKeyboardChanged()
{
    PKeyboardView* chord = editorKeyboard(kChordKeyboard);
    if (!chord) return;
    ChordNoteSet& entry = chordAt(getEditEntry());
    for (int32 n = 0; n < 127; ++n)
        if (chord->isKeyPressed(n))
            entry.set(n);
        else
            entry.clear(n);
    setModified();
}

void ChordProcessor::fitTriggerKeyboard()
{
    PKeyboardView* trigger = editorKeyboard(kTriggerKeyboard);
    if (!trigger) return;
    // The trigger keyboard shows the keys that have an entry of their own. Global Transpose uses
    // one entry for all keys, so there is nothing to choose and the keyboard is hidden.
    switch (chordMode->getValue())
    {
    case kAllNotes:
        trigger->show();
        trigger->setKeyWidth(double(trigger->getWidth()) / 63.0);
        break;
    case kOneOctave:
        trigger->show();
        trigger->setKeyWidth(double(trigger->getWidth()) / 7.0);
        break;
    default:
        trigger->hide();
        break;
    }
}

void ChordProcessor::refreshEditor()
{
    // Views are the GUI thread's; a change that arrives elsewhere shows at
    // the editor's next refresh.
    if (!editorKeyboard(kTriggerKeyboard) || !UController::isMainThread()) return;
    // Comes first because the mode may have changed, and with it the range and visibility of the
    // trigger keyboard.
    fitTriggerKeyboard();
    // The focus key stays selected: a change announced here would clear it
    // from the trigger keyboard as a click on another key does.
    showEditSet();
    for (auto& set : held)
        set.clearAll();
    if (UView* velocity = editorViews[kVelocityView]) velocity->update(this, kDisplaySetsChanged);
}

// ---------------------------------------------------------------------------
// Presets

CmObject* ChordProcessor::getPresetController(const char8* name)
{
    // When the preset list has just been made, the remembered index is selected in it. The guard
    // keeps this from loading the preset, which would discard chords edited since.
    bool made = false;
    CmObject* controller =
        MidiEffectPresets::controllerFor(name, "Tribano", this, this, presetList, presetController, &made);
    if (made && presetIndex != -1)
    {
        presetGuard = true;
        presetList->setValue(presetIndex);
        presetGuard = false;
    }
    return controller;
}

FMemoryStream* ChordProcessor::storePreset()
{
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeRecord(stream); });
}

bool ChordProcessor::loadPreset(FStream* stream)
{
    // Reports success while the guard is set, because the selection in the list is then only being
    // brought up to date.
    if (presetGuard) return true;
    auto* memory = dynamic_cast<FMemoryStream*>(stream);
    if (!memory) return false;
    // Sent before the table is replaced, while the old state still stands. The stream is then read
    // from its start, wherever an earlier use left it.
    sendResetMidi();
    memory->seek(0, 0);
    return readRecord(*memory);
}

CmObject* ChordProcessor::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool ChordProcessor::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that is not a stream becomes null in the cast, and loadPreset then returns false
    // without changing anything, as long as the guard is not set.
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}
