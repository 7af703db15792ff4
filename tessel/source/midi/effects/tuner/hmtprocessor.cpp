/*
 * Keeps the tuning table in two forms: the values that the GUI and the stored forms work on, and
 * an atomic copy that the event path reads. Edits, presets and restored data change the values
 * first and then call Tuning::cache(), while automation writes the atomic copy first and leaves
 * syncOnGui() to bring the values up to it. sendEvent() stamps note-ons with the offset of their
 * pitch class; convert modes 1 and 2 also send the whole table as one SysEx message on an offset
 * edit and on each locate. The archive, attribute and preset forms carry the same sixteen numbers.
 */
#include "midi/effects/tuner/hmtprocessor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/pmidievent.h"
#include "midi/psysexevent.h"
#include "midi/views/pkeyboardview.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass HmtProcessor::classRecord(
    "HmtProcessor", &PMidiEffect::classRecord, []() -> CmObject* { return new HmtProcessor; },
    sizeof(HmtProcessor), 1);

const Veltraxon::FUID HmtProcessor::kClassId(0x00000111, 0x00000222, 0x00000333, 0x00000001);

namespace
{

const UTranslatedString gTunerName("Micro Tuner");
const UTranslatedString gFineTune("Fine Tune");
// The position in this list is the number that is stored and compared, so the order must stay:
// "User Map" has to remain entry 7 to match kUserMap. The null pointer ends the list.
const char16* const kTunerModes[] = {u"HMT vertical",        u"HMT natur sept", u"HMT horizontal",
                                     u"HMT superhorizontal", u"HMT 3-5",        u"HMT 3-5-7",
                                     u"HMT adaptiv",         u"User Map",       nullptr};
// Position is meaning here too: makeTuningMessage() builds a message for entries 1 and 2 only, and
// entry 0 is the one that lets sendEvent() stamp immediate notes.
const char16* const kTunerConverts[] = {u"Qeb Instrument", u"Std. MIDI (Real Time)",
                                        u"Std. MIDI (Non Real Time)", nullptr};
const char16* const kTunerNoteNames[12] = {u" C ",  u" C# ", u" D ",  u" D# ", u" E ",  u" F ",
                                           u" F# ", u" G ",  u" G# ", u" A ",  u" A# ", u" B "};
const char8* const kTunerOffsetNames[12] = {
    "HmtTuningOffsetTable1", "HmtTuningOffsetTable2",  "HmtTuningOffsetTable3",  "HmtTuningOffsetTable4",
    "HmtTuningOffsetTable5", "HmtTuningOffsetTable6",  "HmtTuningOffsetTable7",  "HmtTuningOffsetTable8",
    "HmtTuningOffsetTable9", "HmtTuningOffsetTable10", "HmtTuningOffsetTable11", "HmtTuningOffsetTable12"};

CmObject* makeTuner(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new HmtProcessor;
    effect->setEffectName(gTunerName.getText());
    return effect;
}

void registerTuner()
{
    // The exchange lets only the first call through, so the component is registered once however
    // often this runs.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Micro Tuner", HmtProcessor::kClassId, &makeTuner);
}

FInitializer gTunerInitializer(&registerTuner, "HmtProcessor", "MModulBase");

// The accessors in the parameter rows receive nothing but the node, so the pitch class has to be a
// template argument, giving one function for each offset.
template <size_t I>
UValue* tunerOffset(PDeviceNode* node)
{
    return &static_cast<HmtProcessor*>(node)->getTuning().offsets[I];
}

} // namespace

Tuning::Tuning()
    : tuningMode(new UStringListValue(kTunerModes)), convertMode(new UStringListValue(kTunerConverts))
{
    // Mode 7 is the user map, the mode in which sendEvent() stamps queued notes; it agrees with
    // the initial value of liveTuningMode.
    tuningMode->setValue(7);
    convertMode->setValue(0);
    for (auto& offset : offsets)
        offset.setValue(0);
}

Tuning::~Tuning()
{
    tuningMode->releaseRef();
    convertMode->releaseRef();
}

