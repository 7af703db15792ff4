#pragma once
// The manager of hardware effects inserted through audio ports. Projects keep
// a section for it in the mixer's stored state; this system hosts no such
// effects, so the manager only accepts an empty section or refuses a listing.
// No manager is made at start-up (the process-wide pointer stays null), and
// the mixer's load reads the section itself with the same two rules.

#include "model/devices/nodes/pdevice.h"

class FInitializer;

namespace Veltraxon
{
class FStreamer;
}

class QebExternalEffectManager : public PDevice
{
    CM_DECLARE_CLASS(QebExternalEffectManager, PDevice)

    static constexpr const char8* kRecordName = "QebExternalEffectManager";
    static constexpr const char8* kAfterRecord = "QEBMixerDevice";

    QebExternalEffectManager();

    // The base behaviour; always true.
    bool activatePorts() override;
    bool deactivatePorts() override;

    // A 32-bit effect count: true when it lists none (0 or below). A short
    // read counts as 0.
    static bool readEffectCount(Veltraxon::FStreamer& stream);
    // A 32-bit value, then a 32-bit size and that many bytes; the stream ends
    // up after the block. False, with the stream where the block began, when
    // the size is negative or the stream ends before the block does.
    static bool skipEffectBlock(Veltraxon::FStreamer& stream);

    // The start-up record, for its name and predecessor; its function does nothing.
    static const FInitializer& getRecord();

    // The process-wide manager the mixer's load would consult; never made.
    static QebExternalEffectManager* getInstance() { return nullptr; }
};
