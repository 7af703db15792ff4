#pragma once
// MAudioEvent, the audio event of the project model: a window onto an audio
// clip, placed on an audio track or inside an audio part. Start is a position
// in the holding node's domain; length, offset and snap point are lengths in
// the event's own domain, the offset and snap point measured in the clip.
//
// Crossfades are links between two events: 'CFNt' names the event this one
// crossfades into (a reference is held, and it is saved), 'CFPv' names it
// back (no reference, never saved or copied; rebuilt from 'CFNt' after
// reading). Volume curve, stretch and pitch factors are keyed extras as well,
// so that an event without them carries nothing.

#include "audio/events/maudioeventpart.h"
#include "base/strings/fstring.h"
#include "model/events/mevent.h"

class FMessage;
class GPrefBoolValue;
class MContext;
class MFade;
class MFadeIn;
class MFadeOut;
class MInterpolator;
class PAudioClip;

class MAudioEvent : public MEvent
{
    CM_DECLARE_CLASS(MAudioEvent, MEvent)

    friend class MAudioEventPart;

    static constexpr uint32 kNextPartnerId = fourCharId("CFNt");
    static constexpr uint32 kPrevPartnerId = fourCharId("CFPv");
    static constexpr uint32 kVolumeCurveId = fourCharId("VlCv");
    static constexpr uint32 kStretchFactorId = fourCharId("StrF");
    static constexpr uint32 kPitchFactorId = fourCharId("PitF");
    static constexpr uint32 kEventFlagsId = fourCharId("AEFl");
    static constexpr uint32 kPlaybackStreamId = fourCharId("PStm");

    enum AudioEventFlags : uint16
    {
        // Sizing does not bound the end by the clip.
        kUnboundedEnd = 0x0001,
        // The crossfade does not follow the overlap.
        kCrossfadeDetached = 0x0002,
    };

    // The node of a clip read from an archive of our own version below 2.
    static constexpr uint32 kOldArchiveClipFlag = 0x40000;

    static constexpr const char8* kRateChangedMessage = "Clip Rate Changed";
    static constexpr const char8* kPreferenceGroup = "Audio";
    static constexpr const char8* kPlayMutedKey = "Play Muted Events as if Deleted";

    MAudioEvent();
    // The clip is taken with a reference of the event's own.
    explicit MAudioEvent(PAudioClip* clip);
    // The same clip, cloned fades, but no 'CFNt': a copy never crossfades into
    // the partner of the event it was copied from.
    MAudioEvent(const MAudioEvent& other);
    ~MAudioEvent() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setOffset(double value) override { offset = value; }
    double getOffset() const override { return offset; }
    bool isAudible() const override;
    int32 getVertical() const override { return vertical; }
    void setVertical(int32 value) override { vertical = value; }
    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    // "audio", then the event's kinds.
    bool isKindOf(const char8* kind) const override;
    // The clip's name: an audio event has no node of its own to carry one.
    // Without a clip, the MEvent name.
    const char16* getName() const override;

    // ----- Own virtual operations, in slot order -----
    // Mode 1 answers null; any other a copy.
    virtual MAudioEvent* cloneEvent(int32 mode) const;
    // The snap point measured from the event's start, held inside the event.
    virtual double getSnapPosition() const;
    virtual void setSnapPosition(double position) { snapPoint = position + offset; }
    // Without a description the event's name; with one, the description and
    // the name in brackets when there is one.
    virtual const char16* getDisplayName() const;
    // "Rate Changed" from the clip marks the node changed and tells it.
    virtual void clipMessage(FMessage& message);
    // The same clip changes nothing; a clip of another rate first sends the
    // event "Clip Rate Changed" with "Factor" (new over old rate, 32-bit).
    virtual void setAudioClip(PAudioClip* clip);
    virtual PAudioClip* getAudioClip() const { return clip; }
    virtual bool isMediaKind(const char8* name) const;

