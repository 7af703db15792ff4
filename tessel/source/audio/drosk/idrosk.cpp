/*
 * Defines the static `iid` members that the interface classes declare, so that every source file
 * including those headers links to the same identifier; changing a string changes the identity
 * under which that interface is asked for.
 */
#include "audio/drosk/idrosk.h"
#include "audio/drosk/idroskdevice.h"

// Our own identifiers: nothing outside this program builds against them.
QUIVRA_DEFINE_IID(Veltraxon::Drosk::IProcessor, "A7E1303E21204F249F18DA5FCF80E508");
QUIVRA_DEFINE_IID(Veltraxon::Drosk::ITimeCodeInput, "4A2F82F8D1A24A9A865DE1A84BD655B1");
QUIVRA_DEFINE_IID(Veltraxon::Drosk::IPort, "8D663180EE7649EE975CD912A7BE274E");
QUIVRA_DEFINE_IID(Veltraxon::Drosk::IDevice, "6C6876AB7F8742129F6BB54367C82B26");
QUIVRA_DEFINE_IID(Veltraxon::Drosk::IDeviceManager, "7D71B726EA4D4FC58D626399F9A56608");
QUIVRA_DEFINE_IID(Veltraxon::Drosk::IPortIndex, "3B0E6F0A9C5D4E7B8A61D2F4C3B5A697");
QUIVRA_DEFINE_IID(Veltraxon::IDroskDevice, "6A27A2E2EC7A4A8E96AAEED7FA6E2C95");
