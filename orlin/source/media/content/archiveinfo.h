#pragma once
// The information file of a content pack ("archive.xml"): an object's stored
// attributes as an attribute document whose root element is "ArchiveInfo".
// Any object that stores and restores its attributes can be written this way.
// Packs come from outside, so reading refuses every other document.

class CmObject;
class FNPath;
class FStream;

namespace WzMedia
{

// False when the object does not store its attributes or the writing fails.
bool saveArchiveInfo(CmObject* object, FStream* stream);
// False for another document, unreadable text, or an object that refuses
// the attributes.
bool loadArchiveInfo(CmObject* object, FStream* stream);
// The file is written beside the target and put in its place only once it
// is complete on disk, so a failed or interrupted write leaves the old one.
bool saveArchiveInfo(CmObject* object, const FNPath& path);
bool loadArchiveInfo(CmObject* object, const FNPath& path);

} // namespace WzMedia
