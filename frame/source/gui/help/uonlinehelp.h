#pragma once
// Online help: help ids (short texts on windows, help buttons and switches)
// lead to pages of the application's help book, and the PDF manuals and a
// documentation menu open documents with the desktop's opener.
//
// The help map ("Contents/Help/help map.txt") maps ids to page texts. Each
// line is a key, a colon and a value; "//" starts a comment line, and
// "<name>" declares a section, after which values are stored with the
// prefix "[index]" of that section. The book is HTML under
// "Contents/Help/<book name>/": a page opens as "pgs/<page path>", the start
// page is "index.html". The book name is the bundle information's
// "CFBundleHelpBookName" ("Contents/Info.txt", "key: value" lines), else the
// application name followed by " Help" when there is no such file.
//
// The registry exists from the first loadHelpMap until shut-down; without it
// help ids lead nowhere (the manuals need no registry).

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class FNPath;
class UMenu;

// Answers 0 when the condition holds.
class IHelpConditionEvaluator : public Veltraxon::FUnknown
{
public:
    virtual tresult evaluateCondition(const char8* condition) = 0;

protected:
    ~IHelpConditionEvaluator() = default;
};

// One document of the documentation menu.
class UDocumentationEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UDocumentationEntry, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Takes over the path.
    UDocumentationEntry(const Veltraxon::String& title, FNPath* path);
    UDocumentationEntry(const UDocumentationEntry&) = delete;
    UDocumentationEntry& operator=(const UDocumentationEntry&) = delete;
    ~UDocumentationEntry() override;

    const Veltraxon::String& getTitle() const { return title; }
    FNPath* getPath() const { return path; }
    void setTitle(const Veltraxon::String& text) { title = text; }
    // Takes over the new path and releases the old one.
    void setPath(FNPath* newPath);

private:
    Veltraxon::String title;
    FNPath* path;
};

class UOnlineHelp : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UOnlineHelp, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // A key or value holds at most this many bytes; longer ones are cut.
    static constexpr size_t kMaxItemLength = 255;

    UOnlineHelp() = default;
    UOnlineHelp(const UOnlineHelp&) = delete;
    UOnlineHelp& operator=(const UOnlineHelp&) = delete;
    ~UOnlineHelp() override;

    // The registry; null until loadHelpMap made it.
    static UOnlineHelp* instance();
    // Releases the registry (the terminator "UOnlineHelp").
    static void destroy();
    // What the start-up record "UOnlineHelp" runs after loading the help
    // map: the windows' help key (F1) shows their help topic's page.
    static void installHelpKey();

    // Reads "Contents/Help/help map.txt" into the registry, which is made
    // when there is none. False when the file cannot be opened (the registry
    // stays, empty) or a value held a colon (the entries before it stay).
    static bool loadHelpMap();
    // Reads help-map bytes into this registry: the map starts afresh, new
    // sections are appended to the ones known. False when a value held a colon.
    bool readHelpMap(const char* bytes, size_t size);

    // Opens the page of the help id; see the map format above. With Shift,
    // Alt and Ctrl held the id itself is shown in an alert.
    bool showHelp(const char8* helpId);
    // Opens "Contents/documentation/<name>_<code>.pdf" of the current
    // language (no suffix for "us"), else "<name>.pdf".
    static bool openManual(const char8* name);

    // Fills the documentation list from a help-documents file once; false
    // when it is filled already, there is no path, the file cannot be read or
    // its parse fails (which empties the list).
    bool loadDocumentation(FNPath* xmlPath, IHelpConditionEvaluator* evaluator);
    // Parses help-documents bytes whose files lie in `baseFolder`, as
    // loadDocumentation does.
    bool readDocumentation(const char* bytes, size_t size, const FNPath& baseFolder,
                           IHelpConditionEvaluator* evaluator);
    // A new menu "Documentation" with an item per entry (tag: its index,
    // target: the registry); null when the list stays empty.
    UMenu* createDocumentationMenu(FNPath* xmlPath, IHelpConditionEvaluator* evaluator);
    // "MenuSelect" opens the entry of "Tag"; answers 1 for it, 0 for the rest.
    bool notify(FMessage& message) override;

    // What the map holds: the page text of a key, null when none.
    const std::string* findPage(const std::string& key) const;
    size_t countEntries() const { return helpMap.size(); }
    const std::vector<std::string>& getSections() const { return sections; }
    const std::vector<UDocumentationEntry*>& getDocumentation() const { return documentation; }
    std::vector<UDocumentationEntry*>& getDocumentationList() { return documentation; }

    // The book's folder: "Contents/Help/<book name>/"; false without a name.
    static bool getBookFolder(std::string& folder);

private:
    void clearDocumentation();
    static bool openFile(const std::string& path);

    std::map<std::string, std::string> helpMap;
    std::vector<std::string> sections;
    std::vector<UDocumentationEntry*> documentation; // a reference each
};
