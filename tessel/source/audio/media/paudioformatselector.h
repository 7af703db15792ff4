#pragma once
// PAudioFormatSelector: the view in which the user chooses the target format
// of an audio file conversion: sample rate, sample width, channels and, when
// the caller offers file types, the file format. Each menu's first entry
// "Keep" leaves that property as it is.

#include "base/containers/cmlinkedlist.h"
#include "gui/views/uview.h"

class FFileType;
class UOptionMenu;

class PAudioFormatSelector : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PAudioFormatSelector, UView)

    // The rate of each sample-rate index; the menu offers 0..6 only.
    static constexpr float kSampleRates[] = {-1.0f,    8000.0f,   11025.0f, 16000.0f, 22050.0f,
                                             32000.0f, 44100.0f,  48000.0f, 64000.0f, 88200.0f,
                                             96000.0f, 176400.0f, 192000.0f};
    static constexpr int32 kOfferedRates = 7;

    // The frame is x, y to x + 300, y + 120. `fileTypes` may be null; its
    // types are shared, not copied. `fileTypeIndex` -1 selects "Keep".
    PAudioFormatSelector(int32 x, int32 y, int32 channels, int32 sampleWidth, float sampleRate,
                         const CmContainer* fileTypes, int32 fileTypeIndex);
    PAudioFormatSelector(const PAudioFormatSelector&) = delete;
    PAudioFormatSelector& operator=(const PAudioFormatSelector&) = delete;
    ~PAudioFormatSelector() override;
    CmObject* clone() const override { return nullptr; }

    void setSampleRate(float rate);
    // -1.0 for "Keep".
    float getSampleRate() const;
    bool hasSampleRate() const { return getSampleRate() != -1.0f; }
    // 16, 24 or 32; -1 for "Keep".
    int32 getSampleWidth() const;
    bool hasSampleWidth() const { return getSampleWidth() != -1; }
    // 2 (floating point) for "32 Bit Float", else 1 (integer).
    int32 getSampleFormat() const;
    // 1 or 2; -1 for "Keep".
    int32 getChannels() const;
    bool hasChannels() const { return getChannels() != -1; }
    // Null for "Keep" or without the file-format menu.
    FFileType* getFileType() const;
    int32 getFileTypeIndex() const;
    bool hasChanges() const;
    // The sample-width, sample-rate and channels menus; the file-format menu
    // keeps its state.
    bool setEnabled(bool enabled) override;

    UOptionMenu* getSampleWidthMenu() const { return sampleWidthMenu; }
    UOptionMenu* getSampleRateMenu() const { return sampleRateMenu; }
    UOptionMenu* getChannelsMenu() const { return channelsMenu; }
    UOptionMenu* getFileFormatMenu() const { return fileFormatMenu; }

private:
    static int32 indexOf(const UOptionMenu* menu);
    static void select(UOptionMenu* menu, int32 index);

    UOptionMenu* sampleWidthMenu = nullptr;
    UOptionMenu* sampleRateMenu = nullptr;
    UOptionMenu* channelsMenu = nullptr;
    UOptionMenu* fileFormatMenu = nullptr;
    CmLinkedList fileTypes; // shares the caller's elements
};
