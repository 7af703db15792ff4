#pragma once
// The undoable commands that change one audio event's own values and its
// fades and crossfades, and a clip's name or the clip an event plays. Each
// run stores the value it replaced, so every run is the inverse of the one
// before (undo is doIt again, except where a class says otherwise). A run
// that changes nothing, or cannot get write access to the node, is not
// undoable and the history drops it. Without a node (an event not in a
// document yet) the value commands change without a lock.

#include "base/strings/fstring.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"

class MAudioEvent;
class MContext;
class MDataNode;
class MFade;
class MInterpolator;
class PAudioClip;

// The node an event's commands lock: the context's content node, else its
// track node; null without a context.
MDataNode* audioEventNodeOf(MContext* context);

// The curve a new crossfade starts from: a copy of the "Curve" of the
// "FadeOut" or "FadeIn" list of "Crossfade Preset" in "Crossfade Settings",
// else the stored default of new fades. One reference for the caller.
MInterpolator* crossfadePresetCurve(bool fadeIn);

// A number swapped in and out. Unites with a later command of exactly the
// same class for the same event and node, so a drag is one undo step.
class MAudioEventValueCommand : public MCommand
{
    CM_DECLARE_ABSTRACT_CLASS(MAudioEventValueCommand, MCommand)

    MAudioEventValueCommand(MAudioEvent* event, MDataNode* node, double value)
        : event(event), node(node), value(value)
    {
    }
    MAudioEventValueCommand(const MAudioEventValueCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    MAudioEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    double getValue() const { return value; }

protected:
    virtual double read() const = 0;
    virtual void write(double newValue) = 0;
    // The structural flag the node is told with.
    virtual bool isStructural() const { return true; }
    // After the change, still under the lock: further events to tell, notices.
    virtual void changedAlso() {}
    virtual bool unites() const { return true; }

    MAudioEvent* event;
    MDataNode* node;
    double value;
};

#define QUIVRA_AUDIO_VALUE_COMMAND(Name, Extra)                                                              \
    class Name : public MAudioEventValueCommand                                                              \
    {                                                                                                        \
        CM_DECLARE_CLASS(Name, MAudioEventValueCommand)                                                      \
        Name(MAudioEvent* event = nullptr, MDataNode* node = nullptr, double value = 0.0)                    \
            : MAudioEventValueCommand(event, node, value)                                                    \
        {                                                                                                    \
        }                                                                                                    \
        Name(const Name& other) = default;                                                                   \
                                                                                                             \
    protected:                                                                                               \
        double read() const override;                                                                        \
        void write(double newValue) override;                                                                \
        Extra                                                                                                \
    }

// The gain (linear). It asks for no accessor and always stays undoable: the
// players collect volumes on the GUI thread (see doIt).
class MAudioVolumeCommand : public MAudioEventValueCommand
{
    CM_DECLARE_CLASS(MAudioVolumeCommand, MAudioEventValueCommand)

    MAudioVolumeCommand(MAudioEvent* event = nullptr, MDataNode* node = nullptr, double value = 1.0)
        : MAudioEventValueCommand(event, node, value)
    {
    }
    MAudioVolumeCommand(const MAudioVolumeCommand& other) = default;

    void doIt() override;

protected:
    double read() const override;
    void write(double newValue) override;
};

// The snap point, held inside the clip as the event stores it; one at or
// before the offset reads as the offset.
QUIVRA_AUDIO_VALUE_COMMAND(MSnapPointCommand, bool isStructural() const override { return false; });
// Fade lengths in the event's domain; a missing fade is made (and stays when
// undo sets the length back to 0). The crossfade partner on the other side
// is told as well.
QUIVRA_AUDIO_VALUE_COMMAND(MFadeInLengthCommand, void changedAlso() override;);
QUIVRA_AUDIO_VALUE_COMMAND(MFadeOutLengthCommand, void changedAlso() override;);
// The splice positions; without the fade they read 0.5 and do not change.
QUIVRA_AUDIO_VALUE_COMMAND(MFadeInSpliceCommand, bool isStructural() const override { return false; });
QUIVRA_AUDIO_VALUE_COMMAND(MFadeOutSpliceCommand, bool isStructural() const override { return false; });
// The symmetric mark of the crossfade that starts at the event (1 or 0);
// never unites.
QUIVRA_AUDIO_VALUE_COMMAND(MCrossfadeSymmetricCommand, void changedAlso() override;
                           bool unites() const override { return false; });
// Pitch and stretch factors: 1.0 leaves no entry. The clip is marked changed.
QUIVRA_AUDIO_VALUE_COMMAND(PAudioPitchCommand, void changedAlso() override;);
QUIVRA_AUDIO_VALUE_COMMAND(PAudioStretchCommand, void changedAlso() override;);

#undef QUIVRA_AUDIO_VALUE_COMMAND

// A curve swapped in and out (null: none). The command owns the curve it
// keeps; it does nothing without a node, or when neither the event nor the
// command has a curve. Unites like the value commands.
class MAudioEventCurveCommand : public MCommand
{
    CM_DECLARE_ABSTRACT_CLASS(MAudioEventCurveCommand, MCommand)

