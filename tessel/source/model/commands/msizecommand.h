#pragma once
// The commands that change an event's start, length and offset (where its
// content begins relative to its start). MSizeCommand holds the three new
// values and the flags that say which of them to apply; the other classes
// only differ in how they compute the values from an edit gesture:
//
//   MLengthCommand     sets the length
//   MOffsetCommand     sets the offset
//   MSizeStartCommand  drags the start, the content stays in place
//   MMoveStartCommand  drags the start, the content moves with it
//   MSizeEndCommand    drags the end, the content stays
//   MMoveEndCommand    drags the end, the content moves with it
//
// Starts are local times of the node that holds the event; lengths and
// offsets are counted in the event's own domain. Every run stores the values
// it replaced, so each run is the exact inverse of the one before.

#include "model/commands/mcommand.h"

class MContext;

class MSizeCommand : public MCommand
{
    CM_DECLARE_CLASS(MSizeCommand, MCommand)

    // Which stored values a run applies.
    enum SizeFlags : uint16
    {
        kSizeStart = 0x8,
        kSizeLength = 0x10,
        kSizeOffset = 0x20,
    };
    static constexpr uint16 kSizeBits = kSizeStart | kSizeLength | kSizeOffset;

    MSizeCommand() { setFlags(kSizeBits); }
    // Applies all three values. With `adjust` an undo that moves the start
    // back also hands the event the distance as its extra value.
    MSizeCommand(MEvent* event, MDataNode* node, double start, double length, double offset, bool adjust);
    // Applies nothing until values are given (applyStart and the others).
    MSizeCommand(MEvent* event, MDataNode* node) : event(event), node(node) {}
    MSizeCommand(const MSizeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // The same event, node and applied values.
    bool uniteWith(MCommand* newer) override;

    // Store a value and mark it to be applied.
    void applyStart(double value);
    void applyLength(double value);
    void applyOffset(double value);

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    double getStart() const { return start; }
    double getLength() const { return length; }
    double getOffset() const { return offset; }
    bool getAdjust() const { return adjust; }

protected:
    // Keeps only the given value bits.
    void keepOnly(uint16 bits) { flags = static_cast<uint16>((flags & ~kSizeBits) | bits); }

    double start = 0.0;
    double length = 0.0;
    double offset = 0.0;
    bool adjust = false;
    MEvent* event = nullptr;
    MDataNode* node = nullptr;
};

class MLengthCommand : public MSizeCommand
{
    CM_DECLARE_CLASS(MLengthCommand, MSizeCommand)

    MLengthCommand() { keepOnly(kSizeLength); }
    MLengthCommand(MEvent* event, MDataNode* node, double length);
    MLengthCommand(const MLengthCommand& other) = default;
};

class MOffsetCommand : public MSizeCommand
{
    CM_DECLARE_CLASS(MOffsetCommand, MSizeCommand)

    MOffsetCommand() { keepOnly(kSizeOffset); }
    MOffsetCommand(MEvent* event, MDataNode* node, double offset);
    MOffsetCommand(const MOffsetCommand& other) = default;
};

// The gesture commands take the node from the context's content node and a
// local time of the context.
class MSizeEndCommand : public MSizeCommand
{
    CM_DECLARE_CLASS(MSizeEndCommand, MSizeCommand)

    MSizeEndCommand() { keepOnly(kSizeLength); }
    // The new end; `start`, when given, a global start to measure from in
    // place of the event's own.
    MSizeEndCommand(MEvent* event, MContext* context, double end, const double* start);
    MSizeEndCommand(const MSizeEndCommand& other) = default;
};

class MMoveEndCommand : public MSizeEndCommand
{
    CM_DECLARE_CLASS(MMoveEndCommand, MSizeEndCommand)

    MMoveEndCommand() { keepOnly(kSizeLength | kSizeOffset); }
    MMoveEndCommand(MEvent* event, MContext* context, double end);
    MMoveEndCommand(const MMoveEndCommand& other) = default;
};

class MSizeStartCommand : public MSizeCommand
{
    CM_DECLARE_CLASS(MSizeStartCommand, MSizeCommand)

    MSizeStartCommand() = default;
    MSizeStartCommand(MEvent* event, MContext* context, double start);
    MSizeStartCommand(const MSizeStartCommand& other) = default;
};

class MMoveStartCommand : public MSizeStartCommand
{
    CM_DECLARE_CLASS(MMoveStartCommand, MSizeStartCommand)

    MMoveStartCommand() { keepOnly(kSizeStart | kSizeLength); }
    MMoveStartCommand(MEvent* event, MContext* context, double start);
    MMoveStartCommand(const MMoveStartCommand& other) = default;
};
