#pragma once
// The project file: an XML object archive with the root element
// "VeltraxonProject" holding "Version" (who wrote it), "Project" (the
// document), then "Devices" (the project's device state, when there is one)
// and "GuiState" (what the project window stored, when it stored anything),
// in this order.
//
// Writing goes to a new file beside the target that takes the target's name
// only once it is complete and on disk, so a failed or interrupted save
// leaves the previous file as it was. Reading makes the document only from a
// file that reads back whole; any failure shows one alert naming the file
// and touches nothing on disk.

#include "base/object/ftypes.h"
#include "base/strings/fstring.h"
#include "model/events/mevent.h"

class FAttributes;
class FNPath;
class FStream;
class MRoot;
class PArrangement;
class PPool;

namespace PProjectFile
{
constexpr const char8* kRootElement = "VeltraxonProject";
constexpr int32 kInternalNumber = 300;
// The project window's stored state on the root after reading.
constexpr uint32 kGuiStateId = fourCharId("GuiS");

// The project file type, or the older one with the extension "spr".
bool isProjectFile(const FNPath& path);

// What a save writes beside the document: the device state and the window's
// state; either may be null and is then left out.
struct SaveContent
{
    FAttributes* devices = nullptr;
    FAttributes* guiState = nullptr;
};

// Writes the project file to `target`. Without `replace` an existing file of
// that name is kept and the write fails. On failure nothing is left beside
// the target and the previous file is byte for byte as it was.
bool write(PArrangement& document, const FNPath& target, const SaveContent& content, bool replace = true);
// The alert "The project could not be saved: <file name>", for a save that
// wrote nothing.
void saveFailedAlert(const FNPath& file);
// A plain save of a titled project to its own path: refused without root,
// pool or working folder, and for a demo project (its file lies in
// `programFolder`) after the alert "Demo projects can not be saved.".
bool save(PArrangement& document, const FNPath* programFolder, const SaveContent& content);
// Whether the file lies inside the folder (the program's folder: a demo
// project).
bool isInsideFolder(const FNPath& file, const FNPath* folder);
// The archive alone, into a stream.
bool writeTo(FStream& stream, PArrangement& document, const SaveContent& content);

// Reads the file into a new document (with a reference for the caller): the
// version checked, duplicate connections removed, the root edit-locked when
// the file lies in `programFolder`, the device state kept by the root, the
// window state under kGuiStateId, path and title set, an arranger track
// ensured, the events' clips in the pool, unmodified. Null after one alert
// "The project could not be opened: <file name>". Then the pool's image
// cache is read and its working directory connected to where the file is
// now (asking the user with `interactive`); null, without alert, when the
// user cancels that.
PArrangement* read(const FNPath& file, const FNPath* programFolder, bool interactive = false);
// The same from a stream on the file's bytes, without alert and without
// connecting; `file` only names the document, and the pool keeps the path
// the project was saved as. Reads, never writes.
PArrangement* read(FStream& stream, const FNPath& file, const FNPath* programFolder);

// The name a new version of `name` (without extension) is suggested under in
// a folder holding `projectFiles` project files: a trailing " <digits>" goes,
// then " <count + 1>" is appended.
FString suggestVersionName(const char16* name, int32 projectFiles);
// The project files directly in the folder.
int32 countProjectFiles(const FNPath& folder);

// Repairs done right after reading.
void removeDuplicateTracks(MRoot& root);
void ensureArrangerTrack(MRoot& root);
// The pool writes no list of its clips yet: the clips the audio events bring
// back become its items, so that the edits that work through a clip's pool
// (the offline processes) find one.
void gatherPoolClips(MRoot& root);

// Whether the version text's first integer (scanning from each position in
// turn) is 1.
bool isFirstMajorVersion(const char16* version);
} // namespace PProjectFile
