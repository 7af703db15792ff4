// The setup in the running system: applying it to the mixer, the audio
// device and the transport while the project is the active one, taking the
// values in use back into it, and the two consequences of a change that the
// user decides: a changed sample rate (convert files, keep audio events at
// their sample positions) and changed offsets (keep the content at its
// timecode or bar positions).

#include "app/project/mprojectshifter.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/mcommandpreparer.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cmath>

namespace
{

const UTranslatedString kSetupRateRefused(
    u"Samplerate could not be set. This may be due to the sampleclock being set to external sync.");
const UTranslatedString kSetupConvertFiles(u"Convert audio files to new rate?");
const UTranslatedString kSetupConvertSynced(u"Do you want to convert the sample rate of tempo-synced "
                                            u"clips?\nNote that converting them will not affect "
                                            u"playback.");
const UTranslatedString kSetupKeepPositions(u"Do you want to keep audio events at their sample positions?");
const UTranslatedString kSetupConvert(u"Convert");
const UTranslatedString kSetupNo(u"No");
const UTranslatedString kSetupYes(u"Yes");
const UTranslatedString kSetupAdjustPositions(u"Adjust Event Positions");

// The mixer's pan law mode of a setup's code; -1 keeps the mixer's.
int32 setupMixerPanLaw(int32 code)
{
    switch (code)
    {
    case PArrangeSetup::kPanLaw6dB:
        return 0;
    // Two setup codes share one mixer mode, so the code cannot be recovered from the mixer.
    case PArrangeSetup::kPanLaw3dB:
    case PArrangeSetup::kPanLaw3dBEqualPower:
        return 1;
    case PArrangeSetup::kPanLaw0dB:
        return 2;
    case PArrangeSetup::kPanLaw4p5dB:
        return 3;
    case PArrangeSetup::kPanLawEqualPower:
        return 4;
    default:
        return -1;
    }
}

// The result is null when there is no studio or no such device; callers then leave out the audio
// part.
PAudioDevice* setupAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

} // namespace

// The transport and the audio device serve the active project, so another project must not take
// their values into its setup.
void PArrangement::captureSetup()
{
    if (!setup || !isActiveProject()) return;
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        setup->frameType = transport->getFrameRateType();
        setup->timeType = transport->getTimeDomain().getType();
    }
    setup->length.setTime(TTime(TTimeDomain::secondsDomain, root->getLength()));
    if (PAudioDevice* device = setupAudioDevice()) setup->sampleSize = device->getRecordSampleWidth();
}

// The order matters here. The transport is stopped first, the device gets its rate next, then the
// content is shifted while the transport still holds the old offsets, and only after that does the
// transport take the new ones. Without withStartAndLength the content is neither shifted nor
// adjusted, and the position is not restored.
bool PArrangement::applySetup(bool withStartAndLength)
{
    if (!setup || !root) return false;
    TransportDevice* transport = TransportDevice::getInstance();
    TTime position;
    bool wasRunning = false;
    if (transport)
    {
        // The position is kept in seconds, so it still means the same moment after the sample rate
        // has changed.
        position = TTime(TTimeDomain::secondsDomain, transport->getPosition());
        wasRunning = transport->isRunning();
        if (wasRunning) transport->stop();
    }
    if (withStartAndLength)
    {
        root->setStart(0.0);
        root->setLength(setup->length.seconds());
    }
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (const int32 mode = setupMixerPanLaw(setup->panLaw); mode >= 0) mixer->setPanLaw(mode);

    // This stays true only while the rate and pull factor are untouched; after an attempt to
    // change them the transport is left stopped.
    bool restart = true;
    if (PAudioDevice* device = setupAudioDevice())
    {
        device->setRecordFileFormatIndex(setup->recordFileType);
        device->setRecordSampleWidth(setup->sampleSize);
        // The old values must be read before setSampleRate, as adjustToSampleRate needs them to
        // work out its factor.
        const double oldRate = device->getSampleRate();
        const double oldPull = device->getRateFactor();
        if (oldRate != static_cast<double>(setup->sampleRate) || oldPull != setup->pullFactor)
        {
            restart = false;
            if (!device->setSampleRate(static_cast<double>(setup->sampleRate), setup->pullFactor))
            {
                // The device keeps its rate, so nothing is converted or
                // shifted for the rate below.
                setup->sampleRate = PArrangeSetup::sanitizedSampleRate(device->getSampleRate());
                setup->pullFactor = PArrangeSetup::sanitizedPullFactor(device->getRateFactor());
                UAlert::showMessage(kSetupRateRefused.getText());
                deferChanged(1);
            }
        }
        if (withStartAndLength)
        {
            if (transport)
            {
                // Old minus new, as shiftForOffsets expects. With a zero display offset, an old
                // start of 0 s and a new one of 10 s give -10; bar offsets of 2 and then 3 give
                // -1.
                const double timeDelta = transport->getProjectStart().seconds() -
                                         (setup->start.seconds() - setup->displayOffset.seconds());
                const int32 barDelta = transport->getBarDisplayOffset() - setup->barOffset;
                if (timeDelta != 0.0 || barDelta != 0) shiftForOffsets(timeDelta, barDelta);
            }
            // The device is asked again instead of trusting the setup, so a refused rate that left
            // the device unchanged starts no conversion.
            if (device->getSampleRate() != oldRate || device->getRateFactor() != oldPull)
            {
                adjustToSampleRate(static_cast<float>(oldRate), oldPull);
                restart = false;
            }
            deferChanged(1);
        }
    }

    if (transport)
    {
        // These come after shiftForOffsets, which would otherwise see deltas of zero. They are set
        // whatever the user answered there.
        transport->setTimecodeOffset(setup->start);
        transport->setDisplayOffset(setup->displayOffset);
        transport->setBarDisplayOffset(setup->barOffset);
        transport->setFrameRate(setup->frameType);
        transport->setPrimaryTimeFormat(setup->timeType);
    }
    if (withStartAndLength && transport)
    {
        // The playhead goes back only once the length, the rate and the offsets are final.
        transport->locate(position, 6);
        if (TGTransport* global = TGTransport::getGlobal()) global->relocate(nullptr);
        if (wasRunning && restart) transport->start();
    }
    return true;
}

