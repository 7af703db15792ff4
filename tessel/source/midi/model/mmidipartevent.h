#pragma once
// MMidiPartEvent: a MIDI part as it lies on a MIDI or instrument track. It
// shows a window of its content (an MMidiPart, possibly shared with other part
// events): the node time `offset` lies at the part's start, and what lies
// between offset and offset + length sounds.
//
// Beside the window it carries what the player applies as the part plays,
// never to the stored events: a transposition, a velocity shift, a root key,
// a lock against the project's transpose track, and a tempo of the material
// (the last three in the event's extra values, 'SKEY', 'GTpL' and 'MTpo').
// It also keeps its quantize settings and a snapshot of the last controller
// value per channel and number inside the window, which the track's controller
// chase feeds into the channel states; the snapshot follows every change of
// the window and of the content.
//
// Plug-ins see the part as Veltraxon::IMidiPart2 and can make one through the
// host classes.

#include "midi/model/imidipart.h"
#include "model/events/mpartevent.h"

class CmLinkedList;
class ITransposeContext;
class MContext;
class MGridQuantize;
class MMacroCommand;
class PMidiChaseState;

class MMidiPartEvent : public MPartEvent, public Veltraxon::IMidiPart2
{
    CM_DECLARE_CLASS(MMidiPartEvent, MPartEvent)

    static constexpr uint32 kRootKeyId = fourCharId("SKEY");
    static constexpr uint32 kTransposeLockId = fourCharId("GTpL");
    static constexpr uint32 kTempoId = fourCharId("MTpo");
    // Set by a binary read outside a track duplication: the content takes the
    // time domain of the node the part is first put into.
    static constexpr uint32 kAdoptDomain = 0x2000;
    // A snapshot entry without a value.
    static constexpr uint8 kNoValue = 255;

    // Copy modes: the content copied, left out (offset 0) or shared.
    enum CopyMode : int32
    {
        kCopyContent = 0,
        kCopyWithoutContent = 1,
        kShareContent = 2,
    };

    // No content, zOrder -1, quantize settings with their defaults.
    MMidiPartEvent();
    // With a new, empty content of that name counting in the domain.
    MMidiPartEvent(const char16* name, const TTimeDomain& domain);
    // A copy with its own copy of the content.
    MMidiPartEvent(const MMidiPartEvent& other);
    MMidiPartEvent(const MMidiPartEvent& other, int32 mode);
    ~MMidiPartEvent() override;

    // IMidiPart and IMidiPart2 as well as the event's own interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Hands the message to the content; not handled without one.
    bool notify(FMessage& message) override;

    // Levels as the copy modes.
    MEvent* duplicate(int32 level) override;
    void setLength(double value) override;
    void setOffset(double value) override;
    double getOffset() const override { return offset; }
    // The stacking order among overlapping parts.
    int32 getPriority() const override { return zOrder; }
    void setPriority(int32 value) override { zOrder = value; }
    void setParentNode(MDataNode* node) override;
    // The methods of a part's MIDI content (the MIDI menu's commands, what
    // it accepts, overlaps kept).
    MEditMethods* getEditMethods() const override;
    int32 getTranspose() const override { return transpose; }
    int32 getRootKey() const override;
    bool isTransposeLocked() const override { return find(kTransposeLockId) != nullptr; }
    bool getOriginalTempo(double* tempo) const override;
    bool isKindOf(const char8* kind) const override;

    // ----- Own virtual operations -----
    // The undoable setters: with a project edit that is not in mode 2 the
    // change becomes a command of the edit (2 when the context gives no
    // MContext); otherwise it is made at once.
    virtual tresult editTranspose(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    virtual tresult editVelocity(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    // Gives a part without content its content: 5 when it has one, 2 for a
    // reference that is no event.
    tresult initialize(const char16* name, Veltraxon::FUnknown* reference) override;

    // ----- IMidiPart -----
    int32 getTranspose() override { return transpose; }
    tresult setTranspose(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editTranspose(context, value, edit);
    }
    int32 getVelocity() override { return velocity; }
    tresult setVelocity(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editVelocity(context, value, edit);
    }

    // ----- Plain operations -----
    int32 getZOrder() const { return zOrder; }
    void setZOrder(int32 value) { zOrder = value; }
    int16 getVelocityShift() const { return velocity; }
    void setTransposeValue(int16 value) { transpose = value; }
    void setVelocityValue(int16 value) { velocity = value; }
    // -1 removes the root key.
    void setRootKey(int16 key);
    void setTransposeLock(bool state);
    // A tempo of 0 or less removes it.
    void setTempo(double tempo);
    bool getTempo(double& tempo) const { return getOriginalTempo(&tempo); }
    // Null after a restore without quantize settings; not held.
    MGridQuantize* getQuantize() const { return quantize; }
    CmObject* getQuantizeSetting() const override;
    // Keeps a reference of its own; null leaves the part without a setting of
    // its own, so the MIDI functions take the current quantize.
    void setQuantize(MGridQuantize* setting);

    // The last controller value per channel and number inside the window
    // (kNoValue for none), and whether a channel holds any.
    void updateControllerSnapshot();
    uint8 getSnapshotValue(int32 channel, int32 controller) const
    {
        return snapshot[channel & 15][controller & 127];
    }
    bool hasSnapshotChannel(int32 channel) const { return snapshotChannels[channel & 15] != 0; }
    // Feeds the snapshot into a channel state, unless the MIDI setup's chase
    // filter leaves controllers out.
    void chaseControllers(PMidiChaseState& state) const;

    // What recording sets on a new part: the quantize state the MIDI setup
    // asks for, the lock or the root key of the transpose track, no
    // transposition. The first looks the transpose context up itself.
    void initRecordedPart();
    void initRecordedPart(ITransposeContext* context);

    // ----- Clean-up of the content -----
    // The reset events the content leaves necessary (start 0.0), appended to
    // the list with a reference each; true when there is any.
    bool collectResetEvents(CmLinkedList& list);
    // Removes the values that repeat what their channel holds already: into
    // the macro as commands (performed at once with `perform`), or directly.
    bool removeRedundantEvents(MMacroCommand* macro, bool perform);
    // Collects the commands that thin the controller and pitch-bend data.
    void thinOutContinuousData(MMacroCommand* macro, MContext* context);
    bool thinOut(MMacroCommand* macro, MContext* context);
    // Returns controllers, pitch bend and pressures to neutral at the end of
    // a recorded part; false when the MIDI setup asks for no reset events.
    bool insertResetEvents(MMacroCommand* macro);
    // Moves the content to start at node time 0 and drops or shortens what
    // lies outside the window.
    void normalize();

private:
    void copyFrom(const MMidiPartEvent& other, int32 mode);

    double offset = 0.0;
    int32 zOrder = -1;
    int16 transpose = 0;
    int16 velocity = 0;
    MGridQuantize* quantize = nullptr;
    uint8 snapshot[16][128];
    uint8 snapshotChannels[16];
};
