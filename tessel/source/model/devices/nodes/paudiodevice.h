#pragma once
// PAudioDevice, the device of the studio through which the device model
// reaches the audio engine: it adds the record settings and the engine
// bracket to a PDevice. The engine's own audio device implements it; the base
// answers as a device without an engine (nothing recorded, nothing made).
//
// The device model's operations keep the tree's names: activation is
// activatePorts/deactivatePorts, the engine bracket suspendProcessing and
// resumeProcessing, the settings storeDeviceSettings, channel lookup
// countChannels/getChannel and removal removeChannel.

#include "model/devices/nodes/pdevice.h"

class CmContainer;
class FNPath;

class PAudioDevice : public PDevice
{
    CM_DECLARE_CLASS(PAudioDevice, PDevice)

    explicit PAudioDevice(const char8* name = nullptr, const char16* title = nullptr);
    PAudioDevice(const PAudioDevice& other) = default;
    ~PAudioDevice() override = default;

    // The program-wide option the application switches on at construction;
    // off until then.
    static inline bool programOption = false;
    static void setProgramOption(bool state) { programOption = state; }
    static bool hasProgramOption() { return programOption; }

    // ----- Own virtual operations, in slot order -----
    // The device model's deactivate, activate and refresh cycle.
    virtual bool restart() { return true; }
    // A channel of a device-model kind; the arguments are the kind's own.
    // None in the base.
    using PDevice::createChannel;
    virtual PDeviceNode* createChannel(int32 /*kind*/, CmObject* /*arguments*/) { return nullptr; }
    // The device model asks for a track's own channel by its channel ID,
    // which for the audio device is the channel kind; the track number
    // carries nothing the kinds take.
    PDeviceNode* createChannel(int32 channelID, int32 /*trackNumber*/) override
    {
        return createChannel(channelID, nullptr);
    }
    // How many more channels of a device-model kind may be made.
    virtual int32 remainingChannels(int32 /*kind*/) { return 0; }
    // The object names the folder (a project gives its own); none clears it.
    virtual void setRecordFolder(CmObject* /*object*/) {}
    virtual void closeRecordFiles() {}
    // Prepares again the record files closeRecordFiles let go, for the
    // channels that are armed.
    virtual void reopenRecordFiles() {}
    // The folder record files go to; none in the base.
    virtual FNPath* getRecordFolder() const { return nullptr; }
    virtual bool isRecording() { return false; }
    // The format object record files are written in, and its index into the
    // list of recordable formats.
    virtual CmObject* getRecordFileFormat() { return nullptr; }
    virtual int32 getRecordFileFormatIndex() const { return 0; }
    virtual bool setRecordFileFormatIndex(int32 /*index*/) { return false; }
    // Appends every recordable format, in order.
    virtual void listRecordFileFormats(CmContainer& /*container*/) {}
    // Arms channels together while true; answers whether the group began or
    // ended as asked.
    virtual bool recordEnableGroup(bool /*begin*/) { return false; }
    virtual bool setSampleRate(double /*rate*/, double /*factor*/) { return false; }
    virtual double getSampleRate() const { return 0.0; }
    virtual double getRateFactor() const { return 1.0; }
    virtual bool isRateSupported(double /*rate*/) { return false; }
    // Bits per sample; 32 is a floating-point file.
    virtual void setRecordSampleWidth(int32 /*bits*/) {}
    virtual int32 getRecordSampleWidth() const { return 16; }
    // A section with the transport halted; each answers the nesting depth.
    virtual int32 beginExclusive(bool /*stopTransport*/) { return 0; }
    virtual int32 endExclusive() { return 0; }
    // Rebases the file paths that lie inside the old folder onto the new one.
    virtual void relocatePaths(const FNPath& /*oldFolder*/, const FNPath& /*newFolder*/) {}
};
