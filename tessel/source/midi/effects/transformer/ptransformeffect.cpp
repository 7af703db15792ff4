/*
 * Runs MIDI events through a logical preset that can change, delete or double them before they
 * leave the effect. `preset` is the one that is edited, saved and restored; publishPreset hands it
 * to `live`, from which sendEvent takes the one it runs. A change therefore has to be published
 * before it affects playing events: update does this when the preset reports a change, and the
 * restoring methods do it themselves. Delivering threads take turns on the live preset, and
 * pitchMap links a note-off to the pitch its note-on was turned into.
 */
#include "midi/effects/transformer/ptransformeffect.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/letokens.h"
#include "midi/pmidievent.h"
#include "platform/threads/spinwait.h"

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PTransformEffect::classRecord(
    "PTransformEffect", &PMidiEffectBase::classRecord, []() -> CmObject* { return new PTransformEffect; },
    sizeof(PTransformEffect), 1);

const Veltraxon::FUID PTransformEffect::kClassId(0x01176549, 0x22365282, 0x00003313, 0x00000116);

namespace
{

const UTranslatedString gTransformerName("Transformer");

CmObject* makeTransformer(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new PTransformEffect;
    effect->setEffectName(gTransformerName.getText());
    return effect;
}

void registerTransformer()
{
    static std::atomic<bool> done{false};
    // exchange answers the former value, so exactly one caller sees false and registers, even when
    // two arrive at once.
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Transformer", PTransformEffect::kClassId, &makeTransformer);
}

FInitializer gTransformerInitializer(&registerTransformer, "PTransformEffect", "MModulBase");

} // namespace

PTransformEffect::PTransformEffect()
    : PMidiEffectBase(kClassId, gTransformerName.getText(), nullptr, 0, true, false),
      preset(new logicalPreset)
{
    preset->setRealTime(true);
    preset->resetHistory();
    // From here on a change of the preset reaches update. The publish that follows gives sendEvent
    // a preset before the first edit.
    preset->addDependent(this);
    publishPreset();
    // Each note stands for itself until a note-on was turned into another:
    // the note-off of a note that came before the effect ends that note.
    for (size_t i = 0; i < pitchMap.size(); ++i)
        pitchMap[i].store(uint8(i % 128), std::memory_order_relaxed);
}

namespace
{

// Holds the effect's preset turn for a scope; waits for the other thread's
// turn to end with the processor's pause instruction.
class TransformerTurn
{
public:
    explicit TransformerTurn(std::atomic_flag& flag) QUIVRA_NONBLOCKING : flag(flag)
    {
        // Acquire here and release in the destructor make what one turn wrote to the history
        // visible to the next. A second turn taken on the same thread inside the first would spin
        // forever.
        while (flag.test_and_set(std::memory_order_acquire))
            Platform::cpuRelax();
    }
    ~TransformerTurn() QUIVRA_NONBLOCKING { flag.clear(std::memory_order_release); }
    // A copy would clear the flag twice, the second time perhaps during another thread's turn.
    TransformerTurn(const TransformerTurn&) = delete;
    TransformerTurn& operator=(const TransformerTurn&) = delete;

private:
    std::atomic_flag& flag;
};

} // namespace

PTransformEffect::~PTransformEffect()
{
    // Done before the reference is given up, since the release may destroy the preset, and a
    // preset that lives on must not notify an effect that is gone.
    preset->removeDependent(this);
    preset->releaseRef();
}

void PTransformEffect::publishPreset()
{
    preset->setRealTime(true);
    live.publish(*preset);
}

void PTransformEffect::update(CmObject* sender, int32 message)
{
    if (sender == preset)
        publishPreset();
    else
        PMidiEffectBase::update(sender, message);
}

void PTransformEffect::resetHistory()
{
    preset->resetHistory();
    live.requestHistoryReset();
}

