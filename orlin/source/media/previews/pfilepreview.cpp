/*
 * Fills the preview pane of a file dialog with a description of the selected file and, for audio,
 * the means to play it. A new path from the dialog is converted to a medium by the view, described
 * by the preview object, shown in a plain or a scrolled text view, and passed on to the playback
 * controller if it is an audio clip. The preview object owns the controller and the option values
 * that the view is built on. It reads the options from the preferences when it is made and writes
 * them back when it is destroyed.
 */
#include "media/previews/pfilepreview.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/pool/ppool.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextview.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uframe.h"
#include "media/previews/paudiopreviewcontroller.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32 kPaneWidth = 380;
constexpr int32 kStripWidth = 85;
constexpr int32 kInfoFrameKind = 3;
constexpr uint64 kScrollStyle = 130;

const char16* previewText(const char16* text)
{
    return UTranslator::global()->translate(text);
}

// Null without a default pool, so readOption and writeOption test the answer. Reading passes
// false, so that looking at an option does not ask for the group to be created.
FDefaults* previewGroup(bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PFilePreview::kGroup, 0, create) : nullptr;
}

// The two options are on until the user switches them off.
bool readOption(const char8* key)
{
    FDefaults* group = previewGroup(false);
    int32 value = 1;
    if (group) group->getInt(key, value);
    return value != 0;
}

void writeOption(const char8* key, bool state)
{
    if (FDefaults* group = previewGroup(true)) group->setInt(key, state ? 1 : 0);
}

// The caller owns the new value. It is a snapshot: a change made through a control reaches the
// preferences only when ~PFilePreview writes it back.
UValue* optionValue(const char8* key)
{
    auto* value = new UValue;
    value->setValue(readOption(key) ? 1 : 0);
    return value;
}

UScheme* systemScheme()
{
    UScheme* scheme = UScheme::getSystemScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// Zero or less counts as not set, as does a missing scheme, so the layout gets a positive size as
// long as the fallback is one.
int32 previewMetric(int32 index, int32 fallback)
{
    UScheme* scheme = systemScheme();
    const int32 value = scheme ? scheme->getMetric(index) : 0;
    return value > 0 ? value : fallback;
}

// Height of the text wrapped to `width` in the font.
int32 wrappedHeight(const Veltraxon::String& text, UFont font, int32 width)
{
    // The probe has a capital and a descender to cover the height of usual text. The lower bound
    // of 1 keeps the line height positive even if the font measures nothing.
    Veltraxon::Rect probe;
    font.getStringRect(u"Ag", probe);
    const int32 lineHeight = std::max(1, probe.bottom - probe.top + 2);
    const std::u16string all(text.text16() ? text.text16() : u"");
    int32 lines = 0;
    size_t from = 0;
    // The test includes the end, so empty text counts as one line and a trailing newline adds an
    // empty one. Without a further newline, min cuts the failed search to the text's size, and the
    // next start lies one past it, which ends the loop.
    while (from <= all.size())
    {
        const size_t end = std::min(all.find(u'\n', from), all.size());
        const std::u16string line = all.substr(from, end - from);
        const int32 lineWidth = font.getStringWidth(line.c_str());
        lines += width > 0 ? std::max(1, (lineWidth + width - 1) / width) : 1;
        from = end + 1;
    }
    return lines * lineHeight;
}

// The caller gets the preview's first reference. The view comes without one of its own: the
// preview releases it in its destructor.
CmObject* makeImportPreview(int32 flags, UView*& view)
{
    auto* preview = new PFilePreview(flags);
    view = preview->getView();
    return preview;
}

void registerPreviewDefaults()
{
    // The options start on; the keys are written only once the user chose.
    previewGroup(true);
    PPool::setImportPreviewMaker(&makeImportPreview);
}

FInitializer filePreviewInitializer(&registerPreviewDefaults, "PFilePreview");

} // namespace

// ---------------------------------------------------------------------------
// PFilePreview

PFilePreview::PFilePreview(int32 flags) : flags(flags)
{
    if (flags & kAudioPreview)
    {
        audioPreview = new PAudioPreviewController(kGroup);
        // The previewer serves the whole program, so its looping from before is remembered here
        // and given back through storeLooping.
        savedLooping = audioPreview->applyStoredLooping();
    }
    if (flags & kExtractAudioOption)
    {
        extractAudioValue = optionValue(kExtractAudioKey);
        thumbnailCacheValue = optionValue(kThumbnailCacheKey);
    }
}

