/*
 * Keeps one participant's record, orders it by session index and moves it to and from an attribute
 * list. storeAttributes and restoreAttributes must use the same keys; the second name is in
 * neither, so restoring leaves it alone.
 */
#include "storage/net/pparticipant.h"

#include "base/archive/fattributes.h"

CM_IMPLEMENT_CLASS(PParticipant, CmObject, 0);

PParticipant::PParticipant() : messageURL(u""), dataURL(u""), userName(u""), secondName(u"") {}

void PParticipant::setUserName(const char16* name)
{
    userName.assign(name ? name : u"");
}

void PParticipant::setSecondName(const char16* text)
{
    secondName.assign(text ? text : u"");
}

int32 PParticipant::compare(const CmObject* other) const
{
    // The type check must precede the cast below; null and other classes get the base comparison.
    if (!other || !other->isA("PParticipant")) return CmObject::compare(other);
    const int32 theirs = static_cast<const PParticipant*>(other)->userSessionIndex;
    if (userSessionIndex == theirs) return 0;
    // Compared rather than subtracted, as the difference of two far apart indexes could overflow.
    return userSessionIndex > theirs ? 1 : -1;
}

bool PParticipant::storeAttributes(FAttributes& attributes)
{
    attributes.storeObject("messageURL", &messageURL);
    attributes.storeObject("dataURL", &dataURL);
    attributes.setWideString("UserName", userName.text16());
    attributes.setInt("UserSessionIndex", userSessionIndex);
    attributes.setInt("LoggedOn", loggedOn ? 1 : 0);
    return true;
}

bool PParticipant::restoreAttributes(FAttributes& attributes)
{
    attributes.restoreObject("messageURL", &messageURL);
    attributes.restoreObject("dataURL", &dataURL);
    // Goes through setUserName, which turns null into an empty name, hence the check that keeps
    // the old one.
    if (const char16* name = attributes.getWideStringPtr("UserName")) setUserName(name);
    int64 index = 0;
    if (attributes.getInt64("UserSessionIndex", index)) userSessionIndex = static_cast<int32>(index);
    loggedOn = attributes.getInt64Value("LoggedOn") != 0;
    return true;
}
