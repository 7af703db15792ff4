/*
 * Keeps an ordered list of lane records and moves it to and from attributes. The setup holds one
 * reference to each lane in its vector of plain pointers: adding, copying and restoring put a
 * reference in, and clear(), which the destructor also calls, gives it back. Lanes are compared,
 * stored and read in list order, so their position is part of the setup.
 */
#include "midi/setup/pcontrollerlanesetup.h"

#include "base/archive/fattributes.h"

#include <cstring>

CM_IMPLEMENT_CLASS(TControllerLaneDef, CmObject, 1);
CM_IMPLEMENT_CLASS(PControllerLaneSetup, CmObject, 1);

namespace
{

constexpr const char8* kLaneKey = "LaneInfo";

} // namespace

// ---------------------------------------------------------------------------
// TControllerLaneDef

bool TControllerLaneDef::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("TControllerLaneDef")) return false;
    const auto* lane = static_cast<const TControllerLaneDef*>(other);
    return height == lane->height && kind == lane->kind && controller == lane->controller;
}

bool TControllerLaneDef::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("Height", height);
    attributes.setInt("View Mode", kind);
    attributes.setInt("Controller", controller);
    return true;
}

bool TControllerLaneDef::restoreAttributes(FAttributes& attributes)
{
    attributes.getInt("Height", height);
    attributes.getInt16("View Mode", kind);
    attributes.getInt16("Controller", controller);
    return true;
}

// ---------------------------------------------------------------------------
// PControllerLaneSetup

PControllerLaneSetup::PControllerLaneSetup(const PControllerLaneSetup& other) : CmObject(other)
{
    for (const TControllerLaneDef* lane : other.lanes)
        lanes.push_back(new TControllerLaneDef(*lane));
}

PControllerLaneSetup::~PControllerLaneSetup()
{
    clear();
}

bool PControllerLaneSetup::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    // Class names are compared as text and must match exactly. Lanes are then compared position by
    // position, so the same lanes in another order are not equal.
    if (!other || std::strcmp(other->className(), className()) != 0) return false;
    const auto* setup = static_cast<const PControllerLaneSetup*>(other);
    if (setup->lanes.size() != lanes.size()) return false;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (!lanes[i]->isEqual(setup->lanes[i])) return false;
    return true;
}

bool PControllerLaneSetup::storeAttributes(FAttributes& attributes)
{
    for (TControllerLaneDef* lane : lanes)
    {
        // The extra reference is for the attribute list. If the list refuses the lane it is given
        // back here, and the setup's own reference is untouched either way.
        lane->retain();
        if (!attributes.addListObject(kLaneKey, lane, true)) lane->release();
    }
    return true;
}

bool PControllerLaneSetup::restoreAttributes(FAttributes& attributes)
{
    // Restoring replaces the lanes; without this they would be appended to those already held.
    clear();
    attributes.rewindList(kLaneKey);
    const int32 count = attributes.getListCount(kLaneKey);
    for (int32 i = 0; i < count; ++i)
    {
        // An item of another class is passed over.
        CmObject* object = attributes.nextListObject(kLaneKey, "TControllerLaneDef");
        // Stored without a retain: the list takes over the reference it was given, and clear()
        // releases it later.
        if (object) lanes.push_back(static_cast<TControllerLaneDef*>(object));
    }
    return true;
}

void PControllerLaneSetup::addLane(int32 height, int16 kind, int16 controller)
{
    lanes.push_back(new TControllerLaneDef(height, kind, controller));
}

bool PControllerLaneSetup::getLane(int32 index, int32& height, int16& kind, int16& controller) const
{
    // The false result past the last lane also lets a caller walk the list without asking for its
    // length, as PMidiSetup::loadFrom() does.
    if (index < 0 || index >= int32(lanes.size())) return false;
    const TControllerLaneDef* lane = lanes[std::size_t(index)];
    height = lane->height;
    kind = lane->kind;
    controller = lane->controller;
    return true;
}

int32 PControllerLaneSetup::totalHeight() const
{
    int32 total = 0;
    for (const TControllerLaneDef* lane : lanes)
        total += lane->height;
    return total;
}

void PControllerLaneSetup::clear()
{
    // The vector holds plain pointers, so emptying it alone would leave the references behind.
    for (TControllerLaneDef* lane : lanes)
        lane->release();
    lanes.clear();
}
