#pragma once
// The helpers of the link views: which texts are web and e-mail addresses,
// and handing them to the system. The system side is an installed opener; the
// HTML browser's start-up record (ghtmlbrowser.cpp) installs the one that
// starts the user's browser or mail program through the desktop. Without one
// nothing is opened.

#include "base/object/ftypes.h"

#include <string>

class ULinkHelper
{
public:
    // Opens a URI (UTF-8); true when it was handed on.
    using Opener = bool (*)(const std::string& uri);

    // A host name with at least one dot, optionally behind "http://",
    // "https://" or "ftp://" (any case) and followed by a path; no spaces.
    static bool isValidUrl(const char16* text);
    // local@domain with a dotted domain, optionally behind "mailto:" (any case).
    static bool isValidEmail(const char16* text);

    // Opens the web address; one without a scheme is opened as "http://".
    static bool openUrl(const char16* url);
    // Opens "mailto:<address>?subject=<subject>&body=<body>". A leading
    // "mailto:" of the address is not repeated; the parts are percent-encoded
    // so that their text cannot end a part early.
    static bool startEmail(const char16* address, const char16* subject, const char16* body);

    // Answers the opener installed before; null removes it.
    static Opener setOpener(Opener opener);
    // Hands the URI to the opener as it is; false without an opener or when
    // it started nothing.
    static bool openUri(const std::string& uri);
    // Every byte but the unreserved characters (letters, digits, "-._~") as
    // %XX: a text that cannot end a part of a URI early.
    static std::string percentEncode(const std::string& utf8);
};
