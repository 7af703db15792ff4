#pragma once
// Type-ahead search of lists and trees. The list hands every key stroke to
// its selector; printable keys without modifiers collect into a prefix, and
// the next item whose text begins with it is selected. A fresh search starts
// after the current item, a longer prefix may keep the current one, and a
// pause of more than a second (seen on the application's idle pass) starts
// over. The selector asks its client for items through IKeySelector; every
// step that found a current item ends with exactly one selectItem, -1 when
// the selection stays.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>

class UKeyCode;

class IKeySelector
{
public:
    // The current item; false when there are no items.
    virtual bool getCurrentItem(int32& index, void*& cookie, Veltraxon::String& text) = 0;
    // Moves `index` to the next item (wrapping to the first after the last)
    // with its text; false when there is none.
    virtual bool getNextItem(int32& index, void* cookie, Veltraxon::String& text) = 0;
    // Selects the item; a negative index leaves the selection. The client
    // may release the cookie here.
    virtual void selectItem(int32 index, void* cookie) = 0;

protected:
    ~IKeySelector() = default;
};

class UKeySelector : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UKeySelector, CmObject)

    static constexpr int64 kPauseMilliseconds = 1000;

    explicit UKeySelector(IKeySelector* client);
    // The client, the typed characters and the time; a running search makes
    // the copy an idle client too.
    UKeySelector(const UKeySelector& other);
    CmObject* clone() const override { return new UKeySelector(*this); }
    ~UKeySelector() override;

    // True when the key was consumed.
    bool onKey(const UKeyCode& key);
    // "Idle" ends a search that paused for more than a second.
    bool notify(FMessage& message) override;

    const std::string& getTypedChars() const { return typedChars; }
    bool isSearching() const { return lastKeyTime >= 0; }
    void setClient(IKeySelector* newClient) { client = newClient; }

private:
    void stopSearch();

    IKeySelector* client = nullptr;
    std::string typedChars;
    int64 lastKeyTime = -1;
};
