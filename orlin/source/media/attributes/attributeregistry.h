#pragma once
// The attribute registry: the one ordered list of the attribute handlers the
// running program knows, the vocabulary of the media library. The start-up
// "AttributeHandler" fills it with the standard attributes in a fixed order
// (the database builds its columns in that order) and installs it as the
// vocabulary of the lower layers, whose declared attributes become hidden
// handlers; user attributes join and leave at run time. Dependents hear
// code 1 after every addition and removal.

#include "audio/media/attributedeclarations.h"
#include "base/object/cmobject.h"

#include <vector>

namespace WzMedia
{

class AttributeHandler;

// The width a list column of an attribute starts with, and its least.
struct ColumnWidthDefault
{
    const char* id;
    int32 width;
    int32 minimum;
};
// The record of the id; (100, 10) for null or an id not in the table.
const ColumnWidthDefault& defaultColumnWidth(const char* id);

class AttributeRegistry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeRegistry, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static AttributeRegistry& instance();
    // Releases the registry and every handler; a later instance() is empty.
    static void destroy();

    // Takes over the caller's reference and answers the handler; null is not
    // stored. An id registered before is not checked: callers look it up.
    AttributeHandler* addHandler(AttributeHandler* handler);
    // Exact, case-sensitive id; with `includeAlias` also the alias ("url").
    AttributeHandler* findHandler(const char* id, bool includeAlias) const;
    AttributeHandler* findHandlerByName(const char16* name, bool ignoreCase) const;
    // The handler whose sub attribute is `subId`.
    AttributeHandler* findParentHandler(const char* subId) const;
    // Releases the handler of the id; nothing for an unknown id.
    void removeHandler(const char* id);
    const std::vector<AttributeHandler*>& handlers() const { return list; }

    AttributeRegistry() = default;
    AttributeRegistry(const AttributeRegistry&) = delete;
    AttributeRegistry& operator=(const AttributeRegistry&) = delete;
    ~AttributeRegistry() override;

private:
    std::vector<AttributeHandler*> list; // one reference each
};

// Registers the standard attributes and installs the registry as the lower
// layers' vocabulary; always true. The start-up record "AttributeHandler".
bool registerStandardAttributes();

} // namespace WzMedia