PFilePreview::~PFilePreview()
{
    if (extractAudioValue) writeOption(kExtractAudioKey, extractAudioValue->getValue() != 0);
    if (thumbnailCacheValue) writeOption(kThumbnailCacheKey, thumbnailCacheValue->getValue() != 0);
    if (audioPreview)
    {
        // Needs the controller, so it comes before the release, which clears the pointer.
        audioPreview->storeLooping(savedLooping);
        releaseAudioPreview();
    }
    // The view goes before the option values, because its check box is built on one of them.
    if (view) view->releaseRef();
    if (extractAudioValue) extractAudioValue->releaseRef();
    if (thumbnailCacheValue) thumbnailCacheValue->releaseRef();
}

// Made on the first call and kept. The view's constructor reads the flags, the controller and the
// option values, so these must be set up before.
PFilePreviewView* PFilePreview::getView()
{
    if (!view) view = new PFilePreviewView(*this);
    return view;
}

// May be called again: the dialog's end and the destructor both come here, and the second call
// finds the pointer null. Afterwards previewFile answers false.
void PFilePreview::releaseAudioPreview()
{
    if (!audioPreview) return;
    // The strip's playback ends with it.
    audioPreview->setMedium(nullptr);
    audioPreview->releaseRef();
    audioPreview = nullptr;
}

// True means that audio preview is available, not that something plays: a file that does not
// convert to a clip also answers true.
bool PFilePreview::previewFile(CmObject* file)
{
    if (!(flags & kAudioPreview) || !audioPreview || !file) return false;
    if (CmObject* converted = UConverter::instance()->convert(file, "PAudioClip"))
    {
        audioPreview->playMedium(static_cast<PAudioClip*>(converted));
        converted->releaseRef();
    }
    return true;
}

bool PFilePreview::getExtractAudio()
{
    return readOption(kExtractAudioKey);
}

void PFilePreview::setExtractAudio(bool state)
{
    writeOption(kExtractAudioKey, state);
}

bool PFilePreview::getGenerateThumbnailCache()
{
    return readOption(kThumbnailCacheKey);
}

void PFilePreview::setGenerateThumbnailCache(bool state)
{
    writeOption(kThumbnailCacheKey, state);
}

Veltraxon::String PFilePreview::sizeText(int64 bytes)
{
    Veltraxon::String unit;
    Veltraxon::String text;
    // Exactly 1048576 bytes still reads "1024 KB"; one byte more reads "1.0 MB". Kilobytes are
    // rounded to the nearest whole, so 1536 bytes give 1.5 + 0.5 = "2 KB" and 300 bytes give "0
    // KB".
    if (bytes <= 1048576)
    {
        unit = previewText(u"KB");
        text.printf("%d %s", static_cast<int32>(static_cast<double>(bytes) / 1024.0 + 0.5), unit.text8());
    }
    else
    {
        unit = previewText(u"MB");
        text.printf("%.1f %s", static_cast<double>(bytes) / 1048576.0, unit.text8());
    }
    return text;
}

// False means a usable medium that is not an audio clip, with the text left empty. True can also
// come with empty text, when there is no medium and kQuietWithoutFile is set.
bool PFilePreview::getInfoText(PMediaDescriptor* medium, Veltraxon::String& text)
{
    text = Veltraxon::String();
    if (!medium)
    {
        if (!(flags & kQuietWithoutFile)) text = previewText(u"Invalid or not supported file!");
        return true;
    }
    if (!medium->isAvailable())
    {
        text = previewText(u"Invalid or not supported file!");
        return true;
    }
    FPath* path = medium->getPath(0);
    int64 bytes = 0;
    if (FNFileSystem* files = FNFileSystem::instance(); files && path) bytes = files->getFileSize(path);
    const Veltraxon::String size = sizeText(bytes);
    Veltraxon::String duration;
    if (medium->getDuration() > 0.0) medium->getLengthText(duration);
    Veltraxon::String type;
    if (path) type = path->getFileType().getName();
    if (type.isEmpty()) type = previewText(u"Unknown Type");
    if (!medium->isA("PAudioClip")) return false;
    auto* clip = static_cast<PAudioClip*>(medium);
    AudioFile* file = clip->getAudioFile();
    Veltraxon::String extra;
    if (WzMedia::IAttributes* info = file ? file->getInfo() : nullptr)
    {
        Variant value;
        if (info->getAttribute("AudioInfo", value) == Veltraxon::kResultOk)
        {
            // The attribute may hold either string width. Any other kind leaves the extra text
            // empty, and the fourth line is then dropped.
            if (value.getKind() == Variant::kString8 && value.string8)
                extra.fromUtf8(value.string8);
            else if (value.getKind() == Variant::kString16 && value.string16)
                extra = value.string16;
        }
    }
    const int32 rate = static_cast<int32>(clip->getSampleRate());
    const int32 bits = file ? file->getSampleSize() : 0;
    const int32 channels = file ? file->getChannels() : 0;
    Veltraxon::String channelText;
    if (channels == 1)
        channelText = previewText(u"Mono");
    else if (channels == 2)
        channelText = previewText(u"Stereo");
    else
    {
        // The translated text is itself the format, so each translation must keep exactly one %d.
        // A clip without an audio file ends here with 0 channels.
        Veltraxon::String format(previewText(u"%d channels"));
        channelText.printf(format.text8(), channels);
    }
    Veltraxon::String rateText;
    // A rate of 44100 reads "44.100 kHz".
    rateText.printf("%.3f kHz", rate / 1000.0);
    if (extra.isEmpty())
        text.printf("%s\n%s - %d bits %s\n%s - %s", type.text8(), rateText.text8(), bits, channelText.text8(),
                    duration.text8(), size.text8());
    else
        text.printf("%s\n%s - %d bits %s\n%s - %s\n%s", type.text8(), rateText.text8(), bits, channelText.text8(),
                    duration.text8(), size.text8(), extra.text8());
    return true;
}

