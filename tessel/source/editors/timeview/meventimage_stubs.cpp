// Placeholders until the image's operations are filled in.
#include "editors/timeview/meventimage.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/ucolor.h"

// Gives the event image a neutral answer for each of its operations: the drawing bodies are empty,
// the factories return null, and nearly all hit tests, queries and edits report false, 0 or
// kZoneNone. The one call between methods runs from notify to interpretMenuSelect, whose constant
// -1 makes notify return false for every message. No body reads or writes a member of the image,
// so the methods can be called in any order.
bool MEventImage::notify(FMessage& message) { return interpretMenuSelect(message) > 0; }
void MEventImage::draw(MEvent*, MContext*, UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&,
                       const Veltraxon::Rect&)
{
}
void MEventImage::drawContent(MEvent*, MContext*, UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&,
                              const Veltraxon::Rect&)
{
}
GManipulator* MEventImage::createManipulator(GTool*, const Veltraxon::Point&) { return nullptr; }
GManipulator* MEventImage::createEventAt(GTool*, const Veltraxon::Point&) { return nullptr; }
bool MEventImage::mouseMoved(const Veltraxon::Point&) { return false; }
// Answers true although nothing is done, while mouseMoved answers false, so a caller that tests
// both results sees them differ.
bool MEventImage::mouseExited() { return true; }
void MEventImage::split(MEvent*, const Veltraxon::Point&, int32, bool) {}
int32 MEventImage::addToContextMenu(UMenu*, int32, MEvent*) { return 0; }
bool MEventImage::updateCursor(const Veltraxon::Point&) { return false; }
uint32 MEventImage::getSizeZoneAt(const Veltraxon::Point&) { return kZoneNone; }
// The URect is left as the caller passed it, so it holds no result and must not be read after
// false.
bool MEventImage::getSizeHandleRect(const Veltraxon::Rect&, int32, URect&) { return false; }
GManipulator* MEventImage::createSizeManipulator(GTool*, const Veltraxon::Point&) { return nullptr; }
// The rectangle pointer is never dereferenced here, so null is accepted.
uint32 MEventImage::hitSizeZone(MContext*, MEvent*, const Veltraxon::Point&, URect*) { return kZoneNone; }
// Neither double is written: variables that were uninitialised before the call are still
// uninitialised after it.
bool MEventImage::getSizeLimits(double&, double&, GSelection*, uint32) { return false; }
bool MEventImage::getSplitHandleRect(const Veltraxon::Rect&, URect&) { return false; }
bool MEventImage::drawSplitHandle(UDrawPort&, MEvent*, const Veltraxon::Rect&, const Veltraxon::Rect&)
{
    // Reports true with the draw port untouched, unlike the other split methods, which return
    // false.
    return true;
}
bool MEventImage::hitRepeatHandle(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::hitMuteButton(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::hitTakeHandle(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::getNameRect(const Veltraxon::Rect&, URect&) { return false; }
bool MEventImage::hitSplitHandle(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::hitNameField(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::showSplitLine(const Veltraxon::Point&, MEvent*, MContext*) { return false; }
bool MEventImage::updateHoverRect(const Veltraxon::Point&) { return false; }
void MEventImage::drawSizeHandles(UDrawPort&, MEvent*, const Veltraxon::Rect&, const Veltraxon::Rect&, uint32) {}
void MEventImage::drawRepeatHandle(UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&) {}
void MEventImage::drawMuteButton(UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&, bool) {}
void MEventImage::drawTakeHandle(UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&, bool) {}
bool MEventImage::hasStackedTakes(MEvent*, const Veltraxon::Rect&) { return false; }
UMenu* MEventImage::buildTakeMenu(MEvent*, MContext*, bool) { return nullptr; }
bool MEventImage::showTakeMenu(MEvent*, MContext*) { return false; }
// notify tests for a result above 0, so 0 would count as unhandled there just as this -1 does.
int32 MEventImage::interpretMenuSelect(FMessage&) { return -1; }
bool MEventImage::bringToFront(MEvent*, MContext*) { return false; }
bool MEventImage::toggleMute(MEvent*, MContext*) { return false; }
bool MEventImage::editNameInPlace(MEvent*, MContext*) { return false; }
const UColor& MEventImage::getEventColor(MEvent*, MContext*)
{
    // Static because the method returns a reference, which must outlive the call. Every event and
    // context gets this same object.
    static UColor colour;
    return colour;
}
const UColor& MEventImage::getPlainColor(MEvent*, MContext*)
{
    // A separate object from the one in getEventColor, so a change to one would not show in the
    // other.
    static UColor colour;
    return colour;
}
void MEventImage::drawRangeTint(UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&) {}
bool MEventImage::setSnapOffset(MTimeView*, MEvent*, GSizeManipulator*, int32) { return false; }
void MEventImage::redrawRects(const Veltraxon::Rect&, const Veltraxon::Rect*) {}
GManipulator* MEventImage::createSizedEvent(GTool*, const Veltraxon::Point&, MContext*, MEvent*) { return nullptr; }
GManipulator* MEventImage::createBetweenLocators(GTool*, const Veltraxon::Point&) { return nullptr; }
bool MEventImage::insertNewEvent(MContext*, MEvent*, bool) { return false; }
