#pragma once
// The surround description of older projects: a set of speaker flags and
// which of up to eight outputs each channel position went to. Only the
// older binary mixer load reads it (archives create it by name).

#include "base/object/cmobject.h"

class ASpeakerArrangement;

class QEBSpeakerArrangement : public CmObject
{
    CM_DECLARE_CLASS(QEBSpeakerArrangement, CmObject)

    static constexpr int32 kMapSize = 8;

    QEBSpeakerArrangement();
    QEBSpeakerArrangement(const QEBSpeakerArrangement& other) = default;

    // A 32-bit flag word, then eight 32-bit output indexes. Entries outside
    // 0 to 7 read as their position, so that the map stays usable as an index.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    uint32 getSpeakerFlags() const { return speakerFlags; }
    void setSpeakerFlags(uint32 flags) { speakerFlags = flags; }
    // Position 0 to 7; the position itself outside.
    int32 getOutputIndex(int32 position) const;
    void setOutputIndex(int32 position, int32 index);
    // The speakers of the flags (the arrangement's table of bits).
    void fillSpeakers(ASpeakerArrangement& arrangement) const;
    // Copies the map into `map` (kMapSize entries).
    void fillOutputIndexMap(int32* map) const;

private:
    uint32 speakerFlags = 0;
    int32 outputMap[kMapSize] = {0, 1, 2, 3, 4, 5, 6, 7};
};