// ---------------------------------------------------------------------------
// PFilePreviewView

PFilePreviewView::PFilePreviewView(PFilePreview& owner)
    : UView(URect(0, 0, kPaneWidth, 3 * previewMetric(UScheme::kButtonHeight, 20) + 10)), owner(&owner)
{
    const int32 margin = previewMetric(UScheme::kMargin, 4);
    const int32 buttonHeight = previewMetric(UScheme::kButtonHeight, 20);
    const int32 flags = owner.getFlags();
    auto* inner = new UView(URect(0, 0, getWidth(), getHeight()));
    addView(inner);
    // The frame leaves 90 free on the right and the strip takes 85 of it: in a pane 380 wide the
    // frame ends at 290 and the strip starts at 295.
    const int32 frameWidth = getWidth() - 90;
    // With the fallback button height of 20 the pane is 3 * 20 + 10 = 70 high, which gives a frame
    // of 65, or 45 when the check box needs a row below it.
    int32 frameHeight = inner->getHeight() - 5;
    if (flags & PFilePreview::kExtractAudioOption) frameHeight -= buttonHeight;
    if (flags & PFilePreview::kInfoText)
    {
        infoFrame = new UFrame(URect(0, 0, frameWidth, frameHeight), kInfoFrameKind, nullptr);
        inner->addView(infoFrame);
    }
    if (PAudioPreviewController* audio = owner.getAudioPreview())
    {
        // A frame at the top gives 0 / 2 - 1 = -1, which the max below lifts to 0.
        const int32 top = infoFrame ? (infoFrame->getFrameRect().top + 0) / 2 - 1 : 0;
        strip = audio->createView(URect(getWidth() - kStripWidth, std::max(0, top), getWidth(), getHeight()));
        inner->addView(strip);
    }
    if ((flags & PFilePreview::kExtractAudioOption) && owner.getExtractAudioValue())
    {
        const int32 top = infoFrame ? infoFrame->getFrameRect().bottom : 0;
        auto* extract = new UCheckBox(URect(margin, top, margin + 100, top + buttonHeight),
                                      owner.getExtractAudioValue(), previewText(u"Extract Audio"));
        extract->setAttachment(0x100);
        inner->addView(extract);
    }
    // The inner view is fitted first, since the outer one takes its size from it. The attachments
    // of the inner view, strip and frame follow once these sizes stand.
    inner->sizeToFit(0, 0);
    sizeToFit(0, 0);
    inner->setAttachment(UView::kAttachAll);
    if (strip) strip->setAttachment(0x400);
    if (infoFrame) infoFrame->setAttachment(UView::kAttachAll);
}

PFilePreviewView::~PFilePreviewView()
{
    if (selectedMedium) selectedMedium->releaseRef();
    // The one not in the frame is ours alone.
    if (shortText && !shortText->getParent()) shortText->releaseRef();
    // The long text needs no release of its own: showText hands it to the scroll view in the same
    // call that creates it.
    if (scrollView && !scrollView->getParent()) scrollView->releaseRef();
}

// Having a parent is the sole mark of which text is on display. Null until showText has put one
// into the frame.
UTextView* PFilePreviewView::getShownText() const
{
    if (shortText && shortText->getParent()) return shortText;
    if (scrollView && scrollView->getParent()) return longText;
    return nullptr;
}

