#pragma once
// What the media browser does to files on disk: a new folder, a rename, a move
// to the Trash, and copies or moves of files and folders into another folder.
// Everything runs on the GUI thread through the native file system and
// blocks in modal dialogs built from the skin's templates
// "FileOperationsDialog" (the copy or move question and its failure list,
// with three buttons), "FileOperationsDialog1" and "FileOperationsDialog2"
// (the Trash question for one path and for several, confirmed with OK).
//
// Nothing here replaces or destroys what the user did not ask for: a path
// the Trash refuses stays where it is and is listed as a failure, a move
// never takes the place of an entry of the same name, a folder is never
// copied or moved into itself, and names that are no single file name are
// refused. Failures are collected and shown once, after every path was tried.

#include "base/containers/cmlinkedlist.h"
#include "gui/values/uvaluecontainer.h"

class CmContainer;
class FNPath;
class FPath;
class FVolumeRecord;
class UProgressHook;

namespace Veltraxon
{
class String;
}

namespace WzMedia
{

// The values the templates show: "text1" the message, "pathList1" and
// "pathList2" the full texts of two lists of paths.
class FileOperationsDialog : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(FileOperationsDialog, UValueContainer)

    enum Tags : int32
    {
        kText = 100,
        kPathList1 = 101,
        kPathList2 = 102
    };

    FileOperationsDialog();
    FileOperationsDialog(const FileOperationsDialog&) = delete;
    FileOperationsDialog& operator=(const FileOperationsDialog&) = delete;
    CmObject* clone() const override { return nullptr; }

    void setMessage(const char16* text);
    // Appends the path's full text to the list of the tag.
    void appendPath(int32 listTag, FPath* path);
    void appendPaths(int32 listTag, const CmContainer& paths);
    // Runs the template as a standard dialog: true when confirmed.
    bool confirm(const char8* templateName);
    // Runs the template above up to three buttons (the first null: OK): 1 to
    // 3 for the button pressed, 0 when closed otherwise or when the template
    // cannot be built.
    int32 ask(const char8* templateName, const char16* button1, const char16* button2, const char16* button3);
};

// One copy or move of paths into a folder.
class FileTransfer
{
public:
    enum Mode : int32
    {
        kUndecided = 0,
        kCopy = 1,
        kMove = 2
    };

    FileTransfer(FNPath* destination, int32 mode);
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;
    ~FileTransfer();

    // Paths inside content archives are never copied or moved. While the
    // mode is undecided, a source on another volume than the destination (or
    // on one that cannot be told) makes it a copy.
    void addSource(FPath* path);
    // Asks, then copies or moves every source that exists; see the header.
    void run();

    int32 getMode() const { return mode; }
    FNPath* getDestination() const { return destination; }
    FVolumeRecord* getDestinationVolume() const { return destinationVolume; }
    const CmLinkedList& getSources() const { return sources; }

private:
    // False, and the source on the failure list, when it cannot go.
    bool transferOne(FPath* source, bool copy, bool singleSource, UProgressHook& progress);

    int32 mode;
    FNPath* destination;
    FVolumeRecord* destinationVolume;
    CmLinkedList sources;
};

// "this folder" for one folder, "this file" for one other entry (or none),
// "these files/folders" otherwise; translated.
const char16* describeSelection(const CmContainer& paths);
// With a parent, asks for the name of a new folder in it (proposing a free
// "New Folder") and makes it; the new path goes to `created` with a reference
// when given. Without one, the folder chooser makes it. False when cancelled
// or when the folder could not be made (silently).
bool createNewFolder(FNPath* parent, FNPath** created);
// The location tree's form: the new folder (the caller's reference), or
// null when cancelled or when it could not be made.
FNPath* askNewFolder(FNPath* parent);
// An empty `newName` asks for one, proposing the current name. A failure
// alerts "<full path>\ncould not be renamed." and answers false; a cancelled
// prompt or an empty answer changes nothing.
bool renamePath(FPath* path, const char16* newName);
// The media browser's rename of a medium's file: renamePath.
bool renameMediaFile(FPath* path, const char16* newName);
// Asks, then moves every path to the Trash; true once the user confirmed.
// `removed`, when given, receives every path that went.
bool deletePaths(const CmContainer& paths, CmContainer* removed);
bool deletePath(FPath* path);
// Each path's full text and a line break; from the 21st path on only
// "...\n (<count> files)".
void appendPathList(Veltraxon::String& text, const CmContainer& paths);
// Makes the folders and copies the files of `source` into `target`,
// advancing the progress (when given) by one an entry; a file that cannot
// be copied is passed over, links to folders are not followed.
void copyFolderTree(FNPath* source, FNPath* target, UProgressHook* progress);
// A single name for a new or renamed entry: not empty, not "." or "..", no
// '/' and no NUL within `length` characters (-1: up to the terminator).
bool isSingleFileName(const char16* name, int32 length = -1);

} // namespace WzMedia
