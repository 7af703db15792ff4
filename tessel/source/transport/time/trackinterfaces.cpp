// The identifiers of the tempo and signature track interfaces.

#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"

QUIVRA_DEFINE_IID(Veltraxon::ITempoTrack, "29095A574042404299FFA6A4C05C9A88");
QUIVRA_DEFINE_IID(Veltraxon::ISignatureTrackObsolete, "90CB482FD29048B59C365ECA8AC0BF7F");
QUIVRA_DEFINE_IID(Veltraxon::ISignatureTrack, "E1EC35AC7A7E471CAA069FECD598BE42");