void PFilePreviewView::showText(const Veltraxon::String& text)
{
    if (!infoFrame) return;
    UScheme* scheme = systemScheme();
    UFont font = scheme ? scheme->getFont(1) : UFont();
    const int32 margin = previewMetric(UScheme::kMargin, 4);
    const int32 width = infoFrame->getWidth() - 2 * margin;
    const int32 height = wrappedHeight(text, font, width);
    const URect local(0, 0, infoFrame->getWidth(), infoFrame->getHeight());
    // Text that fits goes into the plain view, longer text into the scrolled one. Both are made on
    // first need and kept for later selections, with at most one of them in the frame.
    if (height <= infoFrame->getHeight())
    {
        if (!shortText)
        {
            shortText = new UTextView(local, u"", UTextView::kLeft | UTextView::kTop | UTextView::kWordWrap, nullptr);
            shortText->setFont(font);
            shortText->setAttachment(UView::kAttachAll);
        }
        if (scrollView && scrollView->getParent())
        {
            // The frame's reference becomes ours again.
            infoFrame->removeView(scrollView);
        }
        shortText->setText(text.text16());
        if (!shortText->getParent()) infoFrame->addView(shortText);
        return;
    }
    const int32 scrollBar = previewMetric(UScheme::kScrollBarWidth, 16);
    // Narrower than the frame, so that the scroll bar does not cover the text.
    const URect textRect(0, 0, infoFrame->getWidth() - scrollBar - margin, height);
    if (!longText)
    {
        longText = new UTextView(textRect, u"", UTextView::kLeft | UTextView::kTop | UTextView::kWordWrap, nullptr);
        longText->setFont(font);
    }
    else
        longText->setFrameRect(textRect, false);
    if (!scrollView)
    {
        scrollView = new UScrollView(local, longText, kScrollStyle);
        scrollView->setAttachment(UView::kAttachAll);
    }
    longText->setText(text.text16());
    // The view going out is removed before the other is added. Its reference returns to this
    // object, and the destructor relies on that.
    if (shortText && shortText->getParent()) infoFrame->removeView(shortText);
    if (!scrollView->getParent()) infoFrame->addView(scrollView);
}

bool PFilePreviewView::notify(FMessage& message)
{
    // Other messages go to the base class, while every "FileSelector" message is answered true,
    // even one of a type not handled here.
    if (!message.isMessage("FileSelector")) return UView::notify(message);
    const char8* type = message.getString8("Type");
    const std::string kind = type ? type : "";
    if (kind == "NewSelectedPath")
    {
        if (selectedMedium) selectedMedium->releaseRef();
        selectedMedium = nullptr;
        Veltraxon::String text;
        // A missing object, one that is not a path, or a folder leaves no medium: the texts are
        // cleared and the controller gets null.
        auto* path = dynamic_cast<FPath*>(message.getObject("SelectedPath"));
        if (path && !path->isFolder())
        {
            // The medium keeps the path object it is made from, and the
            // dialog's may live on its stack: it gets a copy.
            CmObject* copy = path->clone();
            CmObject* converted = copy ? UConverter::instance()->convert(copy, "PMediaDescriptor") : nullptr;
            if (copy) copy->releaseRef();
            // The conversion's reference is kept in selectedMedium until the next selection or the
            // destructor. A result of another type is released at once.
            if (converted && converted->isA("PMediaDescriptor"))
                selectedMedium = static_cast<PMediaDescriptor*>(converted);
            else if (converted)
                converted->releaseRef();
            if (infoFrame && owner->getInfoText(selectedMedium, text))
                showText(text);
            else
                text = Veltraxon::String();
        }
        if (text.isEmpty())
        {
            // Both are cleared, because the view outside the frame would otherwise keep the text
            // of an earlier file.
            if (shortText) shortText->setText(u"");
            if (longText) longText->setText(u"");
        }
        // Runs for every new selection: null for anything but an audio clip ends the playback of
        // the previous file.
        if (PAudioPreviewController* audio = owner->getAudioPreview())
            audio->setMedium(selectedMedium && selectedMedium->isA("PAudioClip")
                                 ? static_cast<PAudioClip*>(selectedMedium)
                                 : nullptr);
        return true;
    }
    if (kind == "OkClicked" || kind == "CancelClicked")
    {
        // Ends the playback together with the dialog. A later selection finds no controller and
        // updates only the text.
        owner->releaseAudioPreview();
        return true;
    }
    return true;
}