    // Takes over the caller's reference of the curve.
    MAudioEventCurveCommand(MAudioEvent* event, MDataNode* node, MInterpolator* curve);
    MAudioEventCurveCommand(const MAudioEventCurveCommand& other);
    MAudioEventCurveCommand& operator=(const MAudioEventCurveCommand&) = delete;
    ~MAudioEventCurveCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    MInterpolator* getCurve() const { return curve; }

protected:
    virtual MInterpolator* current() const = 0;
    // Takes over the reference given.
    virtual void put(MInterpolator* newCurve) = 0;

    MAudioEvent* event;
    MDataNode* node;
    MInterpolator* curve;
};

#define QUIVRA_AUDIO_CURVE_COMMAND(Name)                                                                     \
    class Name : public MAudioEventCurveCommand                                                              \
    {                                                                                                        \
        CM_DECLARE_CLASS(Name, MAudioEventCurveCommand)                                                      \
        Name(MAudioEvent* event = nullptr, MDataNode* node = nullptr, MInterpolator* curve = nullptr)        \
            : MAudioEventCurveCommand(event, node, curve)                                                    \
        {                                                                                                    \
        }                                                                                                    \
        Name(const Name& other) = default;                                                                   \
                                                                                                             \
    protected:                                                                                               \
        MInterpolator* current() const override;                                                             \
        void put(MInterpolator* newCurve) override;                                                          \
    }

// A fade's new curve keeps the fade's length; an event without the fade gets
// a new one with the curve.
QUIVRA_AUDIO_CURVE_COMMAND(MFadeInCurveCommand);
QUIVRA_AUDIO_CURVE_COMMAND(MFadeOutCurveCommand);
// The event's volume curve ("VlCv").
QUIVRA_AUDIO_CURVE_COMMAND(MVolumeCurveCommand);

#undef QUIVRA_AUDIO_CURVE_COMMAND

// Takes the fade object out of the event (its own node is locked) and puts
// the very same object back on undo; the command owns it while it is out.
class MFadeInRemoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MFadeInRemoveCommand, MCommand)

    explicit MFadeInRemoveCommand(MAudioEvent* event = nullptr);
    MFadeInRemoveCommand(const MFadeInRemoveCommand& other);
    MFadeInRemoveCommand& operator=(const MFadeInRemoveCommand&) = delete;
    ~MFadeInRemoveCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MFade* getRemovedFade() const { return fade; }

protected:
    virtual bool fadeOut() const { return false; }

    MAudioEvent* event;
    MDataNode* node;
    MFade* fade = nullptr;
};

class MFadeOutRemoveCommand : public MFadeInRemoveCommand
{
    CM_DECLARE_CLASS(MFadeOutRemoveCommand, MFadeInRemoveCommand)

    explicit MFadeOutRemoveCommand(MAudioEvent* event = nullptr) : MFadeInRemoveCommand(event) {}
    MFadeOutRemoveCommand(const MFadeOutRemoveCommand& other) = default;

protected:
    bool fadeOut() const override { return true; }
};

class MAEDescriptionCommand : public MCommand
{
    CM_DECLARE_CLASS(MAEDescriptionCommand, MCommand)

    // Null or empty text removes the description.
    MAEDescriptionCommand(MAudioEvent* event = nullptr, MDataNode* node = nullptr, const char16* text = nullptr);
    MAEDescriptionCommand(const MAEDescriptionCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    // Always undoable once it had write access.
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MAudioEvent* event;
    MDataNode* node;
    FString text;
};

// Renames a clip through its pool; a clip outside a pool, or a name the pool
// refuses, leaves the command not undoable.
class MAudioClipRenameCommand : public MCommand
{
    CM_DECLARE_CLASS(MAudioClipRenameCommand, MCommand)

    MAudioClipRenameCommand(PAudioClip* clip = nullptr, const char16* name = nullptr);
    MAudioClipRenameCommand(const MAudioClipRenameCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    PAudioClip* clip;
    FString name;
};

// Gives the event another clip (null: none), with the offset and length the
// command keeps. The creator's flag bits: kReplaceInPool puts the new clip at
// the old one's place in the pool (undo takes it out, redo puts it back at
// that index); kKeepRange leaves offset and length alone. With the adapt flag
// the kept length is cut to what the new clip's material allows.
class MAudioClipReplaceCommand : public MCommand
{
    CM_DECLARE_CLASS(MAudioClipReplaceCommand, MCommand)

