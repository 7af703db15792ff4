#pragma once
// PParticipant, the record of one participant of a collaboration: where its
// messages and data go, the user's name, its index among the collaborators and
// whether it is logged on. It travels as an attribute list; the URLs store
// themselves, so their passwords are never written out.

#include "base/files/furl.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class PParticipant : public CmObject
{
    CM_DECLARE_CLASS(PParticipant, CmObject)

    // Both URLs empty, empty names, index 0, not logged on.
    PParticipant();
    PParticipant(const PParticipant& other) = default;
    PParticipant& operator=(const PParticipant& other) = default;
    ~PParticipant() override = default;

    // 0 for equal indexes, 1 when this one's is greater, -1 when smaller.
    int32 compare(const CmObject* other) const override;
    // "messageURL", "dataURL" (sub-lists), "UserName", "UserSessionIndex",
    // "LoggedOn", in this order; the second name is not saved.
    bool storeAttributes(FAttributes& attributes) override;
    // A missing URL sub-list, "UserName" or "UserSessionIndex" leaves that field
    // as it is; "LoggedOn" counts when non-zero.
    bool restoreAttributes(FAttributes& attributes) override;

    bool isLoggedOn() const { return loggedOn; }
    void setLoggedOn(bool state) { loggedOn = state; }
    void setUserName(const char16* name);
    const FString& getUserName() const { return userName; }
    void setSecondName(const char16* text);
    const FString& getSecondName() const { return secondName; }
    int32 getUserSessionIndex() const { return userSessionIndex; }
    void setUserSessionIndex(int32 index) { userSessionIndex = index; }
    FUrl& getMessageUrl() { return messageURL; }
    const FUrl& getMessageUrl() const { return messageURL; }
    FUrl& getDataUrl() { return dataURL; }
    const FUrl& getDataUrl() const { return dataURL; }

private:
    FUrl messageURL;
    FUrl dataURL;
    FString userName;
    FString secondName;
    int32 userSessionIndex = 0;
    bool loggedOn = false;
};