    // ----- Editing (maudioeventedit.cpp) -----
    // IAudioEvent is answered with the event's part.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // "Should Keep Overlaps", "Clip Rate Changed" and "AdjustTimeDomain".
    bool notify(FMessage& message) override;
    // Both trims keep the fades' far edges where they are.
    void trimStart(MContext* context, double delta) override;
    void trimEnd(MContext* context, double delta) override;
    // The left part keeps the fade-in, the right part the fade-out; a part
    // that would lie inside a crossfade with a partner is dropped. The part
    // that reaches the next partner keeps the crossfade into it. True when a
    // part remains.
    bool splitAt(MContext* context, double time, MEvent*& left, MEvent*& right) override;
    // An event that enters a node is the one its next partner crossfades
    // from: a split part once the split is done, the whole event again after
    // an undo.
    void setParentNode(MDataNode* node) override;
    // Two events of one clip whose clip starts agree within 0.00001 s.
    MEvent* glue(MContext* context, MEvent* other) override;
    // The fade lengths and the snap point keep their global lengths.
    bool changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                      CmContainer& visited) override;
    // Any mode other than 0 is sizing: the clip bounds both edges; moving
    // the content (mode 0) lets clip material come in from either side.
    bool getSizeLimits(MContext* context, int32 mode, double& minStart, double& latestStart,
                       double& earliestEnd, double& maxEnd) override;
    // How far the content may slide: 0 to the clip's duration minus the
    // event's length, in seconds.
    bool getSlipRange(MContext* context, double& from, double& to) override;
    // Moves a global time onto the nearest zero crossing of the clip's audio;
    // false when it stays.
    bool snapToZeroCrossing(MContext* context, double& time) override;

    // ----- What the clip says -----
    int32 getRootKey() const override { return getClipRootKey(); }
    bool isTransposeLocked() const override { return isClipTransposeLocked(); }
    bool getOriginalTempo(double* tempo) const override;
    // Whole semitones of the pitch factor.
    int16 getPitchSemitones() const;
    // -1 without a clip.
    int16 getClipRootKey() const;
    bool isClipTransposeLocked() const;
    // True with a clip whose tempo is above 0.
    bool getClipTempo(double& tempo) const;
    Veltraxon::IAudioEvent* getAudioEventInterface() { return &audioPart; }

    // ----- Plain operations -----
    float getVolume() const { return volume; }
    void setVolume(float value) { volume = value; }
    double getSnapPoint() const { return snapPoint; }
    void setSnapPoint(double value) { snapPoint = value; }
    // The text, or null when empty.
    const char16* getDescription() const;
    void setDescription(const char16* text);
    uint16 getAudioEventFlags() const { return eventFlags; }
    void setAudioEventFlags(uint16 value) { eventFlags = value; }

    MFadeIn* getFadeIn() const { return fadeIn; }
    MFadeOut* getFadeOut() const { return fadeOut; }
    // Take over the caller's reference; the old fade is released.
    void setFadeIn(MFadeIn* fade);
    void setFadeOut(MFadeOut* fade);
    double getFadeInLength() const;
    double getFadeOutLength() const;
    // Make the fade (without a curve) when missing, then set its length.
    void setFadeInLength(double value);
    void setFadeOutLength(double value);
    MInterpolator* getFadeInCurve() const;
    MInterpolator* getFadeOutCurve() const;
    // 0.5 without a fade; the setters change only an existing fade.
    double getFadeInSplice() const;
    double getFadeOutSplice() const;
    void setFadeInSplice(double value);
    void setFadeOutSplice(double value);

    bool crossfadeFitsOverlap() const { return (eventFlags & kCrossfadeDetached) == 0; }
    void setCrossfadeFitsOverlap(bool fits);
    // A symmetric crossfade is one whose fades follow the overlap: the mark
    // of an asymmetric one is that bit.
    bool isCrossfadeSymmetric() const { return crossfadeFitsOverlap(); }
    void setCrossfadeSymmetric(bool symmetric) { setCrossfadeFitsOverlap(symmetric); }
    MAudioEvent* getNextPartner() const;
    MAudioEvent* getPrevPartner() const;
    // With a partner: 'CFNt' here and 'CFPv' there. With null: the next
    // partner loses its 'CFPv', then 'CFNt' goes.
    void setCrossfadePartner(MAudioEvent* next);
    // Global end of this event minus global start of the next partner.
    double overlapWithNext(MContext& context);

    // Null removes the curve; the caller's reference is taken over.
    MInterpolator* getVolumeCurve() const;
    void setVolumeCurve(MInterpolator* curve);
    // 1.0 when absent; setting 1.0 removes the entry.
    double getStretchFactor() const;
    void setStretchFactor(double factor);
    double getPitchFactor() const;
    void setPitchFactor(double factor);

    // The program-wide switch of "Play Muted Events as if Deleted".
    static bool isPlayMutedAsDeleted();
    static void setPlayMutedAsDeleted(bool state);
    // Start-up: the preference and the host classes.
    // The "Treat Muted Audio Events like Deleted" switch over the flag above;
    // its apply rebuilds the audio tracks when the switch changed.
    static GPrefBoolValue* createPlayMutedPreference();
    static void registerPreferences();

private:
    bool writeEventPart(FArchive& archive);
    bool readEventPart(FArchive& archive);
    void setFactor(uint32 key, double factor);
    double getFactor(uint32 key) const;
    // After reading: this event's next partner names it back.
    void linkBackFromNext();
    // Entering a node: the previous partner this event names back
    // crossfades into it.
    void linkForwardFromPrevious();
    // Takes the fades and the link of an old crossfade record.
    void adoptOldCrossFade(CmObject* crossFade);

    float volume = 1.0f;
    PAudioClip* clip = nullptr;
    double start = 0.0;
    double length = 0.0;
    double offset = 0.0;
    double snapPoint = 0.0;
    int32 priority = -1;
    int32 vertical = 0;
    uint16 eventFlags = 0;
    MFadeIn* fadeIn = nullptr;
    MFadeOut* fadeOut = nullptr;
    FString description;
    MAudioEventPart audioPart{*this};
};
