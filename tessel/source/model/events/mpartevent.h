#pragma once
// MPartEvent, the container event: an event with its own start and length that
// holds a child node whose events it shows. MIDI parts, folder data, every
// group and the project root are parts.
//
// Copying a part shares its child node (one more reference, one more owner),
// so one content can appear at several places. Splitting and gluing never
// touch the content of the parts they start from: both build new nodes for
// their results, so that the command that puts the results in place can undo
// by putting the originals back.

#include "model/events/mevent.h"

class MEventFilter;

class MPartEvent : public MEvent
{
    CM_DECLARE_CLASS(MPartEvent, MEvent)

    // The int-ID attribute that carries the vertical position in the binary form.
    static constexpr uint32 kVerticalId = fourCharId("Vert");
    // Events that start this close to a split time go to the right half.
    static constexpr double kSplitTolerance = 1e-5;
    // First-part events that start this close to its end are left out of a glue.
    static constexpr double kGlueEndTolerance = 1e-6;

    MPartEvent() = default;
    // Start, length, vertical, the extra values and the flags without
    // kSelected, kRecording and kInGroup; the child node is shared.
    MPartEvent(const MPartEvent& other);
    ~MPartEvent() override;

    // Start, length, flags (the same mask as copying) and vertical; the
    // extra values as they may be copied. The child node stays.
    void assign(const MPartEvent& part);

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Level 1 is an empty copy of the part (no child node), so that level 2
    // shares this child node.
    MEvent* duplicate(int32 level) override;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    int32 getVertical() const override { return vertical; }
    void setVertical(int32 value) override { vertical = value; }
    bool isContentEvent() const override { return true; }
    bool isPart() const override { return true; }
    // Leaves the old node (no longer an owner, one reference dropped) and takes
    // the new one with a reference as its owner; null detaches. True.
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return childNode; }
    bool splitAt(MContext* context, double time, MEvent*& left, MEvent*& right) override;
    // A new part over both parts' time with its own content: the first part's
    // events up to its end, then the second's from its start; null for parts
    // of different classes or without content.
    MEvent* glue(MContext* context, MEvent* other) override;

    // Splits the content too: events at or after the time go right, events
    // across it are split when the filter (if any) accepts them, the rest go
    // left. Both halves get new nodes; the part's own content is not changed.
    // When an event fails to split, nothing is made and the answer is false.
    bool splitAt(MContext* context, double time, MEventFilter* filter, MEvent*& left, MEvent*& right);

protected:
    double start = 0.0;
    double length = 0.0;

private:
    // An empty node of the child node's class, with its name and domain.
    MDataNode* createSiblingNode() const;

    MDataNode* childNode = nullptr;
    int32 vertical = 0;
};
