#pragma once
// Walks over project material that the arrange controller runs when it opens
// a project: the first root key and tempo of the material, the root key given
// to MIDI parts that have none, and the record attributes of the MIDI tracks.

#include "model/events/mevent.h"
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

// Run over a project after the window added a track: while record enabling
// follows the track selection and the transport does not record, every MIDI
// track loses its "ThruOff" and "Recenabled" attributes, so that only the
// track the selection arms records. It descends into events with children.
class MDisableRecord : public MTraversalTask
{
public:
    static constexpr uint32 kThruOffId = fourCharId("Thru");
    static constexpr uint32 kRecordEnabledId = fourCharId("Rece");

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
