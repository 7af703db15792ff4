/*
 * Builds the description tree by recursion. For each start tag the attribute values are decoded, a
 * node is made from the name, place() decides where it belongs, and a nested parse() reads the
 * content before startTag() returns. The calls share two members, section and currentParent:
 * place() moves section, and startTag() puts both back once the content is read. The Placement
 * that place() returns also settles ownership, since only a placed node belongs to the tree and
 * startTag() deletes the others. When a header or scheme section ends, its translations or scheme
 * are applied, or noted on the description if effects are deferred.
 */
#include "gui/description/uiparser.h"

#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/felementtable.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "storage/xml/fxmlattribute.h"

#include <string>

namespace
{

// Rows of the element table the placement rules name.
enum Kind : int32
{
    // place() compares these values with getKind(), so each must equal the kind the element table
    // gives its row.
    kSkin = 2,
    kHeader = 3,
    kInfo = 4,
    kInclude = 5,
    kResources = 6,
    kBitmap = 8,
    kFilmStrip = 9,
    kDynamicBitmap = 10,
    kThemeBitmap = 11,
    kCollection = 12,
    kSection = 13,
    kCursor = 14,
    kAnimation = 15,
    kBitmapFont = 17,
    kShape = 18,
    kArea = 19,
    kPreset = 20,
    kScheme = 21,
    kColor = 22,
    kSize = 23,
    kTranslations = 26,
    kScripts = 27,
    kScript = 28,
    kDefinitions = 29,
    kDefine = 30,
    kCustomSettings = 31,
    kCustomItem = 32,
    kTemplates = 33,
    // Also a bound: inside a template, place() rejects kinds up to and including this one, so the
    // numeric order matters here.
    kFrame = 34,
    kFont = 37,
    kVariant = 38,
    kTemplate = 46,
};

// The code page of an encoding name as declarations write it (any letter
// case); 0 for names the strings have no code page for.
int32 codePageOf(const std::string& declared)
{
    struct Name
    {
        const char* name;
        int32 codePage;
    };
    static const Name names[] = {
        {"", 65001},          {"utf-8", 65001},       {"utf8", 65001},    {"macintosh", 2},
        {"x-mac-roman", 2},   {"windows-1252", 1252}, {"cp1252", 1252},   {"iso-8859-1", 1252},
        {"latin1", 1252},     {"shift_jis", 932},     {"shift-jis", 932}, {"sjis", 932},
        {"windows-31j", 932}, {"x-mac-ce", 10029},
    };
    // Only A to Z are folded, independent of the locale: "Shift_JIS" becomes "shift_jis" and gives
    // 932.
    std::string lower = declared;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const Name& entry : names)
        if (lower == entry.name) return entry.codePage;
    return 0;
}

bool hasHighBytes(const FString& text)
{
    if (text.isWide()) return false;
    // The cast matters where char8 is signed: byte 0xE9 would otherwise read as -23 and never
    // reach 0x80.
    for (const char8* p = text.text8(); *p; ++p)
        if (static_cast<uint8>(*p) >= 0x80) return true;
    return false;
}

FStream* memoryStream(const char* text, int32 length)
{
    // The stream reads the caller's text in place and never writes to it.
    return new FMemoryStream(const_cast<char*>(text ? text : ""), text && length > 0 ? length : 0);
}

} // namespace

// The base starts without a stream because the memory stream is only made in the body. The
// description begins with the one reference that takeDescription() hands on or the destructor
// releases.
UIParser::UIParser(const char* text, int32 length) : FXmlParser(nullptr, true), description(new UIDescription)
{
    setFlag(kWideNonAsciiValues, true);
    FStream* stream = memoryStream(text, length);
    setStream(stream);
    stream->release();
}

UIParser::UIParser(FStream* stream, FFileSystem* source)
    : FXmlParser(stream, true), description(new UIDescription)
{
    setFlag(kWideNonAsciiValues, true);
    if (source) description->setSource(source, nullptr);
}

UIParser::~UIParser()
{
    if (description) description->release();
}

// Clearing the member first keeps the destructor from releasing what the caller now owns. Parsing
// must be over by then, because place() uses the description without testing it.
UIDescription* UIParser::takeDescription(bool finish)
{
    UIDescription* taken = description;
    description = nullptr;
    if (taken && finish) taken->resolveTemplates();
    return taken;
}

FTagNode* UIParser::createNode(const char* name, const CmArray& attributes)
{
    // The global factory, not this method. Attributes are set here so that the node is complete
    // before startTag() asks isValid() and place() sorts it in.
    FTagNode* node = ::createNode(elementKind(name));
    if (node) node->setAttributes(attributes);
    return node;
}

