#pragma once
// Veltraxon::IMediaPool2, a project's media pool as plug-ins see it: its
// media by type and file, its folders by entry ID, the record folder, the
// Audio folder on disk, the user attributes, the trash. Plug-ins are built
// against this header: keep the slot order. Type names compare without case:
// "audio" the audio clips, "video" the video clips, anything else every
// medium. Results: 0 success, 1 failure or "no", 2 an invalid argument or
// unknown ID, 4 not possible now (no pool window, selection or folder).

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMedium;
class IPath2;

// The first version of the pool's face; a query for it answers IMediaPool2.
class IMediaPool : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IMediaPool() = default;
};

class IMediaPool2 : public IMediaPool
{
public:
    virtual int32 countMedia(const char8* typeName) = 0;
    // No reference added; null outside the range.
    virtual IMedium* getMedium(int32 index, const char8* typeName) = 0;
    // The medium whose file is the native path (an FNPath); no reference added.
    virtual IMedium* findMediumByPath(FUnknown* path) = 0;
    virtual tresult moveMediumToTrash(IMedium* medium) = 0;
    // A folder ID of 0 (or of an entry that is no folder) lets the pool choose.
    virtual tresult insertMediumIntoFolder(IMedium* medium, uint32 folderID) = 0;
    virtual tresult isMediumSelected(IMedium* medium) = 0;
    virtual tresult selectInPoolWindow(IMedium* medium) = 0;
    // "audio", "video" or "trash"; 0 when the folder exists.
    virtual tresult getFolderID(const char8* name, uint32& folderID) = 0;
    // Depth first below the parent.
    virtual tresult findFolder(uint32 parentID, const char16* name, uint32& folderID) = 0;
    virtual tresult getFolderAt(uint32 parentID, int32 index, uint32& folderID) = 0;
    virtual tresult checkFolderID(uint32 folderID) = 0;
    // Null for an unknown ID.
    virtual const char16* getFolderName(uint32 folderID) = 0;
    virtual tresult setFolderName(uint32 folderID, const char16* name) = 0;
    // The new folder's ID is written when `folderID` is given.
    virtual tresult createFolder(uint32 parentID, const char16* name, uint32* folderID) = 0;
    // The Audio folder or a folder below it.
    virtual tresult setRecordFolder(uint32 folderID) = 0;
    virtual tresult setFolderExpanded(uint32 folderID, bool expanded) = 0;
    // Kept for the slot order; always 0.
    virtual tresult reserved() = 0;
    // Copies the Audio folder's path into the native path.
    virtual tresult copyAudioFolderPath(IPath2* path) = 0;
    virtual int32 countUserAttributes() = 0;
    // Null outside the range.
    virtual const char16* getUserAttributeTitle(int32 index) = 0;
    // Writes "UserAttr<ID>" into a buffer of at least 20 bytes.
    virtual tresult getUserAttributeKey(int32 index, char8* key) = 0;
    virtual tresult setAudioSuspended(bool suspended) = 0;
    virtual tresult isInTrash(IMedium* medium) = 0;
    virtual tresult removeMedium(IMedium* medium) = 0;
    virtual tresult getMediumFolderID(IMedium* medium, uint32* folderID) = 0;
    virtual tresult moveMediumToFolder(IMedium* medium, uint32 folderID) = 0;

    static const FUID iid;

protected:
    ~IMediaPool2() = default;
};

} // namespace Veltraxon
