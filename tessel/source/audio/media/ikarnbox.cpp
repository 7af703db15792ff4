/*
 * Defines the identifier under which a media browser is asked for.
 */
#include "audio/media/ikarnbox.h"

constinit const Veltraxon::FUID WzMedia::IKarnbox::iid = Veltraxon::FUID::fromHex("1F74ECD0184A42D489ABE53318C3AF47");
