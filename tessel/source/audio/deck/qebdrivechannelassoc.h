#pragma once
// QEBDriveChannelAssoc: one folder that armed channels record into, and the
// sum of those channels' channel counts. The audio device's disk check makes
// one per folder and asks each folder's volume how long its free space lasts.
//
// The disk space questions go to the native file system; tests install their
// own answers (IQebDiskSpace) and put back what was there.

#include "base/object/cmobject.h"

class FNPath;

// Whether the file system knows the volume of a folder, and its free bytes.
class IQebDiskSpace
{
public:
    virtual bool knowsVolume(FNPath* folder) = 0;
    virtual bool getFreeSpace(FNPath* folder, uint64& freeBytes) = 0;

protected:
    ~IQebDiskSpace() = default;
};

class QEBDriveChannelAssoc : public CmObject
{
    CM_DECLARE_CLASS(QEBDriveChannelAssoc, CmObject)

    // Holds the folder.
    explicit QEBDriveChannelAssoc(FNPath* folder = nullptr, int32 channels = 0);
    QEBDriveChannelAssoc(const QEBDriveChannelAssoc& other);
    QEBDriveChannelAssoc& operator=(const QEBDriveChannelAssoc&) = delete;
    ~QEBDriveChannelAssoc() override;

    FNPath* getFolder() const { return folder; }
    int32 getChannels() const { return channels; }
    void addChannels(int32 count) { channels += count; }
    // The same folder object or an equal path.
    bool isFolder(const FNPath* other) const;

    // The answers the disk check takes: the native file system's unless
    // another was installed. Answers the one installed before (null: the file
    // system's).
    static IQebDiskSpace* installDiskSpace(IQebDiskSpace* answers);
    static IQebDiskSpace& diskSpace();

private:
    FNPath* folder = nullptr;
    int32 channels = 0;
};
