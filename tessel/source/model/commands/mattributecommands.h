#pragma once
// Commands that change one attribute of one event without moving it: its
// stacking priority, its vertical position (pitch, value or lane), its mute
// state, its lock flags, its name and its colour.
//
// Each keeps the value the next run applies and swaps it with the event's
// current one, so `undoIt` is `doIt` again. None owns the event or the node.

#include "model/commands/mcommand.h"

#include <string>

class UColor;

class MPriorityCommand : public MCommand
{
    CM_DECLARE_CLASS(MPriorityCommand, MCommand)

    MPriorityCommand() : MPriorityCommand(nullptr, nullptr, 0) {}
    MPriorityCommand(MEvent* event, MDataNode* node, int32 priority)
        : event(event), node(node), priority(priority)
    {
    }
    MPriorityCommand(const MPriorityCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    // The newer command changes the same event in the same node.
    bool uniteWith(MCommand* newer) override;

    int32 getStoredPriority() const { return priority; }

private:
    MEvent* event;
    MDataNode* node;
    int32 priority;
};

class MVerticalCommand : public MCommand
{
    CM_DECLARE_CLASS(MVerticalCommand, MCommand)

    MVerticalCommand() : MVerticalCommand(nullptr, nullptr, 0) {}
    MVerticalCommand(MEvent* event, MDataNode* node, int32 vertical)
        : event(event), node(node), vertical(vertical)
    {
    }
    MVerticalCommand(const MVerticalCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    // The newer command changes the same event in the same node.
    bool uniteWith(MCommand* newer) override;

    int32 getStoredVertical() const { return vertical; }

private:
    MEvent* event;
    MDataNode* node;
    int32 vertical;
};

class MMuteCommand : public MCommand
{
    CM_DECLARE_CLASS(MMuteCommand, MCommand)

    MMuteCommand() : MMuteCommand(nullptr, nullptr, false) {}
    // Assumes the event is in the opposite state now: every run inverts.
    MMuteCommand(MEvent* event, MDataNode* node, bool mute) : event(event), node(node), mute(mute) {}
    MMuteCommand(const MMuteCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }

private:
    MEvent* event;
    MDataNode* node;
    uint8 mute;
};

class MEditLockCommand : public MCommand
{
    CM_DECLARE_CLASS(MEditLockCommand, MCommand)

    enum LockBits : uint16
    {
        kLockPosition = 0x1,
        kLockSize = 0x2,
        kLockFull = 0x4,
    };

    MEditLockCommand() : MEditLockCommand(nullptr, nullptr, 0) {}
    MEditLockCommand(MEvent* event, MDataNode* node, uint16 lockBits)
        : event(event), node(node), lockBits(lockBits)
    {
    }
    MEditLockCommand(const MEditLockCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }

    // The event's lock flags packed as lock bits.
    static uint16 packLockBits(const MEvent* event);

private:
    MEvent* event;
    MDataNode* node;
    uint16 lockBits;
};

class MRenameCommand : public MCommand
{
    CM_DECLARE_CLASS(MRenameCommand, MCommand)

    MRenameCommand() : MRenameCommand(nullptr, nullptr, nullptr) {}
    // Copies the name; the node may be null.
    MRenameCommand(MEvent* event, const char16* name, MDataNode* node)
        : event(event), node(node), name(name ? name : u"")
    {
    }
    MRenameCommand(const MRenameCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }

    const std::u16string& getStoredName() const { return name; }

private:
    MEvent* event;
    MDataNode* node;
    std::u16string name;
};

class MColorCommand : public MCommand
{
    CM_DECLARE_CLASS(MColorCommand, MCommand)

    enum ColorFlags : uint16
    {
        // The stored state is no colour at all; wins over kColorIndexed.
        kColorNone = 0x8,
        // The stored state is a palette index.
        kColorIndexed = 0x10,
    };

    MColorCommand() : MColorCommand(nullptr, -1, nullptr) {}
    // A direct colour; the node may be null and is then found on the first run.
    MColorCommand(MEvent* event, const UColor* color, MDataNode* node);
    // A palette index; a negative one takes the colour away.
    MColorCommand(MEvent* event, int32 index, MDataNode* node);
    MColorCommand(const MColorCommand& other) = default;

    void doIt() override;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    // The newer command changes the same event in the same node.
    bool uniteWith(MCommand* newer) override;

    int32 getStoredIndex() const { return index; }
    uint32 getStoredValue() const { return value; }

    // Announces every event below the event's child node, at any depth, to
    // its node, each node under its own write access.
    static void announceDescendants(MEvent* event);

private:
    MEvent* event;
    MDataNode* node;
    int32 index;
    uint32 value;
};
