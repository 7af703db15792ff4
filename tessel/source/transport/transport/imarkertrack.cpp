/*
 * Defines the identifier under which interface queries find the marker track.
 */
#include "transport/transport/imarkertrack.h"

QUIVRA_DEFINE_IID(Veltraxon::IMarkerTrack, "F20062BFD0D94ECBB201F9404C7ED295");
