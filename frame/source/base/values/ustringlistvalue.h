#pragma once
// A choice among texts: option menus, list boxes and pop-ups show the texts
// and bind to the index of the chosen one. The integer value is the index,
// kept inside 0 .. count - 1 by the list operations (an empty list stands at
// -1 with min and max -1); its text is the chosen text, and typed text
// chooses the first entry equal to it (exact comparison).
//
// `URecentStringListValue` keeps the most recently used texts first and at
// most a given number of them. Plug-in code and the lower layers fill lists
// through `Veltraxon::IStringList`.

#include "base/values/uvalue.h"

#include <vector>

class CmContainer;

namespace Veltraxon
{

// Slot order is fixed: plug-ins call by position.
class IStringList : public FUnknown
{
public:
    virtual tresult appendString(const char16* text) = 0;
    // A null-terminated array.
    virtual tresult appendStrings(const char16* const* texts) = 0;
    // kResultFalse for an index outside the list.
    virtual tresult replaceString(int32 index, const char16* text) = 0;
    // Null outside the list.
    virtual const char16* getString(int32 index) = 0;
    virtual tresult removeAll() = 0;
    virtual tresult removeAt(int32 index) = 0;
    virtual int32 count() = 0;
    // kResultOk when an entry equals the text exactly, else kResultFalse.
    virtual tresult contains(const char16* text) = 0;

    static const FUID iid;

protected:
    ~IStringList() = default;
};

} // namespace Veltraxon

class UStringListValue : public UIntDefValue
{
    CM_DECLARE_CLASS(UStringListValue, UIntDefValue)

    // Appends each text of a null-terminated array, when given; flags 0x203.
    explicit UStringListValue(const char16* const* texts = nullptr);
    UStringListValue(const UStringListValue& other);

    // List operations, in slot order. Every insertion sets min 0 and max
    // count - 1 and tells the dependents.
    virtual void appendString(const char16* text);
    // Before the first entry that compares greater, code unit by code unit.
    virtual void insertSorted(const char16* text);
    virtual void appendStrings(const char16* const* texts);
    // False outside the list; a different text replaces the entry and is told.
    virtual bool replaceString(int32 index, const char16* text);
    // The chosen entry stays chosen: the index moves up with it.
    virtual void prependString(const char16* text);
    // At 0 .. count; the index is not adjusted. False outside.
    virtual bool insertString(int32 index, const char16* text);
    // Min, max and value -1; told.
    virtual void removeAll();
    // False when there is no entry; lowers max to count - 1.
    virtual bool removeAt(int32 index);
    virtual int32 count() const { return static_cast<int32>(entries.size()); }
    // Null outside the list.
    virtual const char16* getString(int32 index) const;

    // The index of the first entry equal to `text`, -1 when there is none.
    int32 indexOf(const char16* text) const;
    bool contains(const char16* text) const { return indexOf(text) >= 0; }
    // Adds a CmString of every entry: a container that owns its elements
    // takes them over, one that shares retains its own, one that holds leaves
    // them to the caller.
    void copyEntriesTo(CmContainer& container) const;

    // The entry at value - min; empty below min or past the list.
    void toString(Veltraxon::String& out) const override;
    // Chooses the first entry of min..max equal to the text, as an edit;
    // nothing when none is.
    void fromString(const char16* text) override;
    // The count and the entries; the chosen index is not written.
    bool save(Veltraxon::FStreamer& stream) const override;
    // Appends what it reads and stops at the first entry that does not read
    // (answering false): a damaged count never reserves room ahead.
    bool load(Veltraxon::FStreamer& stream) override;
    // "Value", "Min", "Max" and the entries as the object "Strings".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // The earlier name of getString.
    const char16* getStringAt(int32 index) const { return getString(index); }

protected:
    // Inserts without any notice; the range follows.
    void insertEntry(int32 index, const char16* text);
    void fitRangeAfterInsert();

private:
    class ListFace : public Veltraxon::IStringList
    {
    public:
        explicit ListFace(UStringListValue& owner) : owner(owner) {}
        ListFace(const ListFace&) = delete;
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        Veltraxon::tresult appendString(const char16* text) override;
        Veltraxon::tresult appendStrings(const char16* const* texts) override;
        Veltraxon::tresult replaceString(int32 index, const char16* text) override;
        const char16* getString(int32 index) override;
        Veltraxon::tresult removeAll() override;
        Veltraxon::tresult removeAt(int32 index) override;
        int32 count() override;
        Veltraxon::tresult contains(const char16* text) override;

    private:
        UStringListValue& owner;
    };

    std::vector<Veltraxon::String> entries;
    ListFace listFace{*this};
};

// The most recently used texts first, at most maxRecent of them.
class URecentStringListValue : public UStringListValue
{
    CM_DECLARE_CLASS(URecentStringListValue, UStringListValue)

    explicit URecentStringListValue(int32 maxRecent = 5) : maxRecent(maxRecent) {}
    URecentStringListValue(const URecentStringListValue& other) = default;

    // Using a text: it moves to the front (the oldest goes when the list is
    // full).
    void appendString(const char16* text) override;
    // Drops the oldest entries beyond n.
    virtual void setMaxRecent(int32 n);
    int32 getMaxRecent() const { return maxRecent; }

    // That of the list, and "Max Recent".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    int32 maxRecent;
};
