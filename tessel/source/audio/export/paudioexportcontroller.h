#pragma once
// The values behind the audio export dialog: file type, folder, name,
// exported mixer channel, range, rate, depth and the options, with the codec
// settings of the chosen file type. The export itself is PAudioExport's; this
// controller keeps the dialog consistent (mono excludes split, a track import
// implies the pool import, a type that decides its own rate greys out rate
// and depth), numbers the file name up after an export, remembers recent
// folders and keeps everything in the settings group "PAudioExport" and in
// the project between runs.

#include "gui/values/umenuvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <vector>

class AudioCodecSettings;
class FFileType;
class MRoot;
class QEBChannel;
class UControl;
class UMenu;
class UModalDialog;
class URecentStringListValue;
class UProgressHook;

class PAudioExportController;
class UScheme;

// While it lives the export dialog's views are made in the dialog scheme, as
// the standard dialogs make theirs: the application's scheme makes skin
// controls, whose titles are drawn for the skin's button pictures.
class PAudioExportDialogScheme
{
public:
    PAudioExportDialogScheme();
    PAudioExportDialogScheme(const PAudioExportDialogScheme&) = delete;
    PAudioExportDialogScheme& operator=(const PAudioExportDialogScheme&) = delete;
    ~PAudioExportDialogScheme();

private:
    UScheme* remembered;
    bool rememberedRole;
};

// The functions menu: asks its owner to rebuild it before it is shown.
class PAudioExportMenuValue : public UMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(PAudioExportMenuValue, UMenuValue)
    CmObject* clone() const override { return new PAudioExportMenuValue(*this); }

    explicit PAudioExportMenuValue(PAudioExportController* owner);
    PAudioExportMenuValue(const PAudioExportMenuValue& other) = default;

    void prepareMenu() override;

private:
    PAudioExportController* owner;
};

class PAudioExportController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PAudioExportController, UValueContainer)
    CmObject* clone() const override { return nullptr; }

    enum Tag : int32
    {
        kFileFormat = 1,
        kCancel = 2,
        kDoAudioExport = 3,
        kAudioExportPath = 4,
        kAudioExportFileName = 5,
        kImportPool = 6,
        kImportAudioTrack = 7,
        kOutput = 8,
        kSplitChannels = 9,
        kCloseAfterExport = 10,
        kSampleRate = 11,
        kBitDepth = 12,
        kAudioExportPathIsPool = 13,
        kChoosePath = 14,
        kMonoExport = 15,
        kRealTime = 16,
        kUpdateDisplay = 17,
        kVolume = 18,
        kStartTime = 19,
        kEndTime = 20,
        kAutoUpdateName = 21,
        kRecentFolders = 22,
        kFunctionsOptionsMenu = 23,
    };
    // Tags of the functions menu.
    static constexpr int32 kSetNameToProjectTag = 1;
    static constexpr int32 kAutoUpdateNameTag = 2;
    static constexpr int32 kClearRecentTag = 3;
    static constexpr int32 kRecentFolderTagBase = 10000;
    static constexpr int32 kMaxRecentFolders = 10;
    static constexpr const char8* kGroup = "PAudioExport";

    // The sample rate table: the six classic entries first (their stored
    // indexes keep their meaning), then the rates devices run at today.
    struct RateEntry
    {
        const char16* name;
        int32 rate;
    };
    static const std::vector<RateEntry>& getRateTable();

    PAudioExportController();
    PAudioExportController(const PAudioExportController&) = delete;
    PAudioExportController& operator=(const PAudioExportController&) = delete;
    // Stores the values (see the class comment) unless `noDefaults`.
    ~PAudioExportController() override;

    // Own operations, in slot order.
    // Makes the values once; true.
    virtual bool initValues();
    // The empty options container for "FileFormatSettings", else null.
    virtual UView* createFormatView(FViewNode* description);
    // A text button on "doAudioExport" becomes the dialog's default button.
    virtual UView* attachView(UView* view);
    // "hasVolumeControl", "hasOwnButtons".
    virtual bool getProperty(const char8* name);
    virtual const char16* const* getBitDepthNames();
    // Ends with 0.
    virtual const int32* getBitDepths();
    // Around and after an export; nothing here.
    virtual void beginExport() {}
    virtual void endExport() {}
    virtual void exportFinished(const std::vector<class FNPath*>& /*files*/) {}
    // Null here: the renderer shows its own progress.
    virtual UProgressHook* getProgressHook() { return nullptr; }
    virtual void rebuildFormatView();

    // FController and the values' notices.
    UView* createView(const char8* name, FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    bool hasProperty(const char8* name) override { return getProperty(name); }
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The entry of the file types at the "FileFormat" index; null outside.
    FFileType* getSelectedFileType() const;
    AudioCodecSettings* getSettings() const { return settings; }
    // The mixer channel whose identifier "output" holds; null for none.
    QEBChannel* findOutputChannel() const;
    // The active project, or null.
    static MRoot* getProject();
    // The selected "SampleRate" and "BitDepth" entries' numbers.
    int32 getSelectedRate() const;
    int32 getSelectedBitDepth() const;
    UMenu* getOutputMenu() const;
    UMenu* getFunctionsMenu() const;
    URecentStringListValue* getRecentFolders() const { return recentFolders; }
    UModalDialog* getWindow() const { return window; }
    // The placeholder the file type's options are shown in; null outside a
    // built dialog.
    UView* getFormatView() const { return formatView; }

    void setNoDefaults(bool state) { noDefaults = state; }
    bool hasNoDefaults() const { return noDefaults; }
    // Rebuilds the output menu from the mixer's channels.
    void buildOutputMenu();
    void buildFunctionsMenu();
    // Pushes channel count, rate and size into the settings.
    void updateFormat();

private:
    void updateOriginTime(AudioCodecSettings* target);
    // The settings of a file type, restored from the group.
    AudioCodecSettings* createSettings(FFileType* type);
    void fileFormatChanged();
    void exportSucceeded();
    void choosePath();
    void functionChosen(int32 tag);
    void closeWindow();
    void restoreFromDefaults();
    void storeToDefaults();
    QEBChannel* findChannelNamed(const Veltraxon::String& name) const;

    AudioCodecSettings* settings = nullptr;
    UView* formatView = nullptr;
    UModalDialog* window = nullptr;
    UControl* exportButton = nullptr;
    std::vector<FFileType*> fileTypes;
    URecentStringListValue* recentFolders = nullptr;
    bool valuesCreated = false;
    bool noDefaults = false;
};
