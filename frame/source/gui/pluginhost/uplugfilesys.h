#pragma once
// A read-only file system whose files come from a plug-in: while the host
// builds a plug-in's editor from the plug-in's own GUI description, the
// description's resources are read through it. Each open asks the plug-in
// for the file's whole content and hands it out as a memory stream, which
// must be given back through `closeFile` of the same file system.

#include "base/files/ffilesystem.h"
#include "gui/pluginhost/iplugbinding.h"

#include <set>

class UPlugFileSys : public FFileSystem
{
    CM_DECLARE_CLASS_IDENTITY(UPlugFileSys, FFileSystem)

public:
    // The largest file read (a size above it fails the open).
    static constexpr int64 kMaxFileSize = int64(256) * 1024 * 1024;

    // Holds one reference to the interface (null: every open fails).
    explicit UPlugFileSys(Veltraxon::IPlugFileAccess* access);
    // Uses the same interface with a reference of its own.
    UPlugFileSys(const UPlugFileSys& other);
    UPlugFileSys& operator=(const UPlugFileSys&) = delete;
    ~UPlugFileSys() override;
    CmObject* clone() const override { return new UPlugFileSys(*this); }

    // Reading only (modes made of 1 and 4); null for a missing, empty or
    // unreadable file.
    FStream* openFile(FPath* path, int32 mode, int* error) override;
    // Frees the content of a memory stream opened here; false for any other
    // stream (left alone, even a memory stream: its block is not ours).
    bool closeFile(FStream* stream) override;
    // Every path exists: the plug-in knows its files, the host cannot ask.
    bool exists(FPath*) override { return true; }
    int64 getFileSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;

    Veltraxon::IPlugFileAccess* getAccess() const { return access; }

    int32 countOpenStreams() const { return int32(opened.size()); }

private:
    Veltraxon::IPlugFileAccess* access;
    // The streams handed out and not closed yet.
    std::set<FStream*> opened;
};
