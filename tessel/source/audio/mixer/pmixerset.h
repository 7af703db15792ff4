#pragma once
// A stored mixer layout: the window's geometry, scroll and zoom, and folders
// of channels, each channel with its show flags. Older binary mixer settings
// carry such sets; both classes are made by name from archives and read and
// write a binary and an attribute form.
//
// A damaged count never sizes anything: a folder refuses a channel count
// that the bytes left cannot hold, and a read that fails leaves the folder
// (or the set) as it was.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <vector>

class FArchive;
class FAttributes;

class PMixerSetFolder : public CmObject
{
    CM_DECLARE_CLASS(PMixerSetFolder, CmObject)

    // Channel flags.
    static constexpr int32 kShown = 1;
    static constexpr int32 kSecondOption = 2;
    // Folder flags.
    static constexpr int32 kFolderOption = 1;

    PMixerSetFolder() = default;
    PMixerSetFolder(int32 channels, const char16* title);
    PMixerSetFolder(const PMixerSetFolder& other) = default;

    const FString& getTitle() const { return title; }
    void setTitle(const char16* text) { title = FString(text ? text : u""); }
    int32 getNumChannels() const { return channelCount; }
    // New entries beyond the allocated ones start shown; entries beyond a
    // smaller count keep their flags.
    void setNumChannels(int32 count);
    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    // 0 for a channel outside the folder.
    int32 getChannelFlags(int32 channel) const;
    // False for a channel outside the folder.
    bool setChannelFlags(int32 channel, int32 value);
    int32 getCapacity() const { return static_cast<int32>(channelFlags.size()); }

    // Count, flags, the channel flags, the title.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "Flags", "NumChannels", "ChannelFlags" once per channel, "Title".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    FString title;
    int32 channelCount = 0;
    int32 flags = 0;
    std::vector<int32> channelFlags;
};

class PMixerSet : public CmObject
{
    CM_DECLARE_CLASS(PMixerSet, CmObject)

    static constexpr int32 kDefaultX = 40;
    static constexpr int32 kDefaultY = 100;
    static constexpr int32 kDefaultWidth = 200;
    static constexpr int32 kDefaultHeight = 400;

    // Titled "Default" without a title.
    explicit PMixerSet(const char16* title = nullptr);
    PMixerSet(const PMixerSet& other);
    PMixerSet& operator=(const PMixerSet&) = delete;
    ~PMixerSet() override;

    const FString& getTitle() const { return title; }
    // Announces a change.
    void setTitle(const char16* text);
    // A folder of `channels` shown channels; announces a change.
    void addFolder(int32 channels, const char16* folderTitle);
    int32 countFolders() const { return static_cast<int32>(folders.size()); }
    PMixerSetFolder* getFolder(int32 index) const;

    // Per folder; 0, none or false for a folder that does not exist.
    int32 getNumChannels(int32 folder) const;
    // Announces a change when the count differs.
    void setNumChannels(int32 folder, int32 count);
    const FString* getFolderTitle(int32 folder) const;
    bool getFolderOption(int32 folder) const;
    void setFolderOption(int32 folder, bool on);

    // Per folder and channel: false for a channel outside the folder; the
    // setters announce a change only when the bit changes.
    bool isShown(int32 folder, int32 channel) const
    {
        return hasFlags(folder, channel, PMixerSetFolder::kShown);
    }
    bool setShown(int32 folder, int32 channel, bool on)
    {
        return setFlags(folder, channel, PMixerSetFolder::kShown, on);
    }
    bool getSecondOption(int32 folder, int32 channel) const
    {
        return hasFlags(folder, channel, PMixerSetFolder::kSecondOption);
    }
    bool setSecondOption(int32 folder, int32 channel, bool on)
    {
        return setFlags(folder, channel, PMixerSetFolder::kSecondOption, on);
    }
    bool hasFlags(int32 folder, int32 channel, int32 mask) const;
    bool setFlags(int32 folder, int32 channel, int32 mask, bool on);

    int32 countShown(int32 folder) const;
    int32 countHidden(int32 folder) const;
    int32 countAllShown() const;
    // Where the n-th shown channel (from 0) lies, counted over all folders in
    // order; -1 when there are fewer.
    int32 getChannelIndex(int32 n) const;

    // The window's numbers, in the stored order: X, Y, Width, Height,
    // Horizontal Scroll, Vertical Scroll, Horizontal Zoom, Vertical Zoom, Flags.
    enum Field : int32
    {
        kX,
        kY,
        kWidth,
        kHeight,
        kHorizontalScroll,
        kVerticalScroll,
        kHorizontalZoom,
        kVerticalZoom,
        kFlags,
        kFieldCount
    };
    int32 getField(Field field) const { return fields[field]; }
    void setField(Field field, int32 value) { fields[field] = value; }

    // The folder count, the nine numbers, the title, then each folder.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    FString title;
    int32 fields[kFieldCount] = {kDefaultX, kDefaultY, kDefaultWidth, kDefaultHeight, 0, 0, 0, 0, 0};
    // Owned.
    std::vector<PMixerSetFolder*> folders;
};