// Must follow every change made to the values, or the event path goes on with the old table. Each
// word is stored on its own with relaxed order: a reader sees whole entries, but may meet new
// offsets beside old ones while this runs.
void Tuning::cache()
{
    for (size_t i = 0; i < 12; ++i)
        cached[i].store(offsets[i].getValue(), std::memory_order_relaxed);
    liveTuningMode.store(tuningMode->getValue(), std::memory_order_relaxed);
    liveConvertMode.store(convertMode->getValue(), std::memory_order_relaxed);
}

HmtProcessor::HmtProcessor()
    : PMidiEffect(kClassId, gTunerName.getText(), nullptr, 0, true, false), tuning(new Tuning)
{
    channel.setValue(0);
    purity.setValue(80);
    tuning->cache();
    fetchAllParameters();
}

HmtProcessor::~HmtProcessor()
{
    // The keyboard and the two preset objects exist only once asked for, so they may be null here;
    // the tuning is created in the constructor and needs no test.
    if (testKeyboard) testKeyboard->release();
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    tuning->releaseRef();
}

tresult HmtProcessor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a counted reference. The cast is needed because IPresetStorage is
        // the second base, whose pointer need not equal the object's own address.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

std::intptr_t HmtProcessor::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // Built on the first call and shared by all instances, which is why each accessor takes the
    // node as an argument instead of capturing one.
    static const std::vector<PParamInfo> rows = {
        {kTuningMode,
         [](PDeviceNode* n) -> UValue* { return static_cast<HmtProcessor*>(n)->tuning->tuningMode; },
         "tuningmode", nullptr, nullptr, 0, 0},
        {kConvertMode,
         [](PDeviceNode* n) -> UValue* { return static_cast<HmtProcessor*>(n)->tuning->convertMode; },
         "convertmode", nullptr, nullptr, 0, 0},
        {kChannel, PPARAM_MEMBER(HmtProcessor, channel), "channel", nullptr, nullptr, 0, 0},
        {kPurity, PPARAM_MEMBER(HmtProcessor, purity), "Reinheit", nullptr, nullptr, 0, 0},
        {kOffset1 + 0, &tunerOffset<0>, kTunerOffsetNames[0], nullptr, nullptr, 0, 0},
        {kOffset1 + 1, &tunerOffset<1>, kTunerOffsetNames[1], nullptr, nullptr, 0, 0},
        {kOffset1 + 2, &tunerOffset<2>, kTunerOffsetNames[2], nullptr, nullptr, 0, 0},
        {kOffset1 + 3, &tunerOffset<3>, kTunerOffsetNames[3], nullptr, nullptr, 0, 0},
        {kOffset1 + 4, &tunerOffset<4>, kTunerOffsetNames[4], nullptr, nullptr, 0, 0},
        {kOffset1 + 5, &tunerOffset<5>, kTunerOffsetNames[5], nullptr, nullptr, 0, 0},
        {kOffset1 + 6, &tunerOffset<6>, kTunerOffsetNames[6], nullptr, nullptr, 0, 0},
        {kOffset1 + 7, &tunerOffset<7>, kTunerOffsetNames[7], nullptr, nullptr, 0, 0},
        {kOffset1 + 8, &tunerOffset<8>, kTunerOffsetNames[8], nullptr, nullptr, 0, 0},
        {kOffset1 + 9, &tunerOffset<9>, kTunerOffsetNames[9], nullptr, nullptr, 0, 0},
        {kOffset1 + 10, &tunerOffset<10>, kTunerOffsetNames[10], nullptr, nullptr, 0, 0},
        {kOffset1 + 11, &tunerOffset<11>, kTunerOffsetNames[11], nullptr, nullptr, 0, 0},
    };
    return ParaEffects::tableInfo(this, rows, selector, indexOrTag, name);
}

bool HmtProcessor::hasProperty(const char8* name)
{
    return ParaEffects::hasSendProperty(*this, name);
}

