/*
 * Writes port descriptions and identity mappings to attribute lists and reads them back. A
 * description needs its identity and leaves out empty texts, while a mapping needs both of its
 * identities.
 */
#include "model/devices/ports/pportdescriptor.h"

#include "base/archive/fattributes.h"

using Veltraxon::String;

CM_IMPLEMENT_CLASS(PPortDescriptor, CmObject, 1);

namespace
{

void storeIfAny(FAttributes& attributes, const char8* key, const FString& text)
{
    if (!text.isEmpty()) attributes.setStringObject(key, text);
}

void restoreIfPresent(FAttributes& attributes, const char8* key, FString& text)
{
    // A missing key leaves the text as it was, so restore into a fresh descriptor if absent texts
    // are to be empty.
    String value;
    if (attributes.getString(key, value)) text.assign(value);
}

bool storeWide(FAttributes& attributes, const char8* key, const FString& text)
{
    // The copy is widened so that the member keeps its own width.
    String wide(text);
    wide.toWideString();
    return attributes.setWideString(key, wide.text16());
}

// The identity as 8-bit text, whatever width the list holds it in.
bool restoreIdentity(FAttributes& attributes, const char8* key, PPortID& id)
{
    const char8* text = attributes.getString8Ptr(key);
    if (!text) return false;
    id.assign(text);
    return true;
}

} // namespace

bool PPortDescriptor::storeAttributes(FAttributes& attributes)
{
    // Tested before the first write, so a refused descriptor leaves the list untouched.
    if (!id.isValid()) return false;
    attributes.setString("ID", id.text8());
    storeIfAny(attributes, "Type", type);
    storeIfAny(attributes, "Subtype", subType);
    storeIfAny(attributes, "SysName", sysName);
    storeIfAny(attributes, "UserName", userName);
    storeIfAny(attributes, "Role", role);
    return true;
}

bool PPortDescriptor::restoreAttributes(FAttributes& attributes)
{
    // Only presence is checked here; whether the text is well formed is for isValid to answer.
    if (!restoreIdentity(attributes, "ID", id)) return false;
    restoreIfPresent(attributes, "Type", type);
    restoreIfPresent(attributes, "Subtype", subType);
    restoreIfPresent(attributes, "SysName", sysName);
    restoreIfPresent(attributes, "UserName", userName);
    restoreIfPresent(attributes, "Role", role);
    return true;
}

bool PPortIDMapping::storeAttributes(FAttributes& attributes)
{
    // Both writes run before the results are joined, so a failed first one does not suppress the
    // second.
    const bool source = storeWide(attributes, "SourceID", sourceID);
    const bool dest = storeWide(attributes, "DestID", destID);
    return source && dest;
}

bool PPortIDMapping::restoreAttributes(FAttributes& attributes)
{
    // Both keys are checked before either member is assigned, so a list with just one leaves the
    // mapping unchanged.
    if (!attributes.hasAttribute("SourceID") || !attributes.hasAttribute("DestID")) return false;
    return restoreIdentity(attributes, "SourceID", sourceID) && restoreIdentity(attributes, "DestID", destID);
}
