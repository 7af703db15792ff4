#pragma once
// PAudioEditData: one entry of a clip's process history, the audio command
// that changed the clip and where in the clip's present audio its change
// lies. Only the command is archived: positions are recomputed from the
// commands after loading, since later entries move earlier ones.

#include "base/object/cmobject.h"

class PAudioCommand;

class PAudioEditData : public CmObject
{
    CM_DECLARE_CLASS(PAudioEditData, CmObject)

    // Holds one reference to the command, which may be null.
    explicit PAudioEditData(PAudioCommand* command = nullptr);
    PAudioEditData(const PAudioEditData& other);
    PAudioEditData& operator=(const PAudioEditData&) = delete;
    ~PAudioEditData() override;

    // The command object only.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "Command", of class "PAudioCommand".
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The same entry, or entries of the same command.
    bool isEqual(const CmObject* other) const override;

    PAudioCommand* getCommand() const { return command; }
    bool hasCommand() const { return command != nullptr; }
    int64 getPosition() const { return position; }
    void setPosition(int64 value) { position = value; }

    // The command's position and length change.
    int64 getStart() const;
    int64 getLengthDelta() const;
    // What the entry changes in length: a replacement its removal (a negative
    // change) or else the range it replaced; other commands the range and the
    // change together. With `clamp` a negative answer is 0.
    int64 getSizeChange(bool clamp) const;

private:
    int64 position = 0;
    PAudioCommand* command;
};
