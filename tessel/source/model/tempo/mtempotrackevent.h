#pragma once
// The project's tempo track and signature track as the project root holds
// them: track events whose interface parts are the tempo map and the
// signature map that musical time converts through, and the time-signature
// event that plug-ins make through the host classes. The tempo track here
// keeps one constant tempo and the signature track one signature at the start;
// the tempo and signature tracks proper replace both with their event lists.

#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotracknode.h"
#include "model/tracks/mtrackevent.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/time/itempotrack.h"

#include <atomic>

class MCommandPreparer;
class MListNode;
class MMacroCommand;
class UValue;

namespace Veltraxon
{
// One time signature at a musical position, as plug-ins see it.
class ISignatureObject : public FUnknown
{
public:
    virtual int32 getNumerator() = 0;
    virtual int32 getDenominator() = 0;
    // With a collecting project edit the change becomes a command (a context
    // is then needed: else 2); otherwise both values are stored at once. 0
    // when done; 2, and nothing changes, for a numerator below 1 or a
    // denominator outside 1 to 1920.
    virtual int32 setSignature(FUnknown* context, int32 numerator, int32 denominator, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~ISignatureObject() = default;
};
} // namespace Veltraxon

// The common body of the two global tracks: a whole-project track event with a
// node of its own and no track data object.
class MGlobalTrackEvent : public MTrackEvent
{
    CM_DECLARE_ABSTRACT_CLASS(MGlobalTrackEvent, MTrackEvent)

    // Takes a reference of the node.
    explicit MGlobalTrackEvent(MDataNode* node);
    // The copy gets a copy of the node, with copies of its events.
    MGlobalTrackEvent(const MGlobalTrackEvent& other);
    ~MGlobalTrackEvent() override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override;
    // Without a track data object these keep the event's own forms.
    bool storeAttributes(FAttributes& list) override { return MEvent::storeAttributes(list); }
    bool restoreAttributes(FAttributes& list) override { return MEvent::restoreAttributes(list); }
    bool writeBinary(FArchive& archive) override { return MEvent::writeBinary(archive); }
    bool readBinary(FArchive& archive) override { return MEvent::readBinary(archive); }
    MTrack* getTrack() const override { return nullptr; }
    double getTimeOffset() const override { return 0.0; }
    void extendDirtyRange(double /*from*/, double /*to*/) override {}
    void clearDirtyRange() override {}

private:
    double start = 0.0;
    double length = 0.0;
    MDataNode* child = nullptr;
};

// The project's tempo map (see mtempotracknode.h for how readers on other
// threads see it). Every query answers from the map published last; edits go
// through the node's accessors and the tempo commands on the GUI thread.
class MTempoTrackEvent : public MGlobalTrackEvent, public Veltraxon::ITempoTrack
{
    CM_DECLARE_CLASS(MTempoTrackEvent, MGlobalTrackEvent)

    // No event: 120 BPM everywhere until events are read or inserted.
    MTempoTrackEvent();
    // One event at 0 with the tempo (at least 1 BPM), a jump.
    explicit MTempoTrackEvent(float bpm);
    MTempoTrackEvent(const MTempoTrackEvent& other);
    ~MTempoTrackEvent() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    MEditMethods* getEditMethods() const override;
    // The node counts musically, in this track and the root's signature track.
    void setRoot(MRoot* root) override;

    // ITempoTrack; callable from any thread.
    float getTempo(double ppq) QUIVRA_NONBLOCKING override;
    float getTempoAtTime(double seconds) QUIVRA_NONBLOCKING override;
    double secondsToPpq(double seconds) QUIVRA_NONBLOCKING override;
    double ppqToSeconds(double ppq) QUIVRA_NONBLOCKING override;
    void setRehearsalTempo(float bpm) override;
    float getRehearsalTempo() QUIVRA_NONBLOCKING override
    {
        return rehearsalTempo.load(std::memory_order_relaxed);
    }
    void setRehearsalMode(bool on) override;
    bool isRehearsalMode() QUIVRA_NONBLOCKING override { return rehearsal.load(std::memory_order_relaxed); }
    bool isChangePending() override;
    // More than one tempo event.
    virtual bool hasTempoChanges();

    MTempoTrackNode* getTempoNode() const { return node; }
    // The tempo event at an index, or null. GUI thread.
    MTempoEvent* eventAt(int32 index) const;
    int32 countEvents() const;

    // Changes the event within 0.0001 ticks of the position, else inserts
    // one; undoable ("Set Tempo") when the track lies in a root. False when
    // such an event already has that tempo and function.
    bool setTempoAt(double ppq, float bpm, int32 function);
    // Records one tempo from a value being moved: the recording starts with
    // the first call while the value is in an edit and becomes one undo step
    // ("Record Tempo") with the first call after the edit ended.
    void recordTempo(double ppq, UValue* value);

    // Multiplies the tempi of [start, end] ticks by the factor, so that the
    // range lasts 1 / factor as long: events are added at both ends first
    // (one undo step "Insert Tempo Events"), then every tempo in the range
    // is scaled ("Process Tempo"). A ramp that ends at the range end is
    // scaled with it; a jump there keeps the tempo after the range.
    void processTempo(double start, double end, float factor);

private:
    // The root that owns the track, unless it is locked (0x4000).
    MRoot* editOwner() const;
    void rehearsalChanged();
    // The index of the last event at or before the position; -1 for none.
    int32 indexAtOrBefore(double ppq) const;

