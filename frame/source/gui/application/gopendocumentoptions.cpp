/*
 * Builds a modal list of recent documents with a column of four buttons and turns the user's
 * choice into a queued message for the application. The constructor reads the shared recent list
 * once, and each button gets a value whose tag says what it does. A press arrives in update, which
 * marks the dialog as answered, posts the message and closes. The close and key handlers consult
 * that same mark and the platform's start mode to decide whether ending the dialog also ends the
 * program. The destructor posts a last message, so the application hears of the dialog's end by
 * whichever way it came.
 */
#include "gui/application/gopendocumentoptions.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/application/gapplication.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"

#include <algorithm>
#include <set>
#include <string>

namespace
{

// A plain flag and not a count, so it is right for one dialog at a time: the constructor sets it
// last and the destructor clears it.
bool gopenOptionsExists = false;

// Stores the key and looks the text up on each call, so the constants below need no translator
// when they are built. With no translator, or with a null or empty translation, the key itself is
// shown.
struct GOpenLiveText
{
    const char16* key;
    const char16* getText() const
    {
        const char16* text = UTranslator::global() ? UTranslator::global()->translate(key) : nullptr;
        return text && text[0] ? text : key;
    }
};

const GOpenLiveText kGOpenTitle{u"%s Open Document Options"};
const GOpenLiveText kGOpenSelection{u"Open Selection"};
const GOpenLiveText kGOpenOther{u"Open Other..."};
const GOpenLiveText kGOpenNew{u"New Project"};
const GOpenLiveText kGOpenQuit{u"Quit"};
const GOpenLiveText kGOpenCancel{u"Cancel"};

// Without a platform controller the mode counts as 0, and the dialog then offers Cancel and never
// requests a quit.
int32 gopenStartMode()
{
    UPlatformController* platform = UPlatformController::get();
    return platform ? platform->getStartMode() : 0;
}

// The conversion to wide text works in place, so it runs on a copy and leaves the caller's string
// alone. A null buffer becomes an empty string.
std::u16string gopenWide(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

std::u16string gopenTitle()
{
    std::u16string format = kGOpenTitle.getText();
    std::u16string name;
    if (UApplication* application = UApplication::current()) name = gopenWide(application->getName());
    // Only the first "%s" is replaced: with the name "Demo" the title reads "Demo Open Document
    // Options". A translation without the placeholder is used as it is.
    const std::size_t at = format.find(u"%s");
    if (at != std::u16string::npos) format.replace(at, 2, name);
    return format;
}

} // namespace

GOpenDocumentOptions::GOpenDocumentOptions()
    : UModalDialog(Veltraxon::Rect(0, 0, kWidth, kHeight), 0x3001, gopenTitle().c_str())
{
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(0) : 10;
    const int32 s = scheme ? scheme->getMetric(1) : 20;
    const int32 minimumButton = scheme ? scheme->getMetric(2) : 80;
    const int32 row = scheme ? scheme->getMetric(7) : 16;
    int32 w = minimumButton;
    if (scheme)
    {
        // The widest of the three fixed captions plus 20 sets the width of the column, but never
        // below the minimum button width. The caption of the fourth button is not measured.
        UFont font = scheme->getFont(0);
        for (const GOpenLiveText* text : {&kGOpenSelection, &kGOpenOther, &kGOpenNew})
            w = std::max(w, font.getStringWidth(text->getText()) + 20);
    }

    GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
    // Inserting a leaf name that is already in the set fails, and one such failure switches the
    // whole list to full paths, since equal names could not be told apart.
    std::set<std::u16string> leaves;
    for (int32 i = 0; i < recent.count(); ++i)
        if (!leaves.insert(gopenWide(recent.at(i)->getName())).second) fullPaths = true;

    // With the fallback metrics (10, 20, 80) the list spans 10 to 300 across and 10 to 160 down,
    // which leaves the strip from 310 to 390 for the buttons.
    list = new UStringList(URect(m, m, kWidth - 2 * m - w, kHeight - 2 * m - s), 0x200012, 0, nullptr);
    for (int32 i = 0; i < recent.count(); ++i)
    {
        Veltraxon::String text;
        if (fullPaths)
            recent.at(i)->getFullPath(text);
        else
            text = recent.at(i)->getName();
        // Rows are added in the order of the recent list, and update relies on this when it uses a
        // row number as an index there.
        list->addString(gopenWide(text).c_str());
    }
    list->setAttachment(UView::kAttachAll);
    if (list->getCount() > 0) list->selectRow(0);
    addView(list);

    const int32 left = kWidth - m - w;
    const int32 tags[4] = {kOpenSelectionTag, kOpenOtherTag, kNewProjectTag, kQuitTag};
    const char16* titles[4] = {kGOpenSelection.getText(), kGOpenOther.getText(), kGOpenNew.getText(),
                               gopenStartMode() == 1 ? kGOpenQuit.getText() : kGOpenCancel.getText()};
    for (int32 b = 0; b < 4; ++b)
    {
        // The first three buttons stack from the top, at 10, 40 and 70 with the fallback metrics.
        // The last sits at the bottom, at 170, and its attachment keeps it there when the dialog
        // is resized.
        const int32 top = b < 3 ? m + b * (m + s) : kHeight - m - s;
        // This reference belongs to the dialog until the destructor releases it; update and
        // getButton both search this array.
        values[b] = new UValue;
        values[b]->setController(this, tags[b], false);
        buttons[b] = new UTextButton(URect(left, top, left + w, top + s), 1, values[b], titles[b]);
        buttons[b]->setAttachment(b < 3 ? (UView::kAttachTop | UView::kAttachRight)
                                        : (UView::kAttachBottom | UView::kAttachRight));
        addView(buttons[b]);
    }
    // With nothing to select, Return falls to the new project button instead of the disabled first
    // one.
    if (recent.count() == 0)
    {
        buttons[0]->setEnabled(false);
        setDefaultButton(buttons[2]);
    }
    else
        setDefaultButton(buttons[0]);
    addHelpButton(u"open options");
    // The rectangle holds the minimum size in left and top and the maximum in right and bottom.
    // With the fallback metrics and a maximum of 10 entries that is 230 by 150 up to 500 by 226,
    // or 800 wide for full paths.
    setSizeLimits(Veltraxon::Rect(w + 3 * m + 120, 150, fullPaths ? 800 : 500,
                                  3 * m + (recent.getMaximum() + 1) * row + s));
    gopenOptionsExists = true;
}

GOpenDocumentOptions::~GOpenDocumentOptions()
{
    for (UValue*& value : values)
        if (value)
        {
            // Detached before the release, so a value that some other holder keeps alive no longer
            // reports to a dialog that is being destroyed.
            value->setController(nullptr, 0, false);
            value->releaseRef();
            value = nullptr;
        }
    post(2, nullptr);
    gopenOptionsExists = false;
}

bool GOpenDocumentOptions::exists()
{
    return gopenOptionsExists;
}

UTextButton* GOpenDocumentOptions::getButton(int32 tag) const
{
    for (int32 b = 0; b < 4; ++b)
        if (values[b] && values[b]->getTag() == tag) return buttons[b];
    return nullptr;
}

void GOpenDocumentOptions::post(int32 type, const FNPath* path)
{
    FMessenger* messenger = FMessenger::instance();
    UApplication* application = UApplication::current();
    if (!messenger || !application) return;
    auto* message = new FMessage("StartupAction");
    message->setInt("Type", type);
    // The message gets its own copy of the path, because the entry belongs to the recent list and
    // may be released there before the message is delivered.
    if (path) message->setObject("Path", new FNPath(*path), 1);
    messenger->postMessage(application, message, false);
    messenger->deferDelivery();
}

void GOpenDocumentOptions::update(CmObject* sender, int32 code)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    bool ours = false;
    // Compared by pointer and not by tag, so a value of the base dialog that happens to carry the
    // same tag does not reach the switch.
    for (UValue* each : values)
        ours = ours || (value && each == value);
    if (!ours || value->getValue() == 0)
    {
        UModalDialog::update(sender, code);
        return;
    }
    switch (value->getTag())
    {
    case kOpenSelectionTag:
    {
        const int32 row = list ? list->firstSelectedRow() : -1;
        FNPath* entry = GRecentDocumentPaths::instance().at(row);
        // With no row selected the index is -1, the lookup gives null, and the dialog stays open
        // and unanswered.
        if (!entry) return;
        chosen = true;
        post(1, entry);
        close();
        return;
    }
    case kOpenOtherTag:
        chosen = true;
        post(1, nullptr);
        close();
        return;
    case kNewProjectTag:
        chosen = true;
        post(0, nullptr);
        close();
        return;
    case kQuitTag:
        // Marked before close, which would otherwise treat the dialog as dismissed without a
        // choice.
        chosen = true;
        if (gopenStartMode() == 1) UController::instance().setQuitRequested(true);
        setModalAnswer(0);
        close();
        return;
    default:
        return;
    }
}

bool GOpenDocumentOptions::show()
{
    if (!UModalDialog::show()) return false;
    // Answered from the keyboard (Return takes the default): the dialog asks
    // for the focus itself, where no window manager hands it new windows.
    bringToFront();
    return true;
}

bool GOpenDocumentOptions::onKeyDown(const UKeyCode& key)
{
    if (gopenStartMode() == 1 && (key.character == u'q' || key.character == u'Q') &&
        (key.modifiers & UKeyCode::kCommand) != 0)
    {
        chosen = true;
        UController::instance().setQuitRequested(true);
        close();
        return true;
    }
    return UModalDialog::onKeyDown(key);
}

bool GOpenDocumentOptions::close()
{
    // Setting the mark here also means that a second call to close does not request the quit
    // again.
    if (!chosen && gopenStartMode() == 1)
    {
        chosen = true;
        UController::instance().setQuitRequested(true);
    }
    return UModalDialog::close();
}
