#pragma once
// The program's web links and the opener the project window hands addresses
// to. The links come from "urls.xml" in the "help" folder of the program's
// Contents folder (an XML attribute document "VeltraxonOnTheWeb" of
// `GUrlEntry` items) and are kept in the program's link list under that name;
// the File menu shows one item per link, each a command of the category
// "Urls" named after the link.
//
// Addresses come from that file and from the skin, so the opener hands on
// only "http:", "https:" and "mailto:" addresses (any case): a "file:"
// address or a desktop entry would start a program. The address reaches
// the desktop's opener as one argument, never through a shell
// (`GHTMLBrowser`, platform/desktop).
//
// GUI thread only.

#include "base/object/ftypes.h"

class FStream;
class GUrlCollection;
class GUrlEntry;

namespace ArrangeWebLinks
{
inline constexpr const char16* kFileName = u"urls.xml";
inline constexpr const char16* kFolderName = u"help";
// The document's root element and the list's name in the program's link list.
inline constexpr const char8* kListName = "VeltraxonOnTheWeb";
// The command category of the File menu's link items.
inline constexpr const char8* kUrlsCategory = "Urls";

// Reads "help/urls.xml" of the Contents folder; when it reads, its links
// replace the list kept under kListName. False (the kept list unchanged)
// when the file is missing or unreadable.
bool loadProgramLinks();
// The same from a stream holding the document.
bool loadLinks(FStream* stream);

// The program's link list: the collection kept under the name, null when
// none. No reference for the caller.
GUrlCollection* findList(const char8* name);
// Keeps the collection under the name, taking over the caller's reference;
// null removes the name. A collection kept before under it is released.
void storeList(const char8* name, GUrlCollection* list);
// The links of "urls.xml"; null when none were read.
GUrlCollection* getProgramLinks();
// Releases every list (the shut-down record).
void releaseAll();

// The first link of the program's links with that name and an address.
GUrlEntry* findOpenableLink(const char16* name);

// Whether the text is an address the opener hands on.
bool isOpenableAddress(const char16* text);
// Hands the address to the desktop; false (nothing started) for any other.
bool openAddress(const char16* text);
// Opens the address of the link named so; false when there is none.
bool openLink(const char16* name);
} // namespace ArrangeWebLinks
