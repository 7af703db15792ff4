#pragma once
// Value-list handlers: the distinct values of one attribute that a value
// column of the browser offers to filter by. A handler derives list values
// from attribute values (the whole value, the pieces of a delimited value,
// or the entry of an entry path), keeps them sorted and free of duplicates,
// and names the condition operator that matches a chosen value against
// media. Every attribute handler makes its own (createValueListHandler).
//
// `rescan` runs on the browser's location-observer thread, the rest on the
// GUI thread. The values are guarded by the handler's lock; a change is
// announced as a deferred notice (code 1) only after the lock is given back,
// so a dependent that reads the values from its update cannot deadlock on it.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>

class CmVariant;
class FXmlTree;
class UDrawPort;
class URect;
class Variant;

namespace Veltraxon
{
class String;
}

namespace WzMedia
{

class AttributeHandler;
class MediaBase;

class ValueListHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ValueListHandler, CmObject)
    CmObject* clone() const override { return new ValueListHandler(*this); }

public:
    // The handler is not held: it belongs to the registry.
    explicit ValueListHandler(AttributeHandler* handler);
    // Copies of the values; a lock of its own.
    ValueListHandler(const ValueListHandler& other);
    ValueListHandler& operator=(const ValueListHandler&) = delete;
    ~ValueListHandler() override;

    virtual bool derivesValues() const { return false; }
    // Appends the list values one attribute value gives to `list` (an owning
    // container); the plain handler appends the whole value.
    virtual void splitValue(const Variant& value, CmContainer& list);
    // The condition operator a filter compares media with: 0 equals.
    virtual int32 conditionOperator() const { return 0; }
    virtual void drawValue(CmVariant* value, UDrawPort& port, URect& cell);
    // The attribute handler's text of the value, else its plain text form.
    virtual bool getValueText(CmVariant* value, Veltraxon::String& text);
    virtual bool acceptsValue(CmVariant* value);

    void clearValues();
    // Inserts the list values of one attribute value that are missing, each
    // at its sorted place.
    void addValuesOf(const Variant& value);
    // Appends clones of the values (only the accepted ones when asked).
    void copyValues(CmContainer& target, bool onlyAccepted);
    // Appends clones of the source's accepted elements at the end, unsorted.
    void addAcceptedValues(CmContainer& source);
    // Rebuilds the values from the distinct values the database holds for
    // the attribute: below the locations (in any sub-folder with `flat`,
    // else directly in them), or of every medium with `allMedia`. Values
    // reported by addValuesOf while the database is read are kept, since the
    // read may have missed them. A query stopped through `cancel` leaves the
    // values empty and announces nothing; the answer is false then.
    bool rescan(const char* attributeId, CmContainer& locations, bool flat, const std::atomic<bool>* cancel,
                bool allMedia);
    // The same on a given database (null: none, which lists nothing).
    bool rescan(MediaBase* base, const char* attributeId, CmContainer& locations, bool flat,
                const std::atomic<bool>* cancel, bool allMedia);

    int32 countValues() const;
    // A clone of the value at the index (the caller's reference); null outside.
    CmVariant* copyValueAt(int32 index) const;
    AttributeHandler* getAttributeHandler() const { return attributeHandler; }

protected:
    // Deferred, for the GUI thread: never called under the lock.
    void announceChange();

    AttributeHandler* attributeHandler = nullptr;
    CmArray values{0, 10}; // owning
    // The rescans reading the database now, and the list values addValuesOf
    // reported meanwhile (owning), which their installs keep.
    int32 rescansRunning = 0;
    CmArray reportedDuringRescan{0, 10};
    mutable FLock lock;
};

// Values that hold several list values separated by one character
// ("Warm|Dark" lists Warm and Dark).
class DelimitedValueListHandler : public ValueListHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::DelimitedValueListHandler, ValueListHandler)
    CmObject* clone() const override { return new DelimitedValueListHandler(*this); }

public:
    DelimitedValueListHandler(AttributeHandler* handler, char16 delimiter)
        : ValueListHandler(handler), delimiter(delimiter)
    {
    }
    DelimitedValueListHandler(const DelimitedValueListHandler& other) = default;

    bool derivesValues() const override { return true; }
    // One value per piece of a text, in the text's width, each once in
    // `list`; nothing for other kinds.
    void splitValue(const Variant& value, CmContainer& list) override;
    // 5: contains.
    int32 conditionOperator() const override { return 5; }
    char16 getDelimiter() const { return delimiter; }

private:
    char16 delimiter;
};

// Entry paths ("category|entry") listed by their entries, offering only the
// entries of the categories chosen in the related category column.
class SubValueListHandler : public ValueListHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::SubValueListHandler, ValueListHandler)
    CmObject* clone() const override { return new SubValueListHandler(*this); }

public:
    // The tree is not held: the vocabularies live for the program.
    SubValueListHandler(AttributeHandler* handler, FXmlTree* tree);
    SubValueListHandler(const SubValueListHandler& other);
    ~SubValueListHandler() override;

    bool derivesValues() const override { return true; }
    // The entry part of a text, once in `list`; nothing for an empty text.
    void splitValue(const Variant& value, CmContainer& list) override;
    int32 conditionOperator() const override { return 5; }
    // True without categories; else when one of them has the value as an
    // entry in the tree.
    bool acceptsValue(CmVariant* value) override;

    // The elements of the container become the categories (each referenced
    // once more); announced unless both the old and new ones are empty.
    void setCategories(CmContainer& categories);
    int32 countCategories() const;
    FXmlTree* getTree() const { return tree; }

private:
    CmArray categories{0, 10}; // owning
    FXmlTree* tree = nullptr;
};

} // namespace WzMedia
