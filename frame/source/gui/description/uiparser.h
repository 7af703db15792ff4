#pragma once
// UIParser turns the XML text of a GUI description into a UIDescription. It is
// a handler of the framework's own tokenizer: each element's content is read
// by a nested parse from its start-tag hook, so the section the parse is in
// and the node that receives children are plain members that every element
// saves on the way in and restores on the way out, on success and failure
// alike. Where an element may stand is decided by the kind of the node its
// name makes (felementtable.h); an element that may not stand where it is
// ends the parse with "Unexpected Tag!", while unknown names, rows without a
// class and invalid nodes are passed over with their whole content.
//
// Attribute values are text in the document's encoding, as its declaration
// names it (UTF-8 without one), and reach the nodes as 16-bit text; a value
// that does not decode in it, or a document in an encoding the strings do not
// know, stays 8-bit in the system code page, as descriptions were always read.
// References above 0x7F stand for bytes of the system code page, the form the
// description writer gives text (fdescriptionwriter.h).
//
// Include elements are only recorded; the loader follows them. The skin's
// translation files are read once when the header section ends, and its
// scheme is applied once when the scheme section ends: the translator keeps
// the first translation of a key and the scheme takes the finished section,
// so this leaves both as reloading at every end tag inside the section would.

#include "storage/xml/fxmlparser.h"

class CmArray;
class FFileSystem;
class FStream;
class FTagNode;
class UIDescription;

class UIParser : public FXmlParser
{
public:
    // Section bits of the mask, and the section values of the parse.
    enum Sections : uint32
    {
        kTopLevel = 0,
        kHeaderSection = 1,
        kResourcesSection = 2,
        kSchemeSection = 4,
        kTemplatesSection = 8,
        kScriptsSection = 16,
        kDefinitionsSection = 32,
        kAllSections = 255,
    };

    // Over description text held in memory, read in place: the text must
    // outlive the parse.
    UIParser(const char* text, int32 length);
    // Over a stream the caller opened; `source` (may be null) becomes the
    // description's source.
    UIParser(FStream* stream, FFileSystem* source);
    UIParser(const UIParser&) = delete;
    UIParser& operator=(const UIParser&) = delete;
    ~UIParser() override;

    // Before parsing: the sections whose content is kept.
    void setSectionMask(uint32 mask) { sectionMask = mask; }
    uint32 getSectionMask() const { return sectionMask; }

    // Tests compare the coalesced road with reloading at every end tag of
    // the header and scheme sections.
    void setRefreshAtEveryEndTag(bool state) { refreshAtEveryEndTag = state; }

    // A parse off the GUI thread neither feeds the translator nor changes
    // the default scheme: it records both on the description
    // (UIDescription::applyPendingEffects).
    void setDeferEffects(bool state) { deferEffects = state; }

    // Hands the description over (the caller owns the reference); with
    // `finish` its templates prepare themselves first. Null once taken.
    UIDescription* takeDescription(bool finish);
    UIDescription* getDescription() const { return description; }

    // The node an element makes, with its attributes, placed nowhere; null
    // for names outside the element table and rows without a class.
    static FTagNode* createNode(const char* name, const CmArray& attributes);

    // The user argument of the parse is the owning UIWizard or null; it
    // decides "variant" elements.
    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override;
    bool endTag(const char8* name, void* userArgument) override;
    void characterData(const char8* text, int32 length, void* userArgument) override;

private:
    enum class Placement
    {
        kPlaced,
        kDiscarded,
        // Discarded, but its content is still read into it (a misplaced
        // "area" or "customitem").
        kDiscardedWithContent,
        kVariant,
        kError,
    };
    Placement place(FTagNode* node, FTagNode*& remembered);
    bool parseVariant(const FTagNode& variant, bool isEmpty, void* userArgument);
    void sectionEnded(uint32 endedSection);
    void loadTranslations();
    void applyScheme();
    void decodeValues(CmArray& attributes);

    UIDescription* description;
    uint32 sectionMask = kAllSections;
    uint32 section = kTopLevel;
    FTagNode* currentParent = nullptr;
    bool refreshAtEveryEndTag = false;
    bool deferEffects = false;
    // The code page of the declared encoding, found at the first element;
    // -1 before it, 0 for an encoding the strings do not know.
    int32 valueCodePage = -1;
    char8 decodeBuffer[kTextPieceSize + 1];
};
