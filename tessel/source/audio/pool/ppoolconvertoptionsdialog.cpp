/*
 * Shows a modal dialog that asks for the audio format of a conversion and for what happens to the
 * files it makes, then hands the answers back to the caller. The constructor starts from the
 * stored settings, and the content comes from a skin template or, where that lacks a part, from
 * fixed positions. Confirming writes the settings back before the dialog closes. The static entry
 * point reads the answers while the dialog still exists, and an installed asker replaces the
 * dialog altogether.
 */
#include "audio/pool/ppoolconvertoptionsdialog.h"

#include "audio/files/audiofile.h"
#include "audio/media/paudioformatselector.h"
#include "base/files/ffiletype.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/description/fviewnode.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"

#include <string>

namespace
{

const UTranslatedString kConvertOptionsTitle(u"Convert Options");
const UTranslatedString kOptionsTitle(u"Options");
const UTranslatedString kNewFilesText(u"New Files");
const UTranslatedString kReplaceFilesText(u"Replace Files");
const UTranslatedString kNewAndReplaceText(u"New + Replace in Pool");

// The selector's own row geometry, so that "Options" lines up with its menus.
constexpr int32 kSelectorWidth = 300;
constexpr int32 kSelectorHeight = 120;
constexpr int32 kMenuWidth = 230;
constexpr int32 kMenuTitleWidth = 130;
constexpr int32 kMenuHeight = 20;

UScheme* convertOptionsScheme()
{
    return UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
}

// Yields 0 without a scheme, which shrinks the frame to the bare selector size, 300 by 120.
int32 convertOptionsMetric(int32 index)
{
    UScheme* scheme = convertOptionsScheme();
    return scheme ? scheme->getMetric(index) : 0;
}

// With a margin of 10 and a button height of 20 the frame is 4 * 10 + 300 = 340 wide and 5 * 10 +
// 2 * 20 + 120 = 210 high.
Veltraxon::Rect convertOptionsFrame()
{
    const int32 margin = convertOptionsMetric(UScheme::kMargin);
    const int32 button = convertOptionsMetric(UScheme::kButtonHeight);
    return Veltraxon::Rect(0, 0, 4 * margin + kSelectorWidth, 5 * margin + 2 * button + kSelectorHeight);
}

// Reading passes false and storing passes true for create. The result is null without a defaults
// pool, so callers check it.
FDefaults* convertOptionsGroup(bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PPoolConvertOptionsDialog::kGroup, 0, create) : nullptr;
}

int32 storedInt(FDefaults* group, const char8* key, int32 fallback)
{
    int32 value = fallback;
    if (group) group->getInt(key, value);
    return value;
}

// While this is null, run() shows the real dialog.
PPool::ConvertOptionsAsker gConvertOptionsAsker = nullptr;

} // namespace

PPoolConvertOptionsDialog::PPoolConvertOptionsDialog()
    : UModalDialog(convertOptionsFrame(), 0, kConvertOptionsTitle.getText())
{
    // The selector is given a pointer to this list, so the list is filled first.
    AudioFile::addFileTypes(fileTypes, AMetaHandler::kWritable, AMetaHandler::kCompressed);
    FDefaults* group = convertOptionsGroup(false);
    double rate = -1.0;
    if (group) group->getFloat("Sample Rate", rate);
    const int32 channels = storedInt(group, "Channels", -1);
    const int32 width = storedInt(group, "Sample Width", -1);
    const auto fileFormat = static_cast<int16>(storedInt(group, "File Format", -1));
    const int32 replace = storedInt(group, "Replace Option", kNewFiles);
    formatSelector =
        new PAudioFormatSelector(0, 0, channels, width, static_cast<float>(rate), &fileTypes, fileFormat);
    replaceValue = new UStringListValue;
    // The order of the texts has to follow the replace constants, since the chosen entry is stored
    // and returned as a plain number.
    for (const UTranslatedString* text : {&kNewFilesText, &kReplaceFilesText, &kNewAndReplaceText})
        replaceValue->appendString(text->getText());
    // A stored number outside the known options falls back to kNewFiles.
    replaceValue->setValue(replace >= kNewFiles && replace <= kNewAndReplaceInPool ? replace : kNewFiles);
    // Has to follow the creation of the selector and the value, because createSubView() hands out
    // the one and builds the menu on the other.
    buildContent();
    addButtons(kOkTag, kCancelTag);
}

PPoolConvertOptionsDialog::~PPoolConvertOptionsDialog()
{
    // A selector nothing placed was never handed on.
    if (formatSelector && !selectorPlaced) formatSelector->releaseRef();
    if (replaceValue) replaceValue->releaseRef();
}

// Building the template can call back into createSubView(), which sets selectorPlaced and
// replaceMenu. Afterwards these two tell which parts the template left out and have to be placed
// by hand.
void PPoolConvertOptionsDialog::buildContent()
{
    const int32 margin = convertOptionsMetric(UScheme::kMargin);
    UView* content = nullptr;
    if (UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance())
        content = wizard->createView(kTemplateName, static_cast<IController*>(this));
    if (content)
    {
        // Moves the view in by one margin and keeps its size: at a margin of 10, a view 320 wide
        // spans 10 to 330.
        content->setFrameRect(URect(margin, margin, margin + content->getFrameRect().getWidth(),
                                    margin + content->getFrameRect().getHeight()),
                              false);
        addView(content);
    }
    // A skin without the template still offers every choice.
    if (!selectorPlaced)
    {
        formatSelector->setFrameRect(URect(2 * margin, margin, 2 * margin + kSelectorWidth, margin + kSelectorHeight),
                                     false);
        // From here on the destructor no longer releases the selector.
        selectorPlaced = true;
        addView(formatSelector);
    }
    if (!replaceMenu)
    {
        // Where the template puts it: in line with the selector's rows.
        const int32 top = 2 * margin + kSelectorHeight;
        // A null node stands for the name "replaceMenu", and the menu is still unset here, so the
        // result is a UOptionMenu and the cast holds. With a margin of 10 it lies at 30, 140 and
        // is 230 by 20.
        replaceMenu = static_cast<UOptionMenu*>(createSubView(nullptr));
        replaceMenu->setFrameRect(URect(3 * margin, top, 3 * margin + kMenuWidth, top + kMenuHeight), false);
        addView(replaceMenu);
    }
}

