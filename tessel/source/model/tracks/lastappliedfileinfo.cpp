/*
 * Stores, restores and copies the path and display name of an applied preset, as attributes or in
 * binary form. The object owns one reference to its path, which may be null, and releases it on
 * replacement or destruction.
 */
#include "model/tracks/lastappliedfileinfo.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"

FClass LastAppliedFileInfo::classRecord(
    "LastAppliedFileInfo", &CmObject::classRecord, []() -> CmObject* { return new LastAppliedFileInfo; },
    sizeof(LastAppliedFileInfo), 1);

LastAppliedFileInfo::LastAppliedFileInfo(FPath* path, const char16* text) : path(path)
{
    if (text) name = Veltraxon::String(text);
}

LastAppliedFileInfo::LastAppliedFileInfo(const LastAppliedFileInfo& other)
    : CmObject(other), path(other.path ? static_cast<FPath*>(other.path->clone()) : nullptr), name(other.name)
{
}

LastAppliedFileInfo::~LastAppliedFileInfo()
{
    if (path) path->releaseRef();
}

bool LastAppliedFileInfo::storeAttributes(FAttributes& list)
{
    if (path)
    {
        // The list receives a reference of its own, so this object's one stays valid.
        path->retain();
        list.setObject("Path", path, 1);
    }
    list.setWideString("FileName", name.text16());
    return true;
}

bool LastAppliedFileInfo::restoreAttributes(FAttributes& list)
{
    if (auto* stored = list.getXmlObject("Path", "FPath"))
    {
        if (path) path->releaseRef();
        // Cloned because the stored object belongs to the list. Without a "Path" entry the current
        // path stays as it is.
        path = static_cast<FPath*>(stored->clone());
    }
    Veltraxon::String text;
    if (list.getString("FileName", text)) name = text;
    return true;
}

bool LastAppliedFileInfo::writeBinary(FArchive& archive)
{
    archive.writeObject(path);
    name.writeBinary(archive);
    return archive.getError() >= 0;
}

bool LastAppliedFileInfo::readBinary(FArchive& archive)
{
    CmObject* read = archive.readObject("FPath");
    // A damaged path record is no path: reading goes on past it.
    if (!read && archive.getError() == FArchive::kLoadFailed) archive.clearError();
    if (path) path->releaseRef();
    // Unlike restoreAttributes, this replaces the old path even when none was read. An object of
    // another class is released and leaves the path null.
    path = read && read->isA("FPath") ? static_cast<FPath*>(read) : nullptr;
    if (read && !path) read->releaseRef();
    name.readBinary(archive);
    return archive.getError() >= 0;
}
