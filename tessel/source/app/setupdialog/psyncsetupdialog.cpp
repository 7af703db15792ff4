/*
 * Builds the synchronization dialog, registers it as a component and stores a choice of timecode
 * source the moment it is made. startUp registers the factory function, which makes a dialog for a
 * TransportDevice passed as context; the "runModal" message then runs it. The dialog depends on
 * its source list, so a new choice reaches update, which writes the defaults and has the transport
 * reload. The MTC reader is optional throughout: without it the list offers just None and its
 * set-up view is left out.
 */
#include "app/setupdialog/psyncsetupdialog.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "midi/pmididevice.h"
#include "midi/timecode/tmtcreader.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstring>

namespace
{

const UTranslatedString kSyncSetupTitle(u"Project Synchronization Setup");
const UTranslatedString kSyncSourceCaption(u"Timecode Source");
const UTranslatedString kSyncSourceNone(u"None");

constexpr int32 kCaptionWidth = 100;
constexpr int32 kMenuWidth = 160;
constexpr int32 kSourceNone = 0;
constexpr int32 kSourceReader = 1;

FInitializer gSyncSetupStart(&PSyncSetupDialog::startUp, "PSyncSetupDialog");

int32 syncSetupMetric(int32 which, int32 fallback)
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getMetric(which) : fallback;
}

// A null context or one that doesn't cast to a TransportDevice yields no dialog.
CmObject* syncSetupCreate(Veltraxon::FUnknown* context, FComponentDescription*)
{
    CmObject* owner = CmObject::castFromUnknown(context, "TransportDevice");
    return owner ? new PSyncSetupDialog(static_cast<TransportDevice*>(owner)) : nullptr;
}

// Reading passes false, so that opening the dialog doesn't ask for a new group; writing passes
// true. Callers must expect null either way, since the pool itself may be missing.
FDefaults* syncSetupDefaults(bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PSyncSetupDialog::kDefaultsGroup, 0, create) : nullptr;
}

} // namespace

PSyncSetupDialog::PSyncSetupDialog(TransportDevice* transport)
    : UModalDialog(URect(200, 200, 400, 300), 0, kSyncSetupTitle.getText()), transport(transport)
{
    buildContent();
}

PSyncSetupDialog::~PSyncSetupDialog()
{
    if (source)
    {
        // The dependency is removed before the reference, so a list still held elsewhere can't
        // notify a destroyed dialog.
        source->removeDependent(this);
        source->releaseRef();
    }
}

void PSyncSetupDialog::buildContent()
{
    const int32 margin = syncSetupMetric(UScheme::kMargin, 8);
    const int32 rowHeight = syncSetupMetric(UScheme::kDataFieldHeight, 20);
    const int32 buttonHeight = syncSetupMetric(UScheme::kButtonHeight, 36);
    TMtcReader* reader = TMtcReader::getInstance();

    source = new UStringListValue;
    source->appendString(kSyncSourceNone.getText());
    // The order of the entries must match kSourceNone and kSourceReader, as the position is what
    // gets compared and stored from.
    if (reader) source->appendString(reader->getTitleString().text16());
    const FDefaults* stored = syncSetupDefaults(false);
    const char8* chosen = stored ? stored->getString8(kSourceKey) : nullptr;
    // The reader is selected if the stored ID equals its own; a missing group, a missing key or a
    // different ID shows None.
    source->setValue(reader && chosen && reader->getID() == chosen ? kSourceReader : kSourceNone);
    // Added after setValue, so setting up the first choice doesn't come back to update as a store
    // and a reload.
    source->addDependent(this);

    int32 top = 2 * margin;
    const int32 left = 2 * margin;
    addView(
        new ULabel(URect(left, top, left + kCaptionWidth, top + rowHeight), kSyncSourceCaption.getText()));
    addView(new UOptionMenu(
        URect(left + kCaptionWidth, top, left + kCaptionWidth + kMenuWidth, top + rowHeight), source, 0));
    top += rowHeight + margin;
    int32 right = left + kCaptionWidth + kMenuWidth;
    // The reader's own set-up view: its MIDI input, stored as it is chosen.
    CmObject* made = reader ? reader->createView(PMidiDevice::kInputSelectorView, 0) : nullptr;
    // The result must be a view to be added; anything else is released here, since nobody else
    // takes that reference.
    if (made && made->isA("UView"))
    {
        auto* view = static_cast<UView*>(made);
        const int32 width = view->getWidth(), height = view->getHeight();
        view->setFrameRect(URect{left + kCaptionWidth, top, left + kCaptionWidth + width, top + height},
                           false);
        addView(view);
        // A wide reader view widens the dialog. With margin 8 the menu ends at 16 + 100 + 160 =
        // 276, while a view 200 wide ends at 316, so the dialog becomes 316 + 16 = 332 wide.
        right = std::max(right, left + kCaptionWidth + width);
        top += height + margin;
    }
    else if (made)
        made->releaseRef();
    URect sized = getFrameRect();
    sized.right = sized.left + right + 2 * margin;
    // top already lies below the last row. With the fallback metrics and no reader view it is 16 +
    // 20 + 8 = 44, giving a height of 44 + 36 + 16 = 96.
    sized.bottom = sized.top + top + buttonHeight + 2 * margin;
    setFrameRect(sized, true);
    addButtons(kOkTag, kNoCancel);
}

bool PSyncSetupDialog::notify(FMessage& message)
{
    if (message.isMessage("runModal"))
    {
        runModal();
        return true;
    }
    return UModalDialog::notify(message);
}

void PSyncSetupDialog::update(CmObject* sender, int32 message)
{
    // The source list is tested first and returns, so its messages never reach the button check,
    // which it would also pass as a UValue.
    if (sender && sender == source)
    {
        TMtcReader* reader = TMtcReader::getInstance();
        // The write precedes the reload, so a transport reading the defaults finds the new choice.
        // Without a defaults pool nothing is stored, but the reload still happens.
        if (FDefaults* group = syncSetupDefaults(true))
            group->setString8(kSourceKey,
                              reader && source->getValue() == kSourceReader ? reader->getID().text8() : "");
        if (transport) transport->reloadSyncSources();
        return;
    }
    if (sender && sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kOkTag)
    {
        // A zero from the OK button's value is swallowed, so the dialog closes on a nonzero one.
        if (static_cast<UValue*>(sender)->getValue() == 0) return;
        setModalAnswer(kOkTag);
        close();
        return;
    }
    UModalDialog::update(sender, message);
}

void PSyncSetupDialog::startUp()
{
    // Set from the result of the registration, so a call that finds no registry or fails to
    // register leaves the way open for a later try.
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    registered = registry->registerComponent(kCategory, kComponent, 1, &syncSetupCreate);
}
