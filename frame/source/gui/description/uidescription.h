#pragma once
// One parsed GUI description: the skin node with its six sections (header,
// resources, scheme, templates, scripts, definitions), where the
// description's files come from, and the lookups by name that application
// code asks of it. Included descriptions are parsed on their own and merged
// into the main one.
//
// Paths inside a skin (includes, translations, resources) are third-party
// text: an absolute path, or one whose ".." steps leave the skin's source,
// is refused like a missing file.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/description/ftagnode.h"

#include <string>
#include <vector>

class CmArray;
class FFileSystem;
class FNPath;
class FPath;
class FBitmapNode;
class FStream;
class FColorNode;
class FCursorNode;
class FFontNode;
class FShapeNode;
class FTemplateNode;
class UAnimation;
class UBitmap;
class UBitmapCollection;
class UBitmapFont;
class UColor;
class UCursor;
class UScheme;
class UIScript;
namespace Veltraxon
{
class IWindowShape;
}

class FHeaderNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FHeaderNode, FTagNode, 3)
};

class FInfoNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FInfoNode, FTagNode, 4)
public:
    FInfoNode() = default;
    FInfoNode(const char* name, const char* infoValue) : FTagNode(name), value(infoValue ? infoValue : "") {}
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    const std::string& getValue() const { return value; }
    void setValue(const std::string& text) { value = text; }

private:
    std::string value;
};

// The file is kept in the name with "/" between folders.
class FIncludeNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FIncludeNode, FTagNode, 5)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    const std::string& getFile() const { return name; }
    const std::string& getCondition() const { return condition; }

private:
    std::string condition;
};

class FTranslationsNode : public FIncludeNode
{
    QUIVRA_TAG_NODE_KIND(FTranslationsNode, FIncludeNode, 26)
};

class FResourcesNode;
class FSchemeNode;
class FTemplatesNode;
class FDefinitionsNode;

class FScriptsNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FScriptsNode, FTagNode, 27)
};

class FScriptNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FScriptNode, FTagNode, 28)
public:
    ~FScriptNode() override;
    void setAttributes(const CmArray& attributes) override;
    void setText(const char* text) override;
    // The parser hands script text over piece by piece.
    void appendText(const char* piece, int32 length);
    const char* getText() const override { return text.c_str(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    UIScript* getCompiled() const { return compiled; }
    void setCompiled(UIScript* script);

private:
    std::string text;
    UIScript* compiled = nullptr;
};

class FCustomSettingsNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FCustomSettingsNode, FTagNode, 31)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    int32 getStyle() const { return style; }
    const std::string& getTitle() const { return title; }
    const std::string& getCategory() const { return category; }

private:
    int32 style = 0;
    std::string title;
    std::string category;
};

class FCustomItemNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FCustomItemNode, FTagNode, 32)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    const Veltraxon::String& getTitle() const { return title; }
    const std::string& getAlternative() const { return alternative; }
    const std::string& getGroup() const { return group; }
    int32 getStyle() const { return style; }
    const std::string& getCondition() const { return condition; }
    const std::string& getCommand() const { return command; }
    const std::string& getShortcut() const { return shortcut; }

private:
    Veltraxon::String title;
    std::string alternative;
    std::string group;
    int32 style = 0;
    std::string condition;
    std::string command;
    std::string shortcut;
};

// The root: the six sections are children, found or made on first request.
class FSkinNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FSkinNode, FTagNode, 2)
public:
    explicit FSkinNode(UIDescription* owner = nullptr) : owner(owner) {}
    ~FSkinNode() override;
    UIDescription* getDescription() const override { return owner; }

    FHeaderNode* getHeader();
    FResourcesNode* getResources();
    FSchemeNode* getScheme();
    FTemplatesNode* getTemplates();
    FScriptsNode* getScripts();
    FDefinitionsNode* getDefinitions();
    // A section already there, without making one.
    FTagNode* peekSection(int32 kind) const;
    // Replace the section of that kind (the old one is deleted).
    void setHeader(FHeaderNode* node);
    void setScheme(FSchemeNode* node);

private:
    FTagNode* section(int32 kind, FTagNode*& cache, FTagNode* (*make)());
    void replaceSection(FTagNode* node, FTagNode*& cache);

    UIDescription* owner;
    FTagNode* header = nullptr;
    FTagNode* resources = nullptr;
    FTagNode* scheme = nullptr;
    FTagNode* templates = nullptr;
    FTagNode* scripts = nullptr;
    FTagNode* definitions = nullptr;
};

