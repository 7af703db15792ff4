#pragma once
// WzMedia::FileSysObserver: the folders whose changes on disk the media
// database follows. It keeps them in the settings file "FileSysObserver.xml",
// watches them through the file-system monitor and turns what the monitor
// reports inside folders the scan states include into removals, moves and
// urgent re-scans. The database's own files are kept out of the reports.
//
// The watched list belongs to the main thread (the monitor delivers there);
// only getInstance may be called from any thread.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "storage/files/fnmonitor.h"

class FNPath;
class FPath;

namespace WzMedia
{

class FileSystemCache;
class MediaBase;
class ScanStates;

class FileSysObserver : public CmObject, public IFileSystemListener
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FileSysObserver, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char16* kSettingsFileName = u"FileSysObserver.xml";
    static constexpr const char8* kRootElement = "FileSysObserver";

    // What a change acts on. Null members are the process's own, looked up
    // for each change; tests hand in their own (not held, outliving the
    // observer).
    struct Targets
    {
        MediaBase* base = nullptr;
        ScanStates* states = nullptr;
        FileSystemCache* cache = nullptr;
        // Read at construction and written at destruction (off: neither).
        bool settingsFile = true;
    };

    // Reads the settings file (a missing or unreadable one: no folders) and
    // hands the database's file patterns to the monitor.
    FileSysObserver();
    explicit FileSysObserver(Targets targets);
    FileSysObserver(const FileSysObserver&) = delete;
    FileSysObserver& operator=(const FileSysObserver&) = delete;
    // Leaves the monitor and writes the settings file.
    ~FileSysObserver() override;

    // The process's observer, made on first use from the settings file.
    static FileSysObserver* getInstance();
    // Releases the process's observer (which writes its file); a later
    // getInstance reads the file again. Runs when the settings are saved.
    static void releaseInstance();

    // An equal path already watched: its index plus one, nothing changed.
    // Otherwise a copy is kept and watched: 1 when the monitor took it, 0
    // when there is no monitor (the copy is kept all the same).
    int32 addWatch(const FNPath& path);
    void removeWatch(const FNPath& path);
    int32 countWatches() const { return watchedPaths.count(); }
    const FNPath* watchAt(int32 index) const;
    // Changes of the path are never reported.
    void addIgnoredPath(FPath& path);

    // "watchedPaths"; restoring watches the stored paths that exist now.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Writes the settings file (temporary name, synced, renamed).
    bool save();

    // The monitor's report.
    void fileSystemChanged(FileSystemChange* change) override { onChange(change); }
    // Removals (kind 2), moves (4) and re-scans (1) of included paths; any
    // other kind is ignored.
    virtual void onChange(FileSystemChange* change);

private:
    int32 findWatch(const FPath& path) const;
    bool isIncluded(ScanStates& states, const FNPath* path) const;

    Targets targets;
    CmArray watchedPaths; // FNPath copies, owned
};

} // namespace WzMedia