tresult PPoolConvertOptionsDialog::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UModalDialog::queryInterface(iid, obj);
}

UValue* PPoolConvertOptionsDialog::getValue(const char8* path)
{
    return path && std::string(path) == "replaceOption" ? replaceValue : nullptr;
}

// Hands out each part once. A second request for the same name, or an unknown name, gets null, so
// one view never ends up in two places.
UView* PPoolConvertOptionsDialog::createSubView(FViewNode* node)
{
    const std::string name = node ? node->getName() : "replaceMenu";
    if (name == "formatSelector" && formatSelector && !selectorPlaced)
    {
        // Only the position comes from the node; the size stays the selector's own. A node without
        // width leaves the frame untouched.
        if (node && node->getRect().right > node->getRect().left)
        {
            const URect& rect = node->getRect();
            formatSelector->setFrameRect(URect(rect.left, rect.top, rect.left + kSelectorWidth,
                                               rect.top + kSelectorHeight),
                                         false);
        }
        // The builder takes the selector over.
        selectorPlaced = true;
        return formatSelector;
    }
    if (name == "replaceMenu" && !replaceMenu)
    {
        const URect rect = node ? node->getRect() : URect(0, 0, kMenuWidth, kMenuHeight);
        replaceMenu = new UOptionMenu(rect, replaceValue,
                                      UTextDisplay::kTitleLeft | UOptionMenu::kFramed | UOptionMenu::kNoSizeToFit,
                                      kOptionsTitle.getText(), kMenuWidth - kMenuTitleWidth);
        return replaceMenu;
    }
    return nullptr;
}

int32 PPoolConvertOptionsDialog::getReplaceOption() const
{
    return replaceValue ? replaceValue->getValue() : kNewFiles;
}

// Reads the selector live, so it has to be called before the dialog is released.
PPoolConvertOptionsDialog::Choices PPoolConvertOptionsDialog::getChoices() const
{
    Choices choices;
    choices.channels = formatSelector->getChannels();
    // -1.0 reports that no sample rate is chosen.
    choices.sampleRate = formatSelector->hasSampleRate() ? formatSelector->getSampleRate() : -1.0;
    choices.sampleWidth = formatSelector->getSampleWidth();
    choices.sampleFormat = formatSelector->getSampleFormat();
    choices.fileType = formatSelector->getFileType();
    choices.replaceOption = getReplaceOption();
    return choices;
}

// Without a defaults group nothing is stored, yet the dialog still closes as confirmed.
void PPoolConvertOptionsDialog::storeChoices()
{
    FDefaults* group = convertOptionsGroup(true);
    if (!group) return;
    group->setInt("Frame Format", -1);
    group->setInt("Channels", formatSelector->getChannels());
    group->setFloat("Sample Rate", static_cast<double>(formatSelector->getSampleRate()));
    group->setInt("Sample Width", formatSelector->getSampleWidth());
    // Stores the index, narrowed to 16 bits just as the constructor reads it back, while
    // getChoices() passes on getFileType().
    group->setInt("File Format", static_cast<int16>(formatSelector->getFileTypeIndex()));
    group->setInt("Replace Option", getReplaceOption());
}

// Handles only a nonzero value tagged OK or Cancel. Everything else, the replace menu's value
// included, goes to the base class.
void PPoolConvertOptionsDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value || value == replaceValue || value->getValue() == 0 ||
        (value->getTag() != kOkTag && value->getTag() != kCancelTag))
    {
        UModalDialog::update(sender, message);
        return;
    }
    // A button's press arrives both as its edit and as its change.
    if (closing) return;
    // Set before storing and closing, so that the second notification of the same press returns
    // early.
    closing = true;
    if (value->getTag() == kOkTag)
    {
        storeChoices();
        cancelled = false;
    }
    setModalAnswer(value->getTag());
    close();
}

// On cancel the dialog leaves the caller's choices unchanged. With an asker installed, its result
// is returned as it is.
bool PPoolConvertOptionsDialog::run(Choices& choices)
{
    if (gConvertOptionsAsker) return gConvertOptionsAsker(choices);
    auto* dialog = new PPoolConvertOptionsDialog;
    dialog->runModal();
    const bool confirmed = !dialog->isCancelled();
    if (confirmed) choices = dialog->getChoices();
    dialog->release();
    return confirmed;
}

QUIVRA_OPTIONAL_SEAM(pPoolSetConvertOptionsAskerSeam, "PPool::setConvertOptionsAsker", "tessel_audio");

// Returns the previous asker so that a caller can put it back; passing null brings the dialog
// back.
PPool::ConvertOptionsAsker PPool::setConvertOptionsAsker(ConvertOptionsAsker asker)
{
    pPoolSetConvertOptionsAskerSeam.setInstalled(asker != nullptr);
    const ConvertOptionsAsker before = gConvertOptionsAsker;
    gConvertOptionsAsker = asker;
    return before;
}
