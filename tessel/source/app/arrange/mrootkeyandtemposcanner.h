#pragma once
// Walks over project material that the arrange controller runs when it opens
// a project: the first root key and tempo of the material, the root key given
// to MIDI parts that have none, and the record state of the MIDI tracks.

#include "model/events/meventfilter.h"
#include "model/tracks/mtrackwalk.h"

class CmObject;

// Finds the first root key and the first tempo of the material, stopping once
// it has both; parts are not entered, nor the children of global tracks.
class MRootKeyAndTempoScanner : public MTraversalTask
{
public:
    static constexpr uint16 kNoRootKey = 65535;

    int32 visit(MEvent* event, MContext* context) override;

    uint16 getRootKey() const { return rootKey; }
    double getTempo() const { return tempo; }
    bool hasTempo() const { return !wantTempo; }
    bool hasFoundEvent() const { return foundEvent; }

private:
    uint16 rootKey = kNoRootKey;
    double tempo = 0.0;
    bool wantTempo = true;
    bool foundEvent = false;
};

// Gives MIDI parts without a root key the project's.
class MRootKeyInitializer : public MTraversalTask
{
public:
    explicit MRootKeyInitializer(int16 rootKey) : rootKey(rootKey) {}
    int32 visit(MEvent* event, MContext* context) override;

private:
    int16 rootKey;
};

// Takes every MIDI track out of recording: its record enable goes off and
// it gives up its record context. Parts are not entered.
class MDisableRecord : public MTraversalTask
{
public:
    int32 visit(MEvent* event, MContext* context) override;
};

// Finds the track whose mixer channel is the given one.
class MTrackEventDeviceLookupFilter : public MEventFilter
{
public:
    // Not retained.
    explicit MTrackEventDeviceLookupFilter(CmObject* channel) : channel(channel) {}
    bool accepts(MEvent* event) override;

private:
    CmObject* channel;
};
