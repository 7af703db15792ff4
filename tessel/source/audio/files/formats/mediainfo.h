#pragma once
// Typed access to a medium's attribute set for the format handlers and the
// metadata chunks. Setters give the entry exactly the flags asked for (the
// set itself keeps the old flags of a live entry), since the metadata chunks
// decide by those flags what they may overwrite and what they store.
//
// 8-bit texts are carried byte for byte: they come from files and go back to
// files unchanged. 16-bit texts are converted to UTF-8 where a file wants
// bytes.

#include "audio/media/pattributes.h"

#include <string>

class CmObject;
namespace Veltraxon
{
class IList;
}

namespace MediaInfo
{

using WzMedia::IAttributes;

bool has(IAttributes* list, const char* key);
bool getInt(IAttributes* list, const char* key, int64& value);
bool getFloat(IAttributes* list, const char* key, double& value);
// An integer or a float, as a double.
bool getNumber(IAttributes* list, const char* key, double& value);
// An 8-bit text as its bytes, a 16-bit text in UTF-8.
bool getText(IAttributes* list, const char* key, std::string& value);
// The text of an 8-bit entry only.
bool getNarrowText(IAttributes* list, const char* key, std::string& value);
// The framework object of an object value (no reference added), or null.
CmObject* getObject(IAttributes* list, const char* key);
// The interface of an object value with a reference the caller releases.
template <class I>
I* queryObject(IAttributes* list, const char* key)
{
    Variant value;
    if (!list || list->getAttribute(key, value) != Veltraxon::kResultOk ||
        value.getKind() != Variant::kObject || !value.object)
        return nullptr;
    void* answer = nullptr;
    if (value.object->queryInterface(I::iid, &answer) != Veltraxon::kResultOk) return nullptr;
    return static_cast<I*>(answer);
}

void setInt(IAttributes* list, const char* key, int64 value, uint32 flags);
void setFloat(IAttributes* list, const char* key, double value, uint32 flags);
// Stored as 8-bit text (the bytes as given).
void setNarrowText(IAttributes* list, const char* key, const std::string& value, uint32 flags);
// UTF-8 converted to a 16-bit text.
void setWideText(IAttributes* list, const char* key, const std::string& utf8, uint32 flags);
// The list takes a reference of its own.
void setObject(IAttributes* list, const char* key, Veltraxon::FUnknown* object, uint32 flags);
void remove(IAttributes* list, const char* key);
uint32 flagsOf(IAttributes* list, const char* key);

// New lists from the host classes (or made here before start-up registered
// them): a list of objects and an attribute set. One reference each.
Veltraxon::IList* newObjectList();
IAttributes* newAttributeSet();

} // namespace MediaInfo
