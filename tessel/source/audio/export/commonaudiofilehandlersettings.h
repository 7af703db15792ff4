#pragma once
// The export options of the file types the program writes itself (AIFF,
// AIFC, wave, broadcast wave and the other built-in handlers): the format the
// export dialog chose, the broadcast-wave and iXML chunk switches, the plain
// wave header switch and the broadcast description the user edits. It
// completes the export's format request for the file writer and keeps its
// options in "<prefix>\<type name>" of the settings store.
//
// The broadcast origin time is kept in samples when the rate changes, so a
// file written at another rate still starts at the left locator.

#include "audio/files/codecs/audiofilehandlerplug.h"
#include "gui/values/uvaluecontainer.h"

class ABroadcastAttrController;
class FFileType;

class CommonAudioFileHandlerSettings : public AudioCodecSettings
{
    CM_DECLARE_CLASS_IDENTITY(CommonAudioFileHandlerSettings, AudioCodecSettings)

    // The option values' tags.
    enum Tag : int32
    {
        kInsertBCW = 0,
        kEditBCW = 1,
        kNoWaveExtensibleFormat = 2,
    };

    // The type's name becomes the codec name; null is taken as a type
    // without a name (neither wave nor AIFF).
    explicit CommonAudioFileHandlerSettings(const FFileType* fileType);
    // Every field, a copy of the broadcast description and of the options.
    CommonAudioFileHandlerSettings(const CommonAudioFileHandlerSettings& other);
    CommonAudioFileHandlerSettings& operator=(const CommonAudioFileHandlerSettings&) = delete;
    ~CommonAudioFileHandlerSettings() override;
    CmObject* clone() const override { return new CommonAudioFileHandlerSettings(*this); }

    bool getFormat(WzMedia::IAttributes* format) override;
    void setFormat(WzMedia::IAttributes* description) override;
    // The skin's "CommonAudioFileSettings" with the options as its controller.
    UView* createView() override;
    // Stops at the first option the group does not hold and answers false.
    bool restoreSettings(const char* prefix) override;
    bool storeSettings(const char* prefix) override;

    // An option value changed.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    UValueContainer& getOptions() { return options; }
    WzMedia::IAttributes* getBroadcastAttributes() const;
    int32 getSampleRate() const { return sampleRate; }
    int32 getSampleSize() const { return sampleSize; }
    int32 getChannels() const { return channels; }
    int32 getByteOrder() const { return byteOrder; }
    bool isWaveType() const { return isWave; }

    // The coding-history line of the broadcast chunk for a format.
    static std::string codingHistory(int32 sampleRate, int32 sampleSize, int32 channels);
    // The editor of the broadcast description runs modally; tests replace it.
    using BroadcastEditor = void (*)(ABroadcastAttrController& controller);
    static void setBroadcastEditor(BroadcastEditor editor);

private:
    void runBroadcastEditor();

    ABroadcastAttrController* broadcastInfo = nullptr;
    UValueContainer options;
    int32 byteOrder = 0;
    int32 sampleRate = 44100;
    int32 sampleSize = 32;
    int32 channels = 2;
    bool isWave = false;
    bool noWaveExtensible = true;
};

// Where an export's file starts: the left locator plus the transport
// device's time offset, in seconds, as the origin of a file at `fileRate`
// (the seconds wrapped into a day; a rate other than the project's keeps the
// sample position). 0 without a transport.
double exportOriginTime(double fileRate);