// False means the event itself did not go out: no event, no output, no preset ready to run, or a
// preset that deleted or dropped it. True covers the rest, including an event that
// kInsertExclusive held back.
bool PTransformEffect::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    if (!(event->getFlags() & PEvent::kMidiEvent))
    {
        sendThroughOutput(event);
        return true;
    }
    auto& midi = *static_cast<PMidiEvent*>(event);
    const uint8 status = midi.getStatus();
    // In MIDI a note-on with velocity 0 is a note-off. These values are read before the preset
    // runs because its actions work on the event in place.
    const bool noteOff = status == 0x80 || (status == 0x90 && midi.getData2() == 0);
    const int32 note = midi.getData1();
    const int32 channel = midi.getChannel();
    const bool immediate = (midi.getFlags() & PMidiEvent::kImmediate) != 0;
    const bool arrivedOn = status == 0x90 && midi.getData2() > 0;
    const bool arrivedOff80 = status == 0x80;
    const uint8 keptVelocity = arrivedOff80 ? midi.getData2() : 0;
    // Player and input may deliver at once on their own threads, and the
    // live preset keeps one history: they take turns, each a few comparisons
    // long, so the other side spins rather than sleeps. What leaves the
    // effect goes out after the turn.
    PMidiEvent* inserted = nullptr;
    bool pass = true;
    bool dropped = false;
    {
        TransformerTurn turn(presetTurn);
        logicalPreset* running = live.acquire();
        if (!running || !running->isValid() || running->isBusy()) return false;
        running->flushPendingNoteOffs(midi.getTime());
        const int32 function = running->getFunction();
        // With kInsertExclusive an event goes on only if it meets the conditions and its result is
        // not dropped.
        pass = function != logicalPreset::kInsertExclusive;
        const leEventRef item = leEventRef::ofMessage(&midi);
        // Most events enter the history before they are tested, but a note-off enters it
        // afterwards, so its conditions still see the history as it was before that note-off.
        if (!noteOff) running->updateHistory(item);
        running->setEachDivisor(-1);
        const bool holds = running->passes(item);
        if (noteOff) running->updateHistory(item);
        if (holds)
        {
            if (function == logicalPreset::kDelete) return false;
            // Copied before the actions can change the event, so it keeps the values that arrived.
            // It is sent ahead of the event, and also when the event's own result is dropped.
            if (function == logicalPreset::kInsert) inserted = new PMidiEvent(midi);
            if (function >= logicalPreset::kTransform && function <= logicalPreset::kInsertExclusive)
            {
                if (running->applyActions(item) & logicalPreset::kDropResult)
                    dropped = true;
                else
                    pass = true;
            }
        }
    }
    if (inserted)
    {
        PMidiEffectBase::sendEvent(inserted);
        inserted->releaseRef();
    }
    if (dropped) return false;
    // Built from the channel and note as they arrived, because the matching note-off arrives with
    // the same ones: channel 2, note 60 is slot 316.
    const size_t slot = size_t(channel * 128 + (note & 127));
    // A note-on 60 turned into 67 stores 67; one left unchanged stores 60 and so replaces an older
    // entry.
    if (immediate && arrivedOn) pitchMap[slot].store(midi.getData1(), std::memory_order_relaxed);
    if (!immediate && arrivedOff80 && midi.getStatus() == 0x80) midi.setData2(keptVelocity);
    if (immediate && noteOff)
    {
        // Replaces any pitch the actions gave the note-off, since it has to end the pitch its
        // note-on started, 67 in that case.
        midi.setData1(pitchMap[slot].load(std::memory_order_relaxed));
        if (arrivedOff80) midi.setData2(keptVelocity);
    }
    if (pass) PMidiEffectBase::sendEvent(event);
    return true;
}

bool PTransformEffect::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.storeObject("Logical Preset", preset);
    return true;
}

bool PTransformEffect::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    attributes.restoreObject("Logical Preset", preset);
    // Without this, sendEvent would go on with the state from before the restore.
    publishPreset();
    return true;
}

bool PTransformEffect::writeBinary(FArchive& archive)
{
    return PMidiEffectBase::writeBinary(archive) && preset->writeBinary(archive);
}

bool PTransformEffect::readBinary(FArchive& archive)
{
    // A failed read returns before publishing, so the live side keeps its former state even if the
    // preset was partly read.
    if (!PMidiEffectBase::readBinary(archive) || !preset->readBinary(archive)) return false;
    publishPreset();
    setEffectName(gTransformerName.getText());
    return true;
}

CmObject* PTransformEffect::openView(int32 kind, const char16* title)
{
    // The logical editor's dialog comes with the logical editor.
    if (kind != 1) return nullptr;
    return openStandardView(kind, title, nullptr, "LogicalEditDialog");
}