bool HmtProcessor::getParameterName(int32 tag, Veltraxon::String& out)
{
    // Only the twelve offsets are named here; another tag leaves the text untouched. Tag 8201
    // gives index 3, so the name becomes "Fine Tune" followed by " D# " and the slot title.
    if (tag < kOffset1 || tag > kOffset12) return false;
    out.assign(gFineTune.getText());
    out.append(kTunerNoteNames[tag - kOffset1]);
    appendSlotTitle(out);
    return true;
}

void HmtProcessor::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    // A later attach, to another slot for example, must not register the twelve offsets a second
    // time.
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 tag = kOffset1; tag <= kOffset12; ++tag)
        registerParameter(tag);
}

void HmtProcessor::update(CmObject* sender, int32 code)
{
    // Code 1 from the test keyboard replays every key that is down at that moment, not just the
    // one that changed. Everything else goes on as an ordinary change report.
    if (sender && sender == testKeyboard && code == 1)
    {
        auto* keyboard = static_cast<PKeyboardView*>(testKeyboard);
        bool keys[127] = {};
        for (int32 k = 0; k < 127; ++k)
            keys[k] = keyboard->isKeyPressed(k);
        playTestNotes(keys, 127);
        return;
    }
    ParaEffects::reportChange(*this, sender, code);
}

UView* HmtProcessor::createSubView(FViewNode* node)
{
    if (!node || node->getName() != "KeyboardView") return PMidiEffect::createSubView(node);
    auto* keyboard = new PKeyboardView(node->getRect(), PKeyboardView::kHorizontal, nullptr);
    keyboard->setListener(this, 0);
    keyboard->fitKeyWidth(63);
    // This reference belongs to testKeyboard and comes on top of the view handed to the caller. A
    // keyboard kept from an earlier call gives up its reference before it is replaced.
    keyboard->retain();
    if (testKeyboard) testKeyboard->release();
    testKeyboard = keyboard;
    return keyboard;
}

tresult HmtProcessor::handleMessage(FMessage* message)
{
    // The member is cleared before the release, so update() stops matching the old view and the
    // destructor does not release it again.
    if (message && message->isMessage("MsgCloseRequest"))
        if (UView* going = std::exchange(testKeyboard, nullptr)) going->release();
    return PMidiEffect::handleMessage(message);
}

bool HmtProcessor::acceptValueChange(UValue* value, double /*time*/)
{
    setModified();
    // While the values follow the live table, copying them back with cache() or sending a message
    // is left out; the effect is still marked as modified.
    if (isFollowingLive()) return true;
    tuning->cache();
    // Values are told apart by address. One message carries all twelve offsets, so the first match
    // ends the search; a change of mode, channel or purity sends none.
    for (const auto& offset : tuning->offsets)
        if (value == &offset)
        {
            sendTuningMessage();
            break;
        }
    return true;
}

// Reports true for any event that is not null, even when its tag lies outside the offsets and
// handleParameterEvent() ignores it.
bool HmtProcessor::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

void HmtProcessor::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || event->paramID < kOffset1 || event->paramID > kOffset12) return;
    const size_t i = size_t(event->paramID - kOffset1);
    // Only the atomic copy changes here, so the next note already uses the new offset; the GUI
    // value is left for syncOnGui(). Tag 8200, for instance, sets entry 2, the offset of D.
    tuning->cached[i].store(paraNormalizedToRange(tuning->offsets[i], event->startValue),
                            std::memory_order_relaxed);
    requestGuiSync();
}

// The reverse of cache() for the offsets alone: the modes are not written by automation, so their
// values need no update.
void HmtProcessor::syncOnGui()
{
    for (size_t i = 0; i < 12; ++i)
        tuning->offsets[i].setValue(tuning->cached[i].load(std::memory_order_relaxed));
}

