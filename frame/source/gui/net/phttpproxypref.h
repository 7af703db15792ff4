#pragma once
// The preference page of the HTTP proxy, filed under "Network" as "HTTP Proxy
// Settings". It edits the settings group "HttpHandlerDefaults" that the HTTP
// handler reads at every connection: whether a proxy is used, its host and
// port, and whether (and as whom) to authenticate with it. The password is not
// part of the group: it lives in the platform's credential store, in the
// entry the handler reads, and a clear-text password that earlier versions
// left in the group is shown once and removed at the next store.
//
// The page depends on its two switches and keeps the other values' enabled
// states in step with them: nothing but the proxy switch is enabled while the
// proxy is off, and the user name and password only while authentication is
// on too.

#include "gui/preferences/gpreferencevalue.h"

class UValue;
class UIntValue;
class UStringValue;

class PHTTPProxyPref : public GPreference
{
    CM_DECLARE_CLASS(PHTTPProxyPref, GPreference)

    static constexpr int32 kDefaultPort = 8080;

    PHTTPProxyPref();
    // New values with the same contents.
    PHTTPProxyPref(const PHTTPProxyPref& other);
    PHTTPProxyPref& operator=(const PHTTPProxyPref&) = delete;
    ~PHTTPProxyPref() override;

    // Keeps the enabled states in step when a switch changes.
    void update(CmObject* sender, int32 message) override;

    // Proxy off (announced), host, user and password empty, port 8080; the
    // authentication switch stays.
    void revert() override;
    UView* createView(const URect& frame) override;
    void save() override;
    void load() override;
    bool isSection() const override { return true; }

    // Adds a page to the process-wide preference manager, when there is one.
    static bool registerPage();

    UValue* getUseProxy() const { return useProxy; }
    UStringValue* getHost() const { return host; }
    UIntValue* getPort() const { return port; }
    UStringValue* getUserName() const { return userName; }
    UStringValue* getPassword() const { return password; }
    UValue* getUseAuthentication() const { return useAuthentication; }

private:
    void makeValues();
    void enableCredentials();

    UValue* useProxy = nullptr;
    UStringValue* host = nullptr;
    UIntValue* port = nullptr;
    UStringValue* userName = nullptr;
    UStringValue* password = nullptr;
    UValue* useAuthentication = nullptr;
};
