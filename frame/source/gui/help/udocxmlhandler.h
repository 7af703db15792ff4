#pragma once
// Reads a help-documents file into documentation entries: "doc" elements
// (optional "condition", "file", "title") and, inside them or before one,
// "translation" elements ("id", "file", "title") that replace title and file
// for one language. File names are taken inside the file's own folder;
// everything else is ignored.

#include "base/files/fnpath.h"
#include "storage/xml/fxmlparser2.h"

#include <vector>

class IHelpConditionEvaluator;
class UDocumentationEntry;

class UDocXmlHandler : public XmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(UDocXmlHandler, XmlHandler)

public:
    // Appends to `target` (a reference each); the evaluator may be null.
    UDocXmlHandler(std::vector<UDocumentationEntry*>& target, const FNPath& baseFolder,
                   IHelpConditionEvaluator* evaluator);
    // Releases an entry no end tag appended.
    ~UDocXmlHandler() override;

    void onStartElement(Veltraxon::INewXmlParser* parser, const char8* name,
                        const char8** attributes) override;
    void onEndElement(Veltraxon::INewXmlParser* parser, const char8* name) override;

    UDocumentationEntry* getCurrentEntry() const { return current; }

private:
    void startDoc(const char8** attributes);
    void startTranslation(const char8** attributes);
    // The path of the name inside the base folder (the caller's reference).
    FNPath* pathOf(const char8* name) const;
    void replaceCurrent(UDocumentationEntry* entry);

    std::vector<UDocumentationEntry*>& target;
    FNPath baseFolder;
    IHelpConditionEvaluator* evaluator;
    UDocumentationEntry* current = nullptr;
};