bool HmtProcessor::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    // With no output connected the event is refused before anything in it is changed.
    if (!event || countOutputConnections() == 0) return false;
    if (!(event->getFlags() & PEvent::kMidiEvent))
    {
        sendThroughOutput(event);
        return true;
    }
    auto& midi = *static_cast<PMidiEvent*>(event);
    // Note 61 gives entry 1, C#. The entry is looked up for controllers and other messages too,
    // where it stays within the table and goes unused.
    const int32 offset = tuning->cached[size_t(midi.getData1() % 12)].load(std::memory_order_relaxed);
    if ((midi.getFlags() & PMidiEvent::kImmediate) || midi.getTime() < 0.0)
    {
        // Immediate events skip the base class and leave at once. Their note-ons are stamped in
        // convert mode 0, whatever the tuning mode is.
        if (tuning->liveConvertMode.load(std::memory_order_relaxed) == 0 && midi.isNoteOn())
            midi.setTuning(offset);
        sendThroughOutput(event);
        return true;
    }
    const uint8 status = midi.getStatus();
    // Past this point there are only note-ons and note-offs; of these, note-ons alone take an
    // offset.
    if (status != 0x90 && status != 0x80) return PMidiEffectBase::sendEvent(event);
    // The HMT modes' own retuning stage is not part of this system: their
    // notes pass as they are.
    if (tuning->liveTuningMode.load(std::memory_order_relaxed) == kUserMap && midi.isNoteOn())
        midi.setTuning(offset);
    return PMidiEffectBase::sendEvent(event);
}

bool HmtProcessor::makeTuningMessage(std::array<uint8, 21>& out) const
{
    const int32 mode = tuning->convertMode->getValue();
    if (mode != 1 && mode != 2) return false;
    out = {0xF0, uint8(mode == 1 ? 0x7F : 0x7E), 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F};
    // The offsets fill bytes 8 to 19 with 64 as the centre: -64 becomes 0, 0 becomes 64, and +64
    // would be 128, so it is held at 127 because a SysEx data byte must stay below 128.
    for (size_t i = 0; i < 12; ++i)
        out[8 + i] = uint8(std::clamp(tuning->offsets[i].getValue() + 64, 0, 127));
    out[20] = 0xF7;
    return true;
}

void HmtProcessor::sendTuningMessage()
{
    std::array<uint8, 21> bytes{};
    if (!makeTuningMessage(bytes)) return;
    auto* message = new PSysexEvent(bytes.data(), int32(bytes.size()), int32(bytes.size()));
    // A negative time and the immediate flag are the same marks that sendEvent() takes as a sign
    // to bypass the queue.
    message->setTime(-1.0);
    message->setFlags(PEvent::kMidiEvent | PMidiEvent::kImmediate);
    sendThroughOutput(message);
    message->releaseRef();
}

void HmtProcessor::locate(const Veltraxon::BarBeatPosition& /*position*/)
{
    // The table is sent anew at each locate, ahead of clearing the queues; in convert mode 0
    // nothing goes out.
    sendTuningMessage();
    clearInputQueues();
}

