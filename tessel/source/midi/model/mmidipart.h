#pragma once
// MMidiPart: the node that holds the events of a MIDI part, in time order,
// shown on a track by one or more MIDI part events (its owners).
//
// In the project file it is stored as every part node. Its binary form is
// compact: after the node's own part and the event count comes a class table
// (the seven MIDI kinds, once per archive, so that a reader learns their class
// versions), then one type code per event followed by that event's own
// fields. An event that the factory would not rebuild from its code (a kind
// of its own such as a scale event), or one held elsewhere as well, goes with
// code 0 as a shared archive object instead, so that every part that was
// written reads back.
//
// Whenever its content changes are announced, the part refreshes the
// controller snapshot of each part event that shows it.

#include "model/nodes/mlistnode.h"

class MMidiPart : public MPartNode
{
    CM_DECLARE_CLASS(MMidiPart, MPartNode)

    explicit MMidiPart(const char16* name = nullptr) : MPartNode(name) {}
    // A copy of every event.
    MMidiPart(const MMidiPart& other) = default;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // Refreshes the owners' controller snapshots, then tells the owning track.
    void didChange(int32 code) override;

    // Whether the class table went into the archive being written on this
    // thread; every new writing archive runs the reset hooks, which clear it.
    static bool isClassTableWritten();
    static void resetClassTable();

    // The type code under which an event is written compactly; 0 when it goes
    // as an archive object.
    static uint8 compactCode(MEvent* event);
};
