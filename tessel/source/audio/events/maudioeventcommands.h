#pragma once
// The undoable commands that change one audio event's own values: its
// description, volume, snap point, fade lengths, pitch factor, clip and
// crossfade links. Each run stores the value it replaced, so every run is
// the inverse of the one before (undo is doIt again). A run that changes
// nothing, or cannot get write access to the node, is not undoable and the
// history drops it. Without a node (an event not in a document yet) the
// change is made without a lock.

#include "base/strings/fstring.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"

class MAudioEvent;
class MContext;
class MDataNode;
class PAudioClip;

// The node an event's commands lock: the context's content node, else its
// track node; null without a context.
MDataNode* audioEventNodeOf(MContext* context);

// A value of type double swapped in and out.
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

    MAudioEvent* getEvent() const { return event; }
    double getValue() const { return value; }

protected:
    virtual double read() const = 0;
    virtual void write(double newValue) = 0;

    MAudioEvent* event;
    MDataNode* node;
    double value;
};

#define QUIVRA_AUDIO_VALUE_COMMAND(Name)                                                                     \
    class Name : public MAudioEventValueCommand                                                              \
    {                                                                                                        \
        CM_DECLARE_CLASS_NO_RECORD(Name, MAudioEventValueCommand)                                            \
        Name(MAudioEvent* event, MDataNode* node, double value)                                              \
            : MAudioEventValueCommand(event, node, value)                                                    \
        {                                                                                                    \
        }                                                                                                    \
        Name(const Name& other) = default;                                                                   \
                                                                                                             \
    protected:                                                                                               \
        double read() const override;                                                                        \
        void write(double newValue) override;                                                                \
    }

// The gain (linear).
QUIVRA_AUDIO_VALUE_COMMAND(MAudioVolumeCommand);
// The snap point, held inside the clip as the event stores it.
QUIVRA_AUDIO_VALUE_COMMAND(MSnapPointCommand);
// Fade lengths in the event's domain; a missing fade is made.
QUIVRA_AUDIO_VALUE_COMMAND(MFadeInLengthCommand);
QUIVRA_AUDIO_VALUE_COMMAND(MFadeOutLengthCommand);
QUIVRA_AUDIO_VALUE_COMMAND(PAudioPitchCommand);
QUIVRA_AUDIO_VALUE_COMMAND(PAudioStretchCommand);

#undef QUIVRA_AUDIO_VALUE_COMMAND

class MAEDescriptionCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MAEDescriptionCommand, MCommand)

    // Null or empty text removes the description.
    MAEDescriptionCommand(MAudioEvent* event, MDataNode* node, const char16* text);
    MAEDescriptionCommand(const MAEDescriptionCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MAudioEvent* event;
    MDataNode* node;
    FString text;
};

// Gives the event another clip (null: none); the clips are held while the
// command keeps them.
class MAudioClipReplaceCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioClipReplaceCommand, MCommand)

    MAudioClipReplaceCommand(MAudioEvent* event, MDataNode* node, PAudioClip* clip, int32 options);
    MAudioClipReplaceCommand(const MAudioClipReplaceCommand& other);
    ~MAudioClipReplaceCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    int32 getOptions() const { return options; }

private:
    MAudioEvent* event;
    MDataNode* node;
    PAudioClip* clip;
    int32 options;
};

// Sets the event's next crossfade partner (null: removes the link); the
// partner given up is held while the command keeps it, so undo can link it
// again.
class MCrossFadeLinkCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MCrossFadeLinkCommand, MCommand)

    MCrossFadeLinkCommand(MAudioEvent* event, MAudioEvent* partner, MDataNode* node);
    MCrossFadeLinkCommand(const MCrossFadeLinkCommand& other);
    ~MCrossFadeLinkCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MAudioEvent* event;
    MAudioEvent* partner;
    MDataNode* node;
};

class MCrossFadeRemoveCommand : public MCrossFadeLinkCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MCrossFadeRemoveCommand, MCrossFadeLinkCommand)

    MCrossFadeRemoveCommand(MAudioEvent* event, MDataNode* node) : MCrossFadeLinkCommand(event, nullptr, node)
    {
    }
    MCrossFadeRemoveCommand(const MCrossFadeRemoveCommand& other) = default;
};

// Crossfades the left event into the right one: both lose their other
// crossfades, the left gets a fade-out and the right a fade-in over their
// overlap (a fade made new takes the stored default curve), and the two are
// linked. The symmetric switch is only kept: events have no symmetric flag
// yet.
class MCrossfadeCommand : public MMacroCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MCrossfadeCommand, MMacroCommand)

    MCrossfadeCommand(MAudioEvent* left, MAudioEvent* right, MContext* context, bool makeSymmetric);
    MCrossfadeCommand(const MCrossfadeCommand& other) = default;

    bool isSymmetric() const { return symmetric; }

private:
    bool symmetric;
};
