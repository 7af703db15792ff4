#pragma once
// The process-wide table of the faces the platform offers, each as a font
// descriptor named by its full name, and the used-font list of the faces
// the program asked for by name (an element's index is its font number).
// The table is filled once, on first use, from what the font configuration
// lists, with the program's own "Contents/fonts" folder activated first; it
// is sorted by name. Face names of other systems are looked up through the
// fonts layer's alias table. findBestFontName chooses among a face's name
// records for callers that ask by platform, script and language.

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"
#include "gui/graphics/ufont.h"
#include "platform/fonts/fontlibrary.h"

#include <string>
#include <vector>

class UFontDesc : public UFont
{
    CM_DECLARE_CLASS(UFontDesc, UFont)

    UFontDesc() = default;
    // Size 12, plain, with the face and its name as the stored name.
    UFontDesc(uint32 fontID, const char16* faceName) : UFont(fontID, faceName, 12), storedName(faceName) {}
    UFontDesc(const UFontDesc& other) = default;

    // True for a UFont of the same face name, letter case counting.
    bool isEqual(const CmObject* other) const override;
    // By name, letter case counting; -1 for anything but a UFont.
    int32 compare(const CmObject* other) const override;
    // The identifier (unsigned 32-bit) and the stored name. A read identifier
    // is kept as stored, never used to find a face: identifiers are this
    // process's own.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    const FString& getStoredName() const { return storedName; }
    const FString& getFaceName() const { return storedName; }

private:
    FString storedName;
};

class GAction;
class UStringListValue;

// Decides which fonts a font list shows.
class UFontFilter
{
public:
    virtual bool accept(UFont* font) = 0;

protected:
    ~UFontFilter() = default;
};

class UFontTable : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UFontTable, CmObject)

    // Platform results of findBestFontName.
    static constexpr int32 kParamError = -50;
    static constexpr int32 kNoFontName = -8796;
    static constexpr int32 kInvalidFont = -8790;
    // "Any" platform, script or language.
    static constexpr uint32 kAny = 0xFFFFFFFF;

    // Identifiers of faces that the font library does not draw start here.
    static constexpr uint32 kListedIDBase = 0x10000;

    // The table, made and filled on first use from the font library and the
    // program's "Contents/fonts" folder.
    static UFontTable* instance();
    // A table of its own over a font source, activating `contentsPath`
    // "fonts" in it first (an empty path activates nothing).
    UFontTable(Platform::FontSource& source, const std::string& contentsPath);
    // Deletes the table (at shut-down); true.
    static bool terminate();

    UFontTable(const UFontTable&) = delete;
    UFontTable& operator=(const UFontTable&) = delete;
    ~UFontTable() override;
    // A table holding the same fonts and the same default.
    CmObject* clone() const override;

    // The table's font of exactly that face name (an alias of another
    // system's face name finds the bundled face that stands for it); null
    // when none.
    UFont* findByName(const char16* name) const;
    // The font named so ignoring case, else the first in name order whose
    // name occurs in `name` ignoring case, else the face an alias names.
    UFontDesc* findFont(const char16* name) const;
    // The position of the font of exactly that name; -1 when none (or no name).
    int16 indexOfFont(const char16* name) const;
    // The default face (DejaVu Sans, else the first in name order); not a
    // new reference, null only when the table is empty.
    UFont* getDefaultFont() const { return defaultFont; }
    CmArray& getFonts() { return fonts; }
    CmArray& getUsedFonts() { return usedFonts; }

    // Enters the font (null: a copy of the default font) into the list unless
    // an equal one is there, telling dependents changed(1) when it was added;
    // answers the index of the first equal element.
    int16 addUsedFont(UFont* font, CmArray* list);
    int16 addToFontList(UFont* font, CmArray* list) { return addUsedFont(font, list); }
    // The font's number in the used-font list, entering it when needed; a
    // name the table lacks enters as a description with identifier 0 (and,
    // being there already when it is looked for, tells nobody). 0 for an
    // empty name.
    int16 registerFont(UFont* font);
    int16 registerFontName(const char16* name);
    // True when the used font of that number has exactly that name.
    bool isUsedFontAt(int16 index, const char16* name) const;
    // The installed used fonts the filter takes, the separator "~-~" unless
    // the list's maximum is then 0, and every font the filter takes.
    bool fillFontList(UStringListValue* list, UFontFilter* filter = nullptr) const;
    // The font an action of category "Text Font" names exactly; else null.
    UFont* getFontForAction(const GAction* action) const;
    // The index of a face found by name in the used-font list; -1 when the
    // table has no such face.
    int16 getFontNumber(const char16* name);
    bool clearUsedFonts();
    bool clearFontList() { return clearUsedFonts(); }

    // Chooses among the face's name records of `nameCode` the one that suits
    // the requested platform, script and language (kAny for any) best and
    // answers its codes through the same arguments and its index; copies its
    // text (not zero-terminated, at most `maxLength` bytes) into `buffer` and
    // its whole length into `length` when they are given. 0 on success.
    static int32 findBestFontName(uint32 fontID, uint32 nameCode, uint32& platform, uint32& script,
                                  uint32& language, uint32 maxLength, char* buffer, uint32* length,
                                  uint32& index);
    // The same choice among given records (a face's name table).
    static int32 findBestFontName(const std::vector<Platform::FontNameRecord>& records, uint32 nameCode,
                                  uint32& platform, uint32& script, uint32& language, uint32 maxLength,
                                  char* buffer, uint32* length, uint32& index);

private:
    UFontTable(const UFontTable& other, int);
    void loadFonts(Platform::FontSource& source, const std::string& contentsPath);

    CmArray fonts;
    CmArray usedFonts;
    UFont* defaultFont = nullptr;
};
