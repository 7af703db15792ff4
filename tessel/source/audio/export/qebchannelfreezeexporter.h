#pragma once
// Freezes a list of mixer channels: each channel's signal at its freeze
// point goes into a 32-bit float file of its own in the "Freeze" folder
// under the folder the caller names, and on success each channel makes its
// freeze player on its file. A channel's freeze passes the one channel, an
// instrument's the channels of its outputs.
//
// The files are of the studio's audio device's record file type (a wave
// file without one), written under a partial name, synced and renamed into
// place once the render succeeded. Subclasses name the files and say who
// plays them: the instrument freeze hands them to its slot's outputs.
//
// The files start at project time 0 (the part before the range is silence),
// so that file frames are project samples as the freeze players read them,
// and carry the channels' tails past the range end (see QebFreezeExporter).
// While the freeze renders, the inserts after the freeze point are off, so
// that nothing behind the tap changes what the channel sounds like once it
// is frozen. A failed or cancelled freeze leaves no file behind and changes
// nothing in the channels.

#include "audio/export/qebfreezeexporter.h"
#include "base/containers/cmlinkedlist.h"

#include <string>

class APluginSlot;
class FFileType;
class QEBChannel;

class QebChannelFreezeExporter : public QebFreezeExporter
{
    CM_DECLARE_ABSTRACT_CLASS(QebChannelFreezeExporter, QebFreezeExporter)

public:
    // The progress dialog's texts of a freeze.
    static constexpr const char16* kProgressCaption = u"Freeze Channel";
    static constexpr int32 kMaxProgressTextBytes = 1023;
    static constexpr const char16* kFileAlert = u"Could not create the freeze file.";

    // `folder` is the one the "Freeze" folder lies in; the channels are
    // copied, not held, and must outlive the exporter.
    QebChannelFreezeExporter(FPath* folder, const CmLinkedList& channels);
    ~QebChannelFreezeExporter() override;

    // Renders [start, start + length) seconds and the tails, at most up to
    // `maxEnd` when it lies after `start`. True when every channel received
    // its file.
    bool freeze(double start, double length, double maxEnd, bool realTime) override;

    // The frames of the last freeze's files (0 before a freeze).
    int64 getFileFrames(int32 index) const;
    // Whether the last freeze went real time (asked, or for an external plug-in).
    bool isRealTime() const { return wentRealTime; }

    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override;

    // From the freeze point on (from the first insert without it), every
    // active plug-in slot of the channels' inserts is switched off and
    // appended to `switched`; switchOnInserts switches them on again.
    static void switchOffLaterInserts(const CmLinkedList& channels, bool afterFreezePoint,
                                      std::vector<APluginSlot*>& switched);
    static void switchOnInserts(std::vector<APluginSlot*>& switched);

    // The type freeze files are written in: the record file type of the
    // studio's audio device, or the wave type.
    static FFileType& freezeFileType();

protected:
    // The file's name without extension for the `index`-th channel of the
    // freeze; made legal and unique afterwards. The channel's name here.
    virtual std::string fileBaseName(QEBChannel& channel, int32 index);
    // The `index`-th channel's finished file (the callee takes a reference
    // where it keeps it); the channel makes its freeze player on it here.
    virtual void handOver(QEBChannel& channel, int32 index, AudioFile* file);

private:
    void alertFileFailure();

    CmLinkedList channels;
    std::vector<int64> fileFrames;
    bool wentRealTime = false;
};