void UIParser::decodeValues(CmArray& attributes)
{
    // The declaration, when there is one, comes before the first element.
    if (valueCodePage < 0) valueCodePage = codePageOf(getDeclaredEncoding());
    // Code page 0 leaves the values as they came; the lookup is not repeated, since only a
    // negative value triggers it.
    if (valueCodePage == 0) return;
    for (int32 i = 0, n = attributes.count(); i < n; ++i)
    {
        // Changed in place, so the array createNode() receives next already holds the decoded
        // text. Pure ASCII values are left 8-bit.
        FString& value = static_cast<FXmlAttribute*>(attributes.at(i))->getValue();
        // The tokenizer widened the values with references above 0x7F.
        if (hasHighBytes(value)) value.toWideString(uint32(valueCodePage));
    }
}

bool UIParser::startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument)
{
    decodeValues(attributes);
    FTagNode* node = createNode(name, attributes);
    if (!node || !node->isValid())
    {
        // Covers both the null and the invalid node. An empty element has no content to pass over,
        // hence the test before skipElement().
        delete node;
        if (!isEmpty) skipElement();
        return true;
    }

    // Both are saved before place(), which may change section and, through its reference
    // parameter, the parent that is restored at the end.
    const uint32 rememberedSection = section;
    FTagNode* rememberedParent = currentParent;
    const Placement placement = place(node, rememberedParent);

    bool result = true;
    switch (placement)
    {
    // Returning without restoring is correct only because place() leaves section alone on its
    // error paths; a new error path there must do the same.
    case Placement::kError:
        delete node;
        setError(kErrorUnknownTag);
        return false;
    case Placement::kVariant:
        result = parseVariant(*node, isEmpty, userArgument);
        delete node;
        return result;
    case Placement::kPlaced:
    case Placement::kDiscarded:
    case Placement::kDiscardedWithContent:
        break;
    }

    if (!isEmpty)
    {
        // With a mask of 2, a header element sets section to 1, 2 & 1 is 0, and its content is
        // skipped. Elements that leave section at the top level are read whatever the mask says.
        if (section == kTopLevel || (sectionMask & section))
        {
            // Content of a discarded element must not attach to a node that is deleted below. With
            // a null parent, a bitmap in the resources section goes to the section itself.
            currentParent = placement == Placement::kDiscarded ? nullptr : node;
            result = parse(userArgument);
            // Nested elements have restored section by now, so it differs only for the element
            // that opened the section. A failed parse triggers no effects.
            if (result && section != rememberedSection) sectionEnded(section);
        }
        else
            skipElement();
    }
    // Deleted only after the content is read, because until then currentParent may point to this
    // node.
    if (placement != Placement::kPlaced) delete node;
    section = rememberedSection;
    currentParent = rememberedParent;
    return result;
}

// Chooses by the current section first and the node's kind second. Opening a section is a side
// effect on the member, which the caller undoes. The node changes owner only with kPlaced.
UIParser::Placement UIParser::place(FTagNode* node, FTagNode*& remembered)
{
    FSkinNode* root = description->getRoot();
    const int32 kind = node->getKind();
    // A missing parent and a parent that refuses the item both end as kDiscarded, so the caller
    // deletes the item and the parse goes on.
    auto child = [](FTagNode* parent, FTagNode* item)
    { return parent && parent->addChild(item) ? Placement::kPlaced : Placement::kDiscarded; };
    auto sorted = [](FTagNode* container, FTagNode* item)
    { return container->addSorted(item) ? Placement::kPlaced : Placement::kDiscarded; };

    switch (section)
    {
    case kTopLevel:
        switch (kind)
        {
        // These wrappers leave section at the top level, so their content is judged by the same
        // rules as they are.
        case kSkin:
        case kTemplates:
            return Placement::kDiscarded;
        case kHeader:
            section = kHeaderSection;
            return Placement::kDiscarded;
        case kResources:
            section = kResourcesSection;
            return Placement::kDiscarded;
        case kScheme:
            section = kSchemeSection;
            return Placement::kDiscarded;
        case kScripts:
            section = kScriptsSection;
            return Placement::kDiscarded;
        case kDefinitions:
            section = kDefinitionsSection;
            return Placement::kDiscarded;
        // Stands at the top level but opens the resources section, and unlike the plain section
        // elements its node is kept to receive the custom items.
        case kCustomSettings:
            section = kResourcesSection;
            return sectionMask & kResourcesSection ? sorted(root->getResources(), node)
                                                   : Placement::kDiscarded;
        case kTemplate:
            section = kTemplatesSection;
            // Written through to startTag()'s saved parent: after the template ends, currentParent
            // is the templates node, not the earlier value.
            remembered = root->getTemplates();
            return sectionMask & kTemplatesSection ? sorted(root->getTemplates(), node)
                                                   : Placement::kDiscarded;
        case kVariant:
            return Placement::kVariant;
        default:
            return Placement::kError;
        }
    case kHeaderSection:
        switch (kind)
        {
        case kInfo:
        case kInclude:
        case kBitmap:
        case kTranslations:
            return child(root->getHeader(), node);
        default:
            return Placement::kError;
        }
    case kResourcesSection:
        switch (kind)
        {
        case kBitmap:
        case kFilmStrip:
        case kDynamicBitmap:
        case kThemeBitmap:
        case kSection:
            // Inside a collection, for instance, the bitmap becomes that node's child; directly in
            // the section there is no parent and it is sorted into the resources.
            return currentParent ? child(currentParent, node) : sorted(root->getResources(), node);
        case kCollection:
        case kCursor:
        case kAnimation:
        case kBitmapFont:
        case kShape:
        case kPreset:
        case kCustomSettings:
            return sorted(root->getResources(), node);
        case kArea:
            return currentParent && currentParent->addChild(node) ? Placement::kPlaced
                                                                  : Placement::kDiscardedWithContent;
        case kCustomItem:
            return currentParent && currentParent->getKind() == kCustomSettings &&
                           currentParent->addChild(node)
                       ? Placement::kPlaced
                       : Placement::kDiscardedWithContent;
        case kVariant:
            return Placement::kVariant;
        default:
            return Placement::kError;
        }
    case kSchemeSection:
        switch (kind)
        {
        case kCursor:
        case kColor:
        case kSize:
        case kFont:
            return child(root->getScheme(), node);
        default:
            return Placement::kError;
        }
    case kTemplatesSection:
        // Kind 30 (a define) is an error here, while 37 and 38 pass. A variant inside a template
        // is therefore stored as a child node and not decided during the parse.
        if (kind <= kFrame || !currentParent) return Placement::kError;
        return child(currentParent, node);
    case kScriptsSection:
        return kind == kScript ? child(root->getScripts(), node) : Placement::kError;
    case kDefinitionsSection:
        if (kind == kVariant) return Placement::kVariant;
        return kind == kDefine ? child(root->getDefinitions(), node) : Placement::kError;
    default:
        return Placement::kError;
    }
}

