#pragma once
// What the track control list needs when tracks are dragged to a new place:
// whether a track may go into a node, and a track with every track below it
// (sub-tracks and automation tracks, depth first), so that a drop onto the
// dragged track's own tree can be refused. And the registration that offers
// the track-template extraction hook through the host classes.

#include "base/notify/fhostclasses.h"

class CmContainer;
class MDataNode;
class MEvent;

// Only a node of exactly the class of the track's node qualifies; automation
// tracks stay within their own track's automation node.
bool canMoveTrackIntoNode(MDataNode* node, MEvent* track);
// Appends the track, then the tracks of its child node, then those of its
// automation node, each with everything below it.
void collectTrackAndSubTracks(MEvent* track, CmContainer& list);
// The node's tracks, each with everything below it; the walk of a node ends
// at its first element that is no track.
void collectTracksOfNode(MDataNode* node, CmContainer& list);

// The identifier and getter of the extraction hook, set by the track
// templates before the host classes run their registrars.
void setTrackTemplateExtractHookClass(const Veltraxon::TUID identifier, FHostClasses::Getter getter);
// What FHostClasses::registerClass answers for them (false while unset).
bool registerTrackTemplateExtractHookClass();
