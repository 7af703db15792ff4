#pragma once
// PAudioEditData: one entry of a clip's process history. A stand-in until the
// process history arrives: it holds the command of the process (one
// reference, may be null) and archives none, so an entry read back holds no
// command and the clip drops the history it came in.

#include "base/object/cmobject.h"

class PAudioEditData : public CmObject
{
    CM_DECLARE_CLASS(PAudioEditData, CmObject)

    explicit PAudioEditData(CmObject* command = nullptr);
    PAudioEditData(const PAudioEditData& other);
    PAudioEditData& operator=(const PAudioEditData&) = delete;
    ~PAudioEditData() override;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    CmObject* getCommand() const { return command; }
    bool hasCommand() const { return command != nullptr; }

private:
    CmObject* command;
};
