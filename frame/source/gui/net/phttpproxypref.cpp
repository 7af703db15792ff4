#include "gui/net/phttpproxypref.h"

#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/windows/uframe.h"
#include "storage/net/furlhttphandler.h"

#include <limits>

CM_IMPLEMENT_CLASS(PHTTPProxyPref, GPreference, 0);

namespace
{

const UTranslatedString pageTitle(u"HTTP Proxy Settings");
const UTranslatedString networkTitle(u"Network");
const UTranslatedString useProxyTitle(u"Use HTTP Proxy Settings:");
const UTranslatedString hostTitle(u"Host");
const UTranslatedString portTitle(u"Port");
const UTranslatedString useAuthenticationTitle(u"Use Authentication");
const UTranslatedString userNameTitle(u"Username");
const UTranslatedString passwordTitle(u"Password");

constexpr int32 kControlWidth = 150;
constexpr int32 kLabelWidth = 150;
constexpr int32 kTextFieldStyle = 1;
constexpr int32 kGroupFrameStyle = 3;

FInitializer pageInitializer([]() { PHTTPProxyPref::registerPage(); }, "PHTTPProxyPref");

FDefaults* settingsGroup()
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(FUrlHttpHandler::kDefaultsGroup, 0, true) : nullptr;
}

} // namespace

PHTTPProxyPref::PHTTPProxyPref() : GPreference(pageTitle.getText())
{
    makeValues();
}

PHTTPProxyPref::PHTTPProxyPref(const PHTTPProxyPref& other) : GPreference(other)
{
    makeValues();
    host->setString(other.host->getString());
    port->setValue(other.port->getValue());
    userName->setString(other.userName->getString());
    password->setString(other.password->getString());
    useAuthentication->setValue(other.useAuthentication->getValue());
    useProxy->setValue(other.useProxy->getValue());
}

PHTTPProxyPref::~PHTTPProxyPref()
{
    useAuthentication->removeDependent(this);
    useProxy->removeDependent(this);
    for (CmObject* value : {static_cast<CmObject*>(useProxy), static_cast<CmObject*>(host),
                            static_cast<CmObject*>(port), static_cast<CmObject*>(userName),
                            static_cast<CmObject*>(password), static_cast<CmObject*>(useAuthentication)})
        value->releaseRef();
}

void PHTTPProxyPref::makeValues()
{
    useProxy = new UValue;
    host = new UStringValue;
    port = new UIntValue(0, std::numeric_limits<int32>::max());
    userName = new UStringValue;
    password = new UStringValue;
    useAuthentication = new UValue;
    // The enabling rests on change notices: the registry must be there, and
    // the fields follow the two switches at once, not in the next idle pass.
    FDependencies::instance();
    useProxy->setImmediateNotify(true);
    useAuthentication->setImmediateNotify(true);
    useProxy->addDependent(this);
    useAuthentication->addDependent(this);
    useProxy->changed(UValue::kChanged);
}

void PHTTPProxyPref::enableCredentials()
{
    const bool on = useProxy->getValue() != 0 && useAuthentication->getValue() != 0;
    userName->setEnabled(on);
    password->setEnabled(on);
}

void PHTTPProxyPref::update(CmObject* sender, int32 /*message*/)
{
    if (sender == useProxy)
    {
        const bool on = useProxy->getValue() != 0;
        host->setEnabled(on);
        port->setEnabled(on);
        useAuthentication->setEnabled(on);
        enableCredentials();
        // Tells the preference editor.
        if (on) changed(UValue::kChanged);
    }
    else if (sender == useAuthentication)
        enableCredentials();
}

void PHTTPProxyPref::revert()
{
    // Announced also when it was off already, so the editor reads the page again.
    const bool wasOff = useProxy->getValue() == 0;
    useProxy->setValue(0);
    if (wasOff) useProxy->changed(UValue::kChanged);
    host->setString(u"");
    userName->setString(u"");
    password->setString(u"");
    port->setValue(kDefaultPort);
}

void PHTTPProxyPref::load()
{
    FDefaults* group = settingsGroup();
    if (!group) return;
    host->setString(group->getWideString(FUrlHttpHandler::kProxyHost));
    port->setValue(group->getInt(FUrlHttpHandler::kProxyPort));
    useProxy->setValue(group->getInt(FUrlHttpHandler::kUseProxy));
    useAuthentication->setValue(group->getInt(FUrlHttpHandler::kUseProxyAuthentication));
    userName->setString(group->getWideString(FUrlHttpHandler::kProxyUser));
    Veltraxon::String secret;
    FUrlHttpHandler::readProxyPassword(group, secret);
    password->setString(secret);
}

void PHTTPProxyPref::save()
{
    FDefaults* group = settingsGroup();
    if (!group) return;
    group->setInt(FUrlHttpHandler::kProxyPort, port->getValue());
    group->setInt(FUrlHttpHandler::kUseProxy, useProxy->getValue());
    group->setInt(FUrlHttpHandler::kUseProxyAuthentication, useAuthentication->getValue());
    group->setWideString(FUrlHttpHandler::kProxyHost, host->getString().text16());
    group->setWideString(FUrlHttpHandler::kProxyUser, userName->getString().text16());
    // The clear-text copy goes only once the store holds the password.
    if (FUrlHttpHandler::storeProxyPassword(password->getString()))
        group->removeValue(FUrlHttpHandler::kLegacyProxyPassword);
}

UView* PHTTPProxyPref::createView(const URect& frame)
{
    const UScheme* scheme = UScheme::current();
    const int32 checkBoxHeight = scheme->getMetric(UScheme::kCheckBoxHeight);
    const int32 textHeight = scheme->getMetric(UScheme::kDataFieldHeight);
    const int32 spacing = scheme->getMetric(UScheme::kMargin);

    auto* view = new UView(frame);
    view->addView(scheme->makeControl(UControl::kCheckBox, URect{0, 0, kControlWidth, checkBoxHeight},
                                      useProxy, useProxyTitle.getText()));

    const int32 groupTop = checkBoxHeight + spacing / 2;
    auto* group = new UFrame(URect{0, groupTop, 0, groupTop}, kGroupFrameStyle, nullptr);
    URect row{spacing, spacing, kControlWidth, spacing + textHeight};
    auto nextRow = [&row, textHeight, spacing]
    {
        row.top += textHeight + spacing;
        row.bottom += textHeight + spacing;
    };
    group->addView(new UTextEdit(row, kTextFieldStyle, host, hostTitle.getText(), kLabelWidth));
    nextRow();
    group->addView(new UTextEdit(row, kTextFieldStyle, port, portTitle.getText(), kLabelWidth));
    nextRow();
    group->addView(
        scheme->makeControl(UControl::kCheckBox, row, useAuthentication, useAuthenticationTitle.getText()));
    nextRow();
    group->addView(new UTextEdit(row, kTextFieldStyle, userName, userNameTitle.getText(), kLabelWidth));
    nextRow();
    group->addView(
        new UPasswordDisplay(row, kTextFieldStyle, password, passwordTitle.getText(), kLabelWidth));
    group->sizeToFit(spacing, spacing);
    view->addView(group);
    view->sizeToFit(0, 0);
    return view;
}

bool PHTTPProxyPref::registerPage()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return false;
    const char16* path[] = {networkTitle.getText(), pageTitle.getText(), nullptr};
    return manager->addPreference(new PHTTPProxyPref, path);
}