    MTempoTrackNode* node;
    std::atomic<float> rehearsalTempo{120.0f};
    std::atomic<bool> rehearsal{false};
    // A recording in progress and the event it inserted last.
    MMacroCommand* recordMacro = nullptr;
    MTempoEvent* lastRecorded = nullptr;
};

// The project's bar grid: time signatures in position order, never empty
// once made with a signature or read. Bar queries answer from the map the
// node published last, from any thread.
class MSignatureTrackEvent : public MGlobalTrackEvent, public Veltraxon::ISignatureTrack
{
    CM_DECLARE_CLASS(MSignatureTrackEvent, MGlobalTrackEvent)

    // No event.
    MSignatureTrackEvent();
    // One signature at 0.
    MSignatureTrackEvent(int16 numerator, int16 denominator);
    MSignatureTrackEvent(const MSignatureTrackEvent& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    MEditMethods* getEditMethods() const override;
    void setRoot(MRoot* root) override;

    // ISignatureTrackObsolete: 32-bit forms of the operations below.
    bool getBarInfo32(double position, Veltraxon::BarBeatPosition32& info) QUIVRA_NONBLOCKING override;
    double barToPpq32(int32 bar, int32 beat, double tick) override { return barToPpq(bar, beat, tick); }
    int32 setSignature32(int32 position, int16 numerator, int16 denominator) override
    {
        return setSignature(position, numerator, denominator);
    }
    int64 snapToBar32(int32 position, int32 mode, int32 threshold) override
    {
        return snapToBar(position, mode, threshold);
    }
    bool isChangePending() override;
    // ISignatureTrack.
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) QUIVRA_NONBLOCKING override;
    double barToPpq(int64 bar, int32 beat, double tick) override;
    // "Modify Signature" for a signature at the position, else "Add
    // Signature"; answers the references the history keeps of the command
    // (0 when none does), 2 for a signature that makes no bar.
    int32 setSignature(int64 position, int16 numerator, int16 denominator) override;
    int64 snapToBar(int64 position, int32 mode, int32 threshold) override;
    bool isChangePending64() override { return isChangePending(); }

    // getBarInfo that also reports the signature in force. GUI thread.
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info, MTimeSignatureEvent*& governing);
    // Inserts a signature at 0 with the start flags (no history).
    void addInitialSignature(int16 numerator, int16 denominator);
    // Moves every signature back onto a bar line of its predecessor and
    // removes those that meet one; with a macro, as performed commands added
    // to it. True when anything changed.
    bool alignSignatures(MMacroCommand* macro);

    // ----- Bar lines over getBarInfo (ticks of 480 to the quarter note) -----
    // The signature in force at a position: where its bars are counted from,
    // its numerator and denominator. 4/4 from 0 without any signature.
    struct SignatureAt
    {
        int64 position = 0;
        int16 numerator = 4;
        int16 denominator = 4;
    };
    SignatureAt getSignatureAt(double ticks);
    // The bar line for a position: mode 0 the nearest, 1 the one at or
    // before, 2 the next one unless the position lies on one. The bar that
    // holds the position ends early where the next signature starts.
    // Negative positions answer 0.
    int64 getBarPosition(double ticks, int32 mode);
    // The same for a position in quarter notes, answered in quarter notes.
    double findBarPosition(double ppq, int32 mode);

    MSignatureTrackNode* getSignatureNode() const { return node; }
    int32 countEvents() const;
    MTimeSignatureEvent* eventAt(int32 index) const;
    // The signature in force at bar 0 (of the first event); 4/4 when empty.
    int16 getNumerator() const;
    int16 getDenominator() const;

private:
    MRoot* editOwner() const;

    MSignatureTrackNode* node;
};

// A time signature at a tick position. The track writes the fields itself;
// the event's own binary form answers false.
class MTimeSignatureEvent : public MEvent, public Veltraxon::ISignatureObject
{
    CM_DECLARE_CLASS(MTimeSignatureEvent, MEvent)

    MTimeSignatureEvent() = default;
    MTimeSignatureEvent(int64 position, int16 numerator, int16 denominator);
    MTimeSignatureEvent(const MTimeSignatureEvent& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& /*archive*/) override { return false; }
    bool readBinary(FArchive& /*archive*/) override { return false; }

    // Rounded to whole ticks; the start flags follow the position.
    void setStart(double value) override;
    double getStart() const override { return static_cast<double>(position); }
    void setLength(double /*value*/) override {}
    double getLength() const override { return 0.0; }
    bool isPointEvent() const override { return true; }

    int32 getNumerator() override { return numerator; }
    int32 getDenominator() override { return denominator; }
    int32 setSignature(Veltraxon::FUnknown* context, int32 numerator, int32 denominator,
                       Veltraxon::FUnknown* edit) override;

    // A signature makes bars: a numerator from 1, a denominator from 1 to 1920.
    static bool isValidSignature(int32 numerator, int32 denominator)
    {
        return numerator >= 1 && numerator <= 0x7FFF && denominator >= 1 && denominator <= 1920;
    }

    int64 getPosition() const { return position; }
    // At 0 the event gets the start flags, elsewhere it loses them.
    void setPosition(int64 ticks);
    int16 numeratorValue() const { return numerator; }
    int16 denominatorValue() const { return denominator; }
    void setValues(int16 newNumerator, int16 newDenominator)
    {
        numerator = newNumerator;
        denominator = newDenominator;
    }
    // Sub-numerators 1 to 3, then flags.
    void getBlock(int16 (&out)[4]) const;
    void setBlock(const int16 (&in)[4]);
    int64 barLength() const;

private:
    int64 position = 0;
    int16 numerator = 0;
    int16 denominator = 0;
    int16 subNumerators[3] = {0, 0, 0};
    int16 signatureFlags = 0;
};
