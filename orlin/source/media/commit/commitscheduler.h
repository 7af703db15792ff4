#pragma once
// WzMedia::CommitScheduler: attribute edits of media (rating, category,
// tempo...) are made in memory on the medium's attribute set first; the
// scheduler collects the edited media and writes them back on the next idle
// call: into the file where the medium keeps its attributes there, and always
// into the media database. Any number of edits between two idle calls make
// one run. A run asks at most once what to do with write-protected files,
// shows progress when several files wait, and suspends the open project's
// audio only when a write failed on a file the project uses.
//
// Threads: schedule from any thread; the run belongs to the main thread's
// idle call and holds the scheduler's lock for the whole batch, so that a
// schedule from another thread waits until the batch is done.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"

class FMessage;
class FPath;

namespace Veltraxon
{
class IList;
class IMediaPool2;
} // namespace Veltraxon

namespace WzMedia
{

class FileSystemCache;
class MediaBase;

class CommitScheduler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::CommitScheduler, CmObject)
    // A scheduler's lock and waiting list are its own: no copies.
    CmObject* clone() const override { return nullptr; }

public:
    // The buttons of the write-protect question, as it answers.
    enum ProtectAnswer : int32
    {
        kAnswerCancel = 1,
        kAnswerGoOn = 2,
        kAnswerUseDatabase = 3,
    };
    // Volume kinds whose files are only updated in the database: data
    // packages, network and ejectable volumes.
    static constexpr int32 kDatabaseOnlyVolumes = 0x4C;

    // What a run shows while several files are written.
    class Progress
    {
    public:
        virtual ~Progress() = default;
        // Shows the index reached; false once the user cancelled.
        virtual bool show(int32 index) = 0;
    };

    CommitScheduler();
    CommitScheduler(const CommitScheduler&) = delete;
    CommitScheduler& operator=(const CommitScheduler&) = delete;
    ~CommitScheduler() override;

    // A medium, or each medium of a list (anything answering IMediaList) in
    // its order, waits for the next idle call; a medium may wait more than
    // once. Null does nothing.
    void schedule(Veltraxon::FUnknown* item);
    int32 countWaiting();

    // "Idle" commits what waits.
    bool notify(FMessage& message) override;
    // One run over everything waiting; the idle message's.
    void commit();

protected:
    // The parties of a run; tests put in their own.
    virtual MediaBase* getMediaBase();
    virtual FileSystemCache* getFileSystemCache();
    // The active project's pool (not held), with the object that keeps it
    // alive in `holder` (one reference, released after the run); null
    // without an open project.
    virtual Veltraxon::IMediaPool2* acquirePool(Veltraxon::FUnknown*& holder);
    // The "Updating Files" dialog over indexes 0 .. count - 1; null: none.
    virtual Progress* openProgress(int32 count);
    // What the user answers to the write-protect question.
    virtual int32 askWriteProtected(bool several);
    virtual bool removeWriteProtection(FPath* path);

private:
    // The database's write of the medium, then the cache observers' notice.
    void updateDatabase(Veltraxon::FUnknown* medium, MediaBase* base, FileSystemCache* cache);

    FLock lock{"CommitScheduler"};
    Veltraxon::IList* media = nullptr; // one reference
    bool committing = false;
};

// The process's scheduler, made on first request; null once the terminator
// "CommitScheduler" has run.
CommitScheduler* getCommitScheduler();

} // namespace WzMedia