    enum ReplaceFlags : uint16
    {
        kReplaceInPool = 0x80,
        kKeepRange = 0x100,
    };

    MAudioClipReplaceCommand(MAudioEvent* event = nullptr, MDataNode* node = nullptr, PAudioClip* clip = nullptr,
                             int32 adapt = 0);
    MAudioClipReplaceCommand(const MAudioClipReplaceCommand& other);
    MAudioClipReplaceCommand& operator=(const MAudioClipReplaceCommand&) = delete;
    ~MAudioClipReplaceCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    PAudioClip* getKeptClip() const { return clip; }
    double getKeptOffset() const { return offset; }
    double getKeptLength() const { return length; }

private:
    MAudioEvent* event;
    MDataNode* node;
    PAudioClip* clip;
    // The pool folder of the clip replaced (its entry ID) and its place
    // there, whether it was in the pool, and whether an undo took the new
    // clip out.
    uint32 poolFolder = 0;
    int32 poolPlace = -1;
    bool inPool = false;
    bool takenOut = false;
    double offset = 0.0;
    double length = 0.0;
};

// Takes the crossfade that starts at the event apart. A symmetric crossfade
// also sets both fade lengths to 0; undo links the pair again and puts the
// lengths back whatever the symmetric state. The partner is read when the
// command is made and held.
class MCrossFadeRemoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MCrossFadeRemoveCommand, MCommand)

    explicit MCrossFadeRemoveCommand(MAudioEvent* event = nullptr, MDataNode* node = nullptr);
    MCrossFadeRemoveCommand(const MCrossFadeRemoveCommand& other);
    MCrossFadeRemoveCommand& operator=(const MCrossFadeRemoveCommand&) = delete;
    ~MCrossFadeRemoveCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MAudioEvent* getPartner() const { return partner; }

private:
    MAudioEvent* event;
    MAudioEvent* partner;
    MDataNode* node;
    double partnerFadeIn = 0.0;
    double eventFadeOut = 0.0;
};

// Passes the event's crossfade on to the other event (the piece that takes
// its place): the other one is linked to the partner and, on the first run
// only, takes the event's fade-out length. Undo passes it back.
class MCrossFadePassCommand : public MCommand
{
    CM_DECLARE_CLASS(MCrossFadePassCommand, MCommand)

    MCrossFadePassCommand(MAudioEvent* event = nullptr, MAudioEvent* other = nullptr, MDataNode* node = nullptr);
    MCrossFadePassCommand(const MCrossFadePassCommand& other);
    MCrossFadePassCommand& operator=(const MCrossFadePassCommand&) = delete;
    ~MCrossFadePassCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MAudioEvent* event;
    MAudioEvent* other;
    MDataNode* node;
};

// Gives the event a new crossfade partner (null: removes the link); the new
// partner takes the old one's fade-in length on the first run only. The
// partner given up is held while the command keeps it, so undo can link it
// again.
class MCrossFadeLinkCommand : public MCommand
{
    CM_DECLARE_CLASS(MCrossFadeLinkCommand, MCommand)

    MCrossFadeLinkCommand(MAudioEvent* event = nullptr, MAudioEvent* partner = nullptr, MDataNode* node = nullptr);
    MCrossFadeLinkCommand(const MCrossFadeLinkCommand& other);
    MCrossFadeLinkCommand& operator=(const MCrossFadeLinkCommand&) = delete;
    ~MCrossFadeLinkCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MAudioEvent* event;
    MAudioEvent* partner;
    MDataNode* node;
};

// Crossfades the earlier event into the later one: other crossfades of the
// two go first, the earlier gets a fade-out and the later a fade-in over
// their overlap (a missing curve comes from the crossfade preset), the
// earlier one is made symmetric on request, and the two are linked.
class MCrossfadeCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MCrossfadeCommand, MMacroCommand)

    MCrossfadeCommand(MAudioEvent* left = nullptr, MAudioEvent* right = nullptr, MContext* context = nullptr,
                      bool makeSymmetric = false);
    MCrossfadeCommand(const MCrossfadeCommand& other);
    MCrossfadeCommand& operator=(const MCrossfadeCommand&) = delete;
    ~MCrossfadeCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;
    void redoIt() override;

    bool isSymmetric() const { return symmetric; }

private:
    void link();

    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    MDataNode* node = nullptr;
    bool symmetric;
};

// New curves for both sides of the crossfade that starts at the event.
class MCrossfadeCurveCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MCrossfadeCurveCommand, MMacroCommand)

    // Takes over the caller's references of the curves.
    MCrossfadeCurveCommand(MAudioEvent* event = nullptr, MDataNode* node = nullptr,
                           MInterpolator* fadeOutCurve = nullptr, MInterpolator* fadeInCurve = nullptr);
    MCrossfadeCurveCommand(const MCrossfadeCurveCommand& other) = default;
};
