#pragma once
// MDeviceTrackCounter, a track walk that counts the device tracks of one kind
// (MDeviceTrackEvent::Kind) in a project, inside folders too; what lies
// inside a track that is not a folder is never entered.

#include "model/tracks/mtrackwalk.h"

class MDeviceTrackCounter : public MTraversalTask
{
public:
    explicit MDeviceTrackCounter(int32 kind) : kind(kind) {}

    int32 visit(MEvent* event, MContext* context) override;

    int32 getCount() const { return count; }

private:
    int32 count = 0;
    int32 kind;
};
