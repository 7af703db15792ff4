#pragma once
// The record of the track preset last applied to a track: the preset's path
// and the name it is shown by. Kept under the track's keyed attribute 'TTPh'
// and stored in projects with the track.

#include "base/files/fpath.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class LastAppliedFileInfo : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(LastAppliedFileInfo, CmObject)
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    // Takes over the caller's reference of the path (which may be null).
    explicit LastAppliedFileInfo(FPath* path = nullptr, const char16* name = nullptr);
    // The path cloned, the name copied.
    LastAppliedFileInfo(const LastAppliedFileInfo& other);
    LastAppliedFileInfo& operator=(const LastAppliedFileInfo&) = delete;
    ~LastAppliedFileInfo() override;
    CmObject* clone() const override { return new LastAppliedFileInfo(*this); }

    FPath* getPath() const { return path; }
    const FString& getName() const { return name; }

    // "Path" (the path object) and "FileName".
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The path object, then the name; false when the stream reports an error.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    FPath* path = nullptr;
    FString name;
};