// The project must already run at the new rate, because that rate is read from the root while the
// old one is passed in. Nothing is changed without the user's consent, but the tracks and editors
// are refreshed on each path that has a project.
void PArrangement::adjustToSampleRate(float oldRate, double oldPullFactor)
{
    if (!root) return;
    // A device that ran at no rate before (one not started yet answers 0)
    // gives no factor to scale by: dividing by it would put every event at 0.
    if (!(oldRate > 0.0f) || !std::isfinite(oldRate) || !(oldPullFactor > 0.0) ||
        !std::isfinite(oldPullFactor))
    {
        MTrack::refreshAll("MAudioTrack");
        PTimeEditController::redrawAllEditors();
        return;
    }
    const double newRate = static_cast<double>(root->getSampleRateFloat());
    // The two factors serve different ends: the ratio only tells whether the files' rate is
    // affected, while the position factor also takes in the old pull factor. From 44100 to 48000
    // with a pull of 1.0 the position factor is 0.91875, so a start of 10 s becomes 9.1875 s.
    const double rateRatio = static_cast<double>(oldRate) / newRate;
    const double positionFactor = static_cast<double>(oldRate) * oldPullFactor / root->getSampleRate();

    CmLinkedList missing;
    missing.ownership = 0;
    CmLinkedList plain;
    plain.ownership = 0;
    CmLinkedList synced;
    synced.ownership = 0;
    bool used = false;
    if (PPool* pool = PPool::of(root))
    {
        pool->collectMissingFiles(missing);
        const std::vector<PMediaDescriptor*> clips = pool->getMedia("PAudioClip");
        for (std::size_t i = 0; i < clips.size(); ++i)
        {
            auto* clip = static_cast<PAudioClip*>(clips[i]);
            CmObject* file = clip->getFileCount() > 0 ? static_cast<CmObject*>(clip->getFile(0)) : nullptr;
            // A clip is offered for conversion only if its own rate differs from the new one and
            // its first file is not missing. Tempo-synced clips go to a list of their own because
            // they get a separate question.
            if (static_cast<double>(clip->getSampleRate()) != newRate &&
                !(file && missing.indexOf(file) >= 0))
                (clip->isMusical() ? synced : plain).add(clip);
            // Clips with missing files count here too, since their events can still be moved.
            if (clip->getUsers().count() > 0) used = true;
        }
    }
    if (plain.count() > 0 || synced.count() > 0 || used)
    {
        // When only the pull factor changed, the files need no conversion, yet the question about
        // positions below is still asked. The pool is known to exist in this block, because
        // without one both lists stay empty.
        if (rateRatio != 1.0)
        {
            if (plain.count() > 0 &&
                UAlert::ask(kSetupConvertFiles.getText(), kSetupConvert.getText(), kSetupNo.getText()) == 1)
                PPool::of(root)->convertSampleRate(plain, newRate);
            if (synced.count() > 0 &&
                UAlert::ask(kSetupConvertSynced.getText(), kSetupConvert.getText(), kSetupNo.getText()) == 1)
                PPool::of(root)->convertSampleRate(synced, newRate);
        }
        // The buttons are the other way round here: No is the first and Yes the second, so 2 means
        // yes.
        if (used && UAlert::ask(kSetupKeepPositions.getText(), kSetupNo.getText(), kSetupYes.getText()) == 2)
        {
            // Earlier actions are dropped before the shift is committed, so undo can take back the
            // adjustment but nothing that came before it.
            if (GActionProcessor* history = root->getActionHistory()) history->clear();
            MCommandPreparer preparer(root, nullptr, false);
            MProjectShifter shifter(preparer, positionFactor);
            root->forEachTrack(shifter, true, true);
            preparer.commit(kSetupAdjustPositions.getText());
        }
    }
    MTrack::refreshAll("MAudioTrack");
    PTimeEditController::redrawAllEditors();
}
