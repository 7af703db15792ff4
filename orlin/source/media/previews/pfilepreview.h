#pragma once
// PFilePreview gives an open-file dialog a preview pane: while the user moves
// from file to file it describes the selected file (format, rate, bits,
// channels, duration, size) and, for audio, offers the play strip. The caller
// makes one with option bits, hands its view (PFilePreviewView) to the
// dialog as the accessory view, and releases it after the dialog. The
// options, and the strip's "Auto Play" and "Looping", live in the
// preference group "PFilePreview". GUI thread only.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class PAudioPreviewController;
class PFilePreviewView;
class PMediaDescriptor;
class UFrame;
class UScrollView;
class UTextView;
class UValue;

class PFilePreview : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PFilePreview, CmObject)
    // A copy would release the strip, the values and the view twice.
    CmObject* clone() const override { return nullptr; }

public:
    // Option bits.
    static constexpr int32 kAudioPreview = 1;
    static constexpr int32 kInfoText = 2;
    static constexpr int32 kExtractAudioOption = 4;
    static constexpr int32 kQuietWithoutFile = 8;

    static constexpr const char8* kGroup = "PFilePreview";
    static constexpr const char8* kExtractAudioKey = "Extract Audio";
    static constexpr const char8* kThumbnailCacheKey = "Generate Thumbnail Cache";

    explicit PFilePreview(int32 flags);
    PFilePreview(const PFilePreview&) = delete;
    PFilePreview& operator=(const PFilePreview&) = delete;
    // Writes the options back and puts the previewer's looping back.
    ~PFilePreview() override;

    // Made on first use; the preview keeps it.
    PFilePreviewView* getView();
    // Answers whether the text describes a file (none gives the invalid-file
    // text, or nothing with kQuietWithoutFile).
    bool getInfoText(PMediaDescriptor* medium, Veltraxon::String& text);
    // Plays the file through the strip; false without one.
    bool previewFile(CmObject* file);
    void releaseAudioPreview();

    int32 getFlags() const { return flags; }
    // The global strip, named so: WzMedia has a controller of that name too.
    ::PAudioPreviewController* getAudioPreview() const { return audioPreview; }
    UValue* getExtractAudioValue() const { return extractAudioValue; }
    UValue* getThumbnailCacheValue() const { return thumbnailCacheValue; }

    // The group's keys; both default to on.
    static bool getExtractAudio();
    static void setExtractAudio(bool state);
    static bool getGenerateThumbnailCache();
    static void setGenerateThumbnailCache(bool state);
    // "1024 KB", "1.0 MB".
    static Veltraxon::String sizeText(int64 bytes);

private:
    ::PAudioPreviewController* audioPreview = nullptr;
    UValue* extractAudioValue = nullptr;
    UValue* thumbnailCacheValue = nullptr;
    PFilePreviewView* view = nullptr;
    int32 flags;
    bool savedLooping = false;
};

class PFilePreviewView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PFilePreviewView, UView)
    CmObject* clone() const override { return nullptr; }

public:
    explicit PFilePreviewView(PFilePreview& owner);
    PFilePreviewView(const PFilePreviewView&) = delete;
    ~PFilePreviewView() override;

    // "FileSelector": a new selection is described and handed to the strip;
    // "OkClicked" and "CancelClicked" end the playback.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    PMediaDescriptor* getSelectedMedium() const { return selectedMedium; }
    UFrame* getInfoFrame() const { return infoFrame; }
    // The text view in the frame now (the plain one, or the one in the
    // scroll view); null before any text.
    UTextView* getShownText() const;
    UScrollView* getScrollView() const { return scrollView; }
    // In the information frame: the plain text view when the wrapped text
    // fits, else the scroll view around a text view of the text's height.
    void showText(const Veltraxon::String& text);

private:
    PFilePreview* owner;
    UTextView* longText = nullptr;
    UTextView* shortText = nullptr;
    UScrollView* scrollView = nullptr;
    UFrame* infoFrame = nullptr;
    PMediaDescriptor* selectedMedium = nullptr;
    UView* strip = nullptr;
};