void HmtProcessor::playTestNotes(const bool* keys, int32 count)
{
    TGTransport* transport = TGTransport::getGlobal();
    const double now = transport ? transport->getPlayPosition() : 0.0;
    for (int32 k = 0; k < std::min(count, 127); ++k)
    {
        // Keys whose note would lie above 127 have none.
        if (!keys[k] || k + 64 > 127) continue;
        auto* note = new PMidiEvent(0x90, uint8(k + 64), 127);
        note->setFlags(PEvent::kMidiEvent | PMidiEvent::kImmediate);
        note->setTime(now);
        // No note-off is sent from here, so the note carries its own length.
        note->setLength(0.4);
        note->setTuning(tuning->cached[size_t(k % 12)].load(std::memory_order_relaxed));
        sendThroughOutput(note);
        note->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Stored forms

bool HmtProcessor::writeBlock(FStream& stream)
{
    // The marker and sixteen numbers, in the order readFields() expects them. After the first
    // failed write the && chains attempt no further ones.
    bool ok = stream.writeInt32u(kMarker) && stream.writeInt32(channel.getValue()) &&
              stream.writeInt32(tuning->tuningMode->getValue()) &&
              stream.writeInt32(tuning->convertMode->getValue()) && stream.writeInt32(purity.getValue());
    for (const auto& offset : tuning->offsets)
        ok = ok && stream.writeInt32(offset.getValue());
    return ok;
}

bool HmtProcessor::readFields(FStream& stream)
{
    // All sixteen numbers are read before one is applied, so a stream that ends early leaves the
    // present settings whole. n[0] to n[3] are channel, the two modes and purity; n[4] to n[15]
    // are the offsets.
    int32 n[16] = {};
    for (int32& each : n)
        if (!stream.readInt32(each)) return false;
    channel.setValue(n[0]);
    tuning->tuningMode->setValue(std::clamp(n[1], 0, 7));
    tuning->convertMode->setValue(std::clamp(n[2], 0, 2));
    purity.setValue(n[3]);
    for (size_t i = 0; i < 12; ++i)
        tuning->offsets[i].setValue(n[4 + i]);
    tuning->cache();
    return true;
}

bool HmtProcessor::writeBinary(FArchive& archive)
{
    if (!PMidiEffect::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeBlock(*stream) && archive.getError() == 0;
}

bool HmtProcessor::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMidiEffect::readBinary(archive)) return false;
    uint32 marker = 0;
    if (!stream->readInt32u(marker)) return false;
    if (marker != kMarker)
    {
        // A word other than the marker belongs to the older layout: step back over its four bytes,
        // let the base skip its own data, and the fields then follow without a marker.
        stream->seek(-4, 1);
        if (!PMidiEffectBase::skipBinary(archive)) return false;
    }
    if (!readFields(*stream)) return false;
    setEffectName(gTunerName.getText());
    return archive.getError() == 0;
}

bool HmtProcessor::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    attributes.setInt("Channel", channel.getValue());
    attributes.setInt("TuningMode", tuning->tuningMode->getValue());
    attributes.setInt("ConvertMode", tuning->convertMode->getValue());
    attributes.setInt("Reinheit", purity.getValue());
    // The twelve offsets share one name as a list, so their order alone says which pitch class
    // each belongs to.
    for (const auto& offset : tuning->offsets)
        attributes.addInt("Tuning", offset.getValue());
    return true;
}

bool HmtProcessor::restoreAttributes(FAttributes& attributes)
{
    PMidiEffect::restoreAttributes(attributes);
    int32 n = 0;
    if (attributes.getInt("Channel", n)) channel.setValue(n);
    if (attributes.getInt("TuningMode", n)) tuning->tuningMode->setValue(std::clamp(n, 0, 7));
    if (attributes.getInt("ConvertMode", n)) tuning->convertMode->setValue(std::clamp(n, 0, 2));
    if (attributes.getInt("Reinheit", n)) purity.setValue(n);
    attributes.rewindList("Tuning");
    for (auto& offset : tuning->offsets)
    {
        // A shorter list ends the loop and the remaining offsets keep their values, as do settings
        // whose attribute is absent.
        if (!attributes.nextInt32("Tuning", n)) break;
        offset.setValue(n);
    }
    tuning->cache();
    return true;
}

CmObject* HmtProcessor::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "HmtProcessorView", "HmtProcessorView");
}

FMemoryStream* HmtProcessor::storePreset()
{
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeBlock(stream); });
}

bool HmtProcessor::loadPreset(FStream* stream)
{
    // openBlock() has to leave the stream behind the marker, since readFields() begins at the
    // channel.
    FMemoryStream* memory = MidiEffectPresets::openBlock(stream, kMarker);
    return memory && readFields(*memory);
}

CmObject* HmtProcessor::getPresetController(const char8* name)
{
    return MidiEffectPresets::controllerFor(name, "Micro Tunings", this, this, presetList, presetController);
}

CmObject* HmtProcessor::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool HmtProcessor::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that is not a stream becomes null in the cast, and loadPreset() hands that on to
    // openBlock().
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}
