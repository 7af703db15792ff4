#pragma once
// A content library's media brought into the media database. A library may
// carry its rows ready-made as the member "/.veltraxon/karnbox_insert.sql",
// one SQL statement a line; the import runs it when the database holds
// fewer than two rows under the library's URL, and has the library scanned
// like a folder when there is no script or the script gave nothing.
//
// The script comes from outside: it runs on a connection of its own on
// which only inserting into the media table (and the reads that needs) is
// allowed, never attaching, pragmas or schema changes, and the rows it put
// anywhere but under the library's URL are deleted before the commit. A
// failed statement is skipped; the others are committed. A script that goes
// past its bounds (its time, a number of rows, the scratch table's size, a
// value longer than the database takes) is refused whole: nothing of it is
// kept, the refusal is reported, and the library is scanned instead.

#include "base/object/fuid.h"

#include <string>

class FStream;

namespace WzMedia
{

class MediaBase;
class ScanStates;

struct ContentLibraryRef
{
    std::string protocol;       // "qebsound" or "tonvale"
    std::string identifierText; // the description's "GUID"
    Veltraxon::FUID identifier; // parsed from it; all zero when it does not parse
    int32 edition = -1;
    std::u16string name; // for messages
    // The protocol, "://" and the identifier text.
    std::string url() const { return protocol + "://" + identifierText; }
};

// The code page a library's script is written in: a listed library (by
// protocol, identifier and edition) its own, any other its kind's default
// (UTF-8 for qebsound, Windows Latin 1 for tonvale); 0 for other kinds.
uint32 contentScriptCodePage(const ContentLibraryRef& library);

// The rows whose URL begins with `url` (compared as text: "_" and "%" are
// no patterns); 0 when the database cannot be asked.
int32 countLibraryRows(MediaBase& base, const std::string& url);

// Runs the script's lines for the library (see above); how many statements
// succeeded, -1 when the script was refused. Nothing runs when no immediate
// transaction can begin.
int32 runLibraryScript(MediaBase& base, const std::string& url, FStream& script, uint32 codePage);

// The rows a script may make and the time it may take; answers the old ones.
struct LibraryScriptBounds
{
    int32 rows;
    int32 milliseconds;
};
LibraryScriptBounds setLibraryScriptBounds(const LibraryScriptBounds& bounds);

// What the import asks of the scan states.
class ContentImportStates
{
public:
    virtual ~ContentImportStates() = default;
    virtual bool hasNoStoredStates() = 0;
    // The library is scanned like a folder.
    virtual void includeFolder(const std::string& url, bool forceScan) = 0;
    // The library counts as scanned (state 2, its ancestors updated).
    virtual void markScanned(const std::string& url) = 0;
};

// The scan states behind it.
class ScanStatesForImport : public ContentImportStates
{
public:
    explicit ScanStatesForImport(ScanStates& states) : states(states) {}
    bool hasNoStoredStates() override;
    void includeFolder(const std::string& url, bool forceScan) override;
    void markScanned(const std::string& url) override;

private:
    ScanStates& states;
};

// The whole step for one library; `script` is its script or null. Kinds
// other than qebsound and tonvale are passed over.
void importContentLibrary(const ContentLibraryRef& library, MediaBase& base, ContentImportStates& states,
                          FStream* script);

} // namespace WzMedia
