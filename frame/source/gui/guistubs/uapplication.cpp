/*
 * Keeps the current application and connects it with the controller, the menu bar and the schemes.
 * The default bar's entries name the application as their target, so a choice comes back to notify
 * as a message carrying the entry's tag. Quitting is only requested there, by a flag on the
 * controller. The schemes are made first and then told to update their colours and fonts.
 */
#include "gui/guistubs/uapplication.h"

#include "base/components/fapplicationhooks.h"
#include "base/guistubs/ualert.h"
#include "base/guistubs/ucontroller.h"
#include "base/guistubs/utranslator.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/guistubs/udesktop.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"

namespace
{

UApplication* currentApplication = nullptr;

const UTranslatedString kFileTitle(u"File");
const UTranslatedString kPreferencesTitle(u"Preferences...");
const UTranslatedString kQuitTitle(u"Quit");

} // namespace

// Remembers the application that was current, so that the destructor can make it current again;
// nested applications should therefore go in reverse order of their making.
UApplication::UApplication(int32 kind) : previous(currentApplication)
{
    currentApplication = this;
    UController& controller = UController::instance();
    controller.setApplication(this);
    controller.setApplicationKind(kind);
}

UApplication::~UApplication()
{
    if (currentApplication == this) currentApplication = previous;
    UController& controller = UController::instance();
    // The controller is changed only while it still points at this object; it then gets the
    // earlier application, or null when there was none.
    if (controller.getApplication() == this) controller.setApplication(currentApplication);
}

UApplication* UApplication::current()
{
    return currentApplication;
}

Veltraxon::String UApplication::getName() const
{
    Veltraxon::String name;
    // A hook that answers true but leaves the name empty counts as no answer, and the default name
    // is used.
    if (FApplicationHooks* hooks = FApplicationHooks::current();
        hooks && hooks->getApplicationName(name) && !name.isEmpty())
        return name;
    return Veltraxon::String("Quivra");
}

UMenuBar* UApplication::createMenuBar()
{
    auto* bar = new UMenuBar;
    auto* file = new UMenu(kFileTitle.getText());
    file->setName("File");
    file->addCommandItem(kPreferencesTitle.getText(), kPreferencesTag, this)->setName("preferences item");
    file->addCommandItem(kQuitTitle.getText(), kQuitTag, this)->setName("quit item");
    bar->addMenu(file);
    bar->createWindowsMenu();
    return bar;
}

bool UApplication::handleMenuKey(const UKeyCode& key)
{
    if (key.character == 0) return false;
    UMenuBar* bar = UController::instance().getMenuBar();
    return bar && bar->handleKeyEquivalent(key);
}

bool UApplication::createSchemes()
{
    auto* scheme = new UScheme;
    UScheme::setApplicationScheme(scheme);
    UScheme::setDialogScheme(scheme);
    UScheme::setSystemScheme(scheme);
    UScheme::setCurrent(scheme);
    scheme->release();
    return true;
}

bool UApplication::setUpSchemes()
{
    if (!createSchemes()) return false;
    UScheme* application = UScheme::getApplicationScheme();
    UScheme* dialog = UScheme::getDialogScheme();
    UScheme* system = UScheme::getSystemScheme();
    // A scheme that fills several roles is listed once and null elsewhere. With the default
    // schemes the list is the one scheme, null, null, so it updates once instead of three times.
    for (UScheme* scheme : {application, dialog != application ? dialog : nullptr,
                            system != application && system != dialog ? system : nullptr})
        if (scheme)
        {
            scheme->updateColors();
            scheme->updateFonts();
        }
    return true;
}

void UApplication::menuDestroyed(UMenu* menu)
{
    UWindowManager::menuDestroyed(menu);
}

bool UApplication::notify(FMessage& message)
{
    // Every entry that asks is answered as selectable, whatever its tag.
    if (message.isMessage("MenuCanSelect")) return GCommandManager::answer(message, 1);
    if (!message.isMessage("MenuSelect")) return CmObject::notify(message);
    switch (message.getInt("Tag"))
    {
    case kAboutTag:
    {
        aboutCount++;
        Veltraxon::String text(getName());
        // The name may hold narrow characters; the alert takes 16-bit text, so it is widened
        // before text16 is read.
        text.toWideString();
        UAlert::showMessage(text.text16());
        return GCommandManager::answer(message, 1);
    }
    case kQuitTag:
        UController::instance().setQuitRequested(true);
        return GCommandManager::answer(message, 1);
    case kPreferencesTag:
        return GCommandManager::answer(message, 1);
    default:
        // An unknown tag is refused here and does not reach the base class.
        return false;
    }
}