class UIDescription : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIDescription, CmObject)

    UIDescription();
    UIDescription(const UIDescription&) = delete;
    UIDescription& operator=(const UIDescription&) = delete;
    ~UIDescription() override;
    CmObject* clone() const override { return nullptr; }

    FSkinNode* getRoot() const { return root; }
    // Keeps a reference to the source (may be none) and a copy of the path.
    void setSource(FFileSystem* fileSystem, const FPath* descriptionPath);
    FFileSystem* getSource() const { return source; }
    const FPath* getPath() const { return path; }

    // True when a skin may read the file: relative, and never above the
    // skin's source through "..".
    static bool isContainedPath(const Veltraxon::ConstString& text);

    // Header.
    bool getInfo(const char* name, Veltraxon::String& out) const;
    FTagNode* findInfo(const char* name) const;
    bool setInfo(const char* name, const char* value, bool create);
    // New FPath objects (the list owns them) of the includes whose condition
    // holds; refused paths are passed over. The list's count.
    int32 collectIncludes(CmArray& list) const;
    void collectTranslations(CmArray& list) const;

    // Reads each file of the header's translations elements through the
    // source and hands its bytes to the translation reader (the application
    // layer installs it at start-up). Nothing without a source or a reader;
    // a file that cannot be read is passed over. The number of files handed on.
    using TranslationReader = void (*)(const char8* text, int32 length, const char16* identity);
    static void setTranslationReader(TranslationReader reader);
    static TranslationReader getTranslationReader();
    int32 loadTranslations() const;

    // Moves the other's sections into this one and gives up the caller's
    // reference to it (scripts stay behind).
    void merge(UIDescription* other);

    // What a parse would have done to the default scheme and the translator.
    // A parse off the GUI thread only records it here, and the GUI thread
    // applies it when it installs the description.
    enum Effects : uint32
    {
        kResetScheme = 0x01, // reset the default scheme's skin entries first
        kLoadTranslations = 0x02,
        kApplyScheme = 0x04,
    };
    void addPendingEffects(uint32 effects) { pendingEffects |= effects; }
    uint32 getPendingEffects() const { return pendingEffects; }
    // Applies and clears them: the scheme changes only where a default scheme
    // exists, as a parse on the GUI thread does.
    void applyPendingEffects();

    // Scheme section.
    bool hasScheme() const;
    void applyScheme(UScheme* scheme);
    bool getColor(const char* name, UColor& out) const;
    // The colour node of that name takes the colour; one is appended when
    // there is none.
    void setColor(const char* name, const UColor& color);
    bool removeColor(const char* name);
    FFontNode* findFont(const char* name) const;
    void addFont(FFontNode* node);

    // Definitions and templates.
    bool getDefinition(const char* name, int32& value) const;
    FTemplateNode* findTemplate(const char* name) const;
    // The same for a name that may or may not be a template (the builder
    // tries a view's name among other ways to make it): a miss is no
    // template the skin lacks, and the draw record does not count it.
    FTemplateNode* probeTemplate(const char* name) const;
    void resolveTemplates();

    // Writing as XML (fdescriptionwriter.h gives the levels). A companion,
    // when given, is told through changed() before and after; false when the
    // text could not be written. The file is written beside the old one and
    // takes its place only when complete.
    static constexpr int32 kXmlWriteBegins = 0x5758;
    static constexpr int32 kXmlWriteEnds = 0x5759;
    bool writeXml(FStream& stream, CmObject* companion = nullptr) const;
    bool writeXmlFile(const FNPath& path, CmObject* companion = nullptr) const;

    // Scripts.
    FTagNode* findScript(const char* name) const;
    UIScript* getScript(const char* name);
    void runOnLoad();

    // Resources (uiresources.cpp). Objects are made on the first request from
    // the files of the source and kept in their elements; answers carry no
    // reference for the caller. Anything missing or unreadable answers none,
    // silently, and is tried again at the next request.
    FBitmapNode* findBitmapNode(const char* name) const;
    FShapeNode* findShapeNode(const char* name) const;
    UBitmap* getBitmap(const char* name, bool applyMask);
    UBitmap* loadBitmapFile(FBitmapNode* node, bool applyMask);
    UBitmap* getBitmapOfNode(FBitmapNode* node, bool applyMask);
    // The first element holding the object lets go of it without releasing it.
    bool forgetBitmap(UBitmap* bitmap);
    // A cursor element of the name, else the standard cursor of the name.
    UCursor* getCursor(const char* name);
    UCursor* loadCursor(FCursorNode* node);
    UBitmapCollection* getCollection(const char* name);
    Veltraxon::IWindowShape* getShape(const char* name);
    // A new animation (the caller's reference) for the element of the name
    // over its film strip, else the built-in animation of the name.
    UAnimation* createAnimation(const char* name, CmObject* parameter, UBitmap* target);
    UBitmapFont* getBitmapFont(const char* name);
    UBitmap* getPreviewBitmap();
    // Adds the skin's preset files to the preset pool; presets whose name
    // the list already holds are passed over. The number added.
    int32 loadPresets();
    void loadAllResources();

private:
    FSkinNode* root;
    FFileSystem* source = nullptr;
    FPath* path = nullptr;
    uint32 pendingEffects = 0;
    // Standard cursors handed out by getCursor, one reference each.
    std::vector<UCursor*> standardCursors;
};
