#pragma once
// An attribute set seen through a filter: the inspector shows a medium's
// attributes through it. It lists either the white list of a media type's
// settings (also attributes the medium lacks) or every attribute the medium
// carries, sorted by display name, and passes reads and writes through to
// the medium's own set.
//
// Listing every attribute also adopts what nobody registered: a key that is a
// plain identifier becomes a user attribute under that key (its handler
// registered, its database column added), so metadata found in files can be
// seen and edited. Any other key is listed without a handler; such keys never
// reach the database, whose column names come from identifiers only.

#include "audio/media/pattributes.h"
#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"

#include <string>
#include <vector>

namespace WzMedia
{

class AttrRecord;
class AttributeHandler;
class MediaBase;

class FilteredAttributes : public IAttributes, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FilteredAttributes, CmObject)

public:
    // Keys a plain identifier must keep below, as the user attribute ids do.
    static constexpr size_t kMaximumKeyLength = 63;

    // Holds `source`, holds and follows `whiteListSource` (a
    // MediaSpecificDefaults, may be null) and builds the entries without a notice. Keys in `excluded`
    // are never listed. New user attributes get their columns in `database`,
    // the process-wide one when null.
    FilteredAttributes(IAttributes* source, CmObject* whiteListSource, bool showAll,
                       std::vector<std::string> excluded = {}, MediaBase* database = nullptr);
    FilteredAttributes(const FilteredAttributes& other);
    FilteredAttributes& operator=(const FilteredAttributes&) = delete;
    ~FilteredAttributes() override;
    CmObject* clone() const override { return new FilteredAttributes(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // True for a listed key (exact compare).
    bool hasAttribute(const char* id) override;
    // The value emptied, then the source's read.
    tresult getAttribute(const char* id, Variant& value) override;
    // Refuses "MediaIcon" (1); else the source's write.
    tresult setAttribute(const char* id, const Variant& value, uint32 flags) override;
    tresult removeAttribute(const char* id) override;
    // The number of entries.
    int32 countAttributes() override;
    // The entry's id; null outside the entries.
    const char* getAttributeID(int32 index) override;
    // The entry's id, with the source's flags and value; null outside.
    const char* getAttributeAt(int32 index, uint32& flags, Variant* value) override;
    tresult getAttributeFlags(const char* id, uint32& flags) override;
    tresult setAttributeFlags(const char* id, uint32 flags) override;

    // A change of the white list rebuilds the entries unless all are shown.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Rebuilds and sorts the entries, then tells the dependents (1).
    void refresh();
    void setShowAll(bool state);
    bool getShowAll() const { return showAll != 0; }
    IAttributes* getSource() const { return source; }
    // Null outside the entries.
    AttrRecord* entryAt(int32 index) const;

    // An ASCII letter or "_", then letters, digits and "_", at most
    // kMaximumKeyLength bytes: what may become a user attribute.
    static bool isPlainIdentifier(const char* key);

private:
    void build();
    bool isExcluded(const char* key) const;
    bool isListed(const char* key) const;
    // The handler of an unregistered key of the source, registered with its
    // column; null when the key gets none. False: the key is not listed.
    bool adoptUnknownKey(const char* key, AttributeHandler*& handler);

    CmArray entries{0, 10};              // AttrRecord, owned
    CmObject* whiteListSource = nullptr; // followed and held
    IAttributes* source = nullptr;       // held
    std::vector<std::string> excluded;
    MediaBase* database = nullptr;
    uint8 showAll = 0;
};

} // namespace WzMedia