// Neither section nor currentParent changes, so the nested elements are placed as if the variant
// tags were absent. The variant node only lends its name as the condition, and startTag() deletes
// it afterwards.
bool UIParser::parseVariant(const FTagNode& variant, bool isEmpty, void* userArgument)
{
    if (isEmpty) return true;
    // A variant without a condition is taken, as the builder takes it.
    auto* wizard = static_cast<UIWizard*>(userArgument);
    // Without a wizard no condition can be evaluated, and the content is taken as well.
    const std::string& condition = variant.getName();
    if (wizard && !condition.empty() && !wizard->evaluateCondition(condition.c_str(), nullptr))
    {
        skipElement();
        return true;
    }
    // The content lands where the variant stands.
    return parse(userArgument);
}

bool UIParser::endTag(const char8* /*name*/, void* /*userArgument*/)
{
    if (refreshAtEveryEndTag)
    {
        if (section == kHeaderSection) loadTranslations();
        if (section == kSchemeSection) applyScheme();
    }
    return true;
}

// With refreshing at every end tag, endTag() has already done this work inside the section.
void UIParser::sectionEnded(uint32 endedSection)
{
    if (refreshAtEveryEndTag) return;
    if (endedSection == kHeaderSection) loadTranslations();
    if (endedSection == kSchemeSection) applyScheme();
}

void UIParser::loadTranslations()
{
    if (deferEffects)
        description->addPendingEffects(UIDescription::kLoadTranslations);
    else
        description->loadTranslations();
}

void UIParser::applyScheme()
{
    // Without a scheme node there is nothing to apply, and in deferred mode no effect is recorded
    // either.
    FTagNode* scheme = description->getRoot()->peekSection(kScheme);
    if (deferEffects)
    {
        if (scheme) description->addPendingEffects(UIDescription::kApplyScheme);
        return;
    }
    // Only a scheme that already exists takes the skin's: parsing makes none.
    // It is the process-wide one the windows draw with, never the scheme that
    // happens to be current (the dialog scheme while the splash shows).
    if (scheme && UScheme::getApplicationScheme()) UScheme::getApplicationScheme()->applySchemeNode(scheme);
}

void UIParser::characterData(const char8* text, int32 length, void* /*userArgument*/)
{
    // Text is kept for script elements alone; white space and text between other tags is dropped
    // here.
    if (length == 0 || !currentParent || currentParent->getKind() != kScript) return;
    // The limit is one less than the buffer's size. Pieces are appended, so a script delivered
    // over several calls is joined in order.
    const int32 decoded = decodeText(kDecodeReferences, text, length, decodeBuffer, kTextPieceSize);
    if (decoded > 0) static_cast<FScriptNode*>(currentParent)->appendText(decodeBuffer, decoded);
}
