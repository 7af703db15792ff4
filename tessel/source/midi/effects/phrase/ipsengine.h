#pragma once
// IPSEngine plays a phrase (a MiniSequence) against the held notes: the
// phrase gives rhythm, lengths and the order of notes, the held notes give
// the pitches. A phrase player owns two: the slice engine over inputQueue,
// driven by the playback slices, and the live engine over heldQueue, driven
// by the wake-ups. TransposerEngine moves the notes from pass to pass.
//
// Each engine belongs to the thread that drives it. Its note lists are fixed
// arrays of copies from the event reserve; what other threads ask of it
// (locate, empty the notes, a new position) are requests it carries out at
// its next pass. It reads the phrase through the effect's published
// reference, held for the whole pass. Ticks, 480 per quarter note.

#include "midi/effects/base/effectengine.h"
#include "midi/effects/sequences/ppqoscillator.h"

#include <array>
#include <atomic>

class MiniSequence;
class NoteVector;
class PIps;
class PEventQueue;
class PMidiEvent;

class TransposerEngine : public CmObject
{
public:
    explicit TransposerEngine(PIps* owner) : owner(owner) {}
    // Offset 0; the direction of the alternating modes from the mode.
    void reset() QUIVRA_NONBLOCKING;
    // One move at the end of a pass.
    void advance() QUIVRA_NONBLOCKING;
    // Moves the pitch by the offset when that stays inside note low..high.
    bool apply(int32& pitch) const QUIVRA_NONBLOCKING;
    int32 getOffset() const { return offset; }
    int32 getDirection() const { return direction; }
    bool isActive() const { return active; }

private:
    int32 direction = 0;
    PIps* owner;
    int32 offset = 0;
    bool active = false;
};

// The input notes an engine holds: copies of note-ons, owned.
class IpsNoteList
{
public:
    static constexpr int32 kCapacity = 128;
    IpsNoteList() = default;
    IpsNoteList(const IpsNoteList&) = delete;
    IpsNoteList& operator=(const IpsNoteList&) = delete;
    ~IpsNoteList() { clear(); }
    int32 count() const { return size; }
    bool empty() const { return size == 0; }
    PMidiEvent* at(int32 i) const { return i >= 0 && i < size ? notes[size_t(i)] : nullptr; }
    void insert(int32 at, PMidiEvent* note) QUIVRA_NONBLOCKING;
    void removeAt(int32 at) QUIVRA_NONBLOCKING;
    void clear() QUIVRA_NONBLOCKING;
    void copyFrom(const IpsNoteList& other);
    bool contains(const PMidiEvent* note) const QUIVRA_NONBLOCKING;

private:
    std::array<PMidiEvent*, kCapacity> notes{};
    int32 size = 0;
};

class IPSEngine : public EffectEngine
{
public:
    enum Flag : uint32
    {
        kQueued = 1,
        kNoteOffWaits = 2,
        kPassDone = 32,
    };

    IPSEngine(bool drivenBySlices, PIps* owner);
    ~IPSEngine() override;

    double getPosition() const { return position; }
    void setPosition(double ticks) { position = ticks; }
    // Plays the phrase over [from, to); the owner's thread.
    void playPhrase(double from, double to) QUIVRA_NONBLOCKING;
    // The same over a standard pattern of the held notes.
    void playPattern(double from, double to) QUIVRA_NONBLOCKING;
    // The pattern for the notes held now; its length in ticks.
    double buildPattern() QUIVRA_NONBLOCKING;
    int32 getPatternSize() const { return patternSize; }
    int32 getPatternEntry(int32 i) const { return i >= 0 && i < patternSize ? pattern[size_t(i)] : -1; }
    void locate(double at) QUIVRA_NONBLOCKING;
    void addInputNote(PMidiEvent* event, IpsNoteList& list) QUIVRA_NONBLOCKING;
    void removeInputNote(PMidiEvent* event, IpsNoteList& list) QUIVRA_NONBLOCKING;
    PMidiEvent* inputNoteAt(int32 k) const QUIVRA_NONBLOCKING;
    void markQueued() QUIVRA_NONBLOCKING { flags.fetch_or(kQueued, std::memory_order_release); }

    // From other threads: carried out at the next pass.
    void requestLocate(double at) QUIVRA_NONBLOCKING;
    void requestPosition(double at) QUIVRA_NONBLOCKING;
    void requestClearNotes() QUIVRA_NONBLOCKING { clearRequested.store(true, std::memory_order_release); }
    void carryOutRequests() QUIVRA_NONBLOCKING;

    bool isDrivenBySlices() const { return drivenBySlices; }
    bool isActive() const { return active; }
    double getPhrasePosition() const { return phrasePosition; }
    int32 getStepCount() const { return stepCount; }
    double getCarry() const { return carry; }
    uint32 getFlags() const { return flags.load(std::memory_order_relaxed); }
    const IpsNoteList& getHeldNotes() const { return heldNotes; }
    TransposerEngine& getTransposer() { return *transposer; }

    PIpsPhraseOscillator velocityOscillator;
    PIpsPhraseOscillator noteOscillator;
    PIpsPhraseOscillator positionOscillator;

private:
    void resetEngine(bool keepCarry = false) QUIVRA_NONBLOCKING;
    // Reads the input due before `until`; answers whether anything was read.
    bool readInput(PEventQueue& queue, IpsNoteList& list, double readFrom, double until,
                   bool forPattern) QUIVRA_NONBLOCKING;
    void generate(MiniSequence& phrase, const NoteVector& record, PMidiEvent* in, double at,
                  double length) QUIVRA_NONBLOCKING;
    void handOut(PMidiEvent* event) QUIVRA_NONBLOCKING;
    void releaseParked(bool send, double bound) QUIVRA_NONBLOCKING;

    PIps* owner;
    TransposerEngine* transposer;
    std::array<int32, 128> pattern{};
    int32 patternSize = 0;
    double position = 0.0;
    double phrasePosition = 0.0;
    int32 stepCount = 0;
    double carry = 0.0;
    IpsNoteList latchedNotes;
    IpsNoteList heldNotes;
    const bool drivenBySlices;
    std::atomic<uint32> flags{0};
    bool active = false;

    std::atomic<bool> locateRequested{false};
    std::atomic<double> locateAt{0.0};
    std::atomic<bool> positionRequested{false};
    std::atomic<double> positionAt{0.0};
    std::atomic<bool> clearRequested{false};
    // Notes made for a step at or after the slice's end wait for the next
    // slice: the output stage sends only what is due before its bound.
    static constexpr int32 kMostParked = 64;
    std::array<PMidiEvent*, kMostParked> parked{};
    int32 parkedCount = 0;
    double sliceEnd = 1.0e300;
};
