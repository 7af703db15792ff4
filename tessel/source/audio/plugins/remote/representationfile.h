#pragma once
// The reader of the remote-representation XML file. It fills the root whose
// vendor, name, version and host the document's "representation" element
// matches and skips the others; curve templates read anywhere in the file
// lend their segments to the curves that name them. Character data may come
// in pieces, so a text is gathered until its element ends.

#include "storage/xml/fxmlparser2.h"

#include <string>
#include <vector>

class RepresentationCurve;
class RepresentationDisplay;
class RepresentationNode;
class RepresentationRoot;

class RerurParser : public XmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(RerurParser, XmlHandler)

    // The root is not owned.
    explicit RerurParser(RepresentationRoot* root);
    RerurParser(const RerurParser&) = delete;
    ~RerurParser() override;

    void onStartElement(Veltraxon::INewXmlParser* parser, const char8* name,
                        const char8** attributes) override;
    void onEndElement(Veltraxon::INewXmlParser* parser, const char8* name) override;
    void onCharacterData(Veltraxon::INewXmlParser* parser, const char8* text, int32 length) override;

    // The "plugin" element's texts.
    const std::string& getClassId() const { return classId; }
    const std::string& getPluginName() const { return pluginName; }
    const std::string& getPluginVendor() const { return pluginVendor; }
    const std::string& getDate() const { return date; }
    const std::string& getOriginator() const { return originator; }
    const std::string& getComment() const { return comment; }
    int32 templateCount() const { return static_cast<int32>(templates.size()); }

    // Texts longer than this are cut: no outside file makes a text without bound.
    static constexpr size_t kMaxText = 4096;

private:
    enum TextState
    {
        kNoText = 0,
        kDate,
        kOriginator,
        kComment,
        kName
    };
    void startNode(RepresentationNode* node, const char8** attributes);
    void finishText();
    RepresentationCurve* findTemplate(const RepresentationCurve& curve) const;

    RepresentationRoot* root;
    RepresentationNode* current = nullptr;
    RepresentationDisplay* display = nullptr;
    RepresentationCurve* curve = nullptr;
    int32 templateNesting = 0;
    int32 textState = kNoText;
    std::string text;
    // Elements open inside a representation that does not match, its own included.
    int32 skipping = 0;
    bool inRepresentation = false;
    std::string classId;
    std::string pluginName;
    std::string pluginVendor;
    std::string date;
    std::string originator;
    std::string comment;
    std::vector<RepresentationCurve*> templates; // one reference each
};
