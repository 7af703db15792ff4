#pragma once
// The controller of a window that views a text file in a UTextStreamViewer
// (the view named "editView" of its description): "openFile" shows another
// file, "saveFile" writes the viewed text to a file the user picks, and the
// window's title follows the file's name. Saving goes to a new file beside
// the target that replaces it only once it is complete, so that saving onto
// the viewed file itself, or a failed write, loses nothing.

#include "base/containers/cmlinkedlist.h"
#include "gui/values/uvaluecontainer.h"

class FFileType;
class FPath;
class FStream;
class UTextStreamViewer;

class UTextEditController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UTextEditController, UValueContainer)

    static constexpr int32 kOpenFileTag = 0;
    static constexpr int32 kSaveFileTag = 1;

    explicit UTextEditController(FStream* stream);
    UTextEditController(const UTextEditController& other);
    UTextEditController& operator=(const UTextEditController&) = delete;
    CmObject* clone() const override { return new UTextEditController(*this); }
    ~UTextEditController() override;

    // "Text File": txt.
    static FFileType& getTextFileType();

    void addFileType(FFileType* type);
    void setStream(FStream* newStream);
    FStream* getStream() const { return stream; }
    UTextStreamViewer* getViewer() const { return viewer; }
    // The window's title: the text, or without one the file's name (the
    // translated "Untitled" for a stream that is no file).
    void updateTitle(const char16* text);

    UView* createView(const char8* name, FViewNode* node) override;
    bool notify(FMessage& message) override;
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    // Writes the viewed text to the path; false (target untouched) when any
    // step fails.
    bool saveTo(FPath* target);

private:
    void openFile();
    void saveFile();

    FStream* stream = nullptr;
    UTextStreamViewer* viewer = nullptr;
    CmLinkedList fileTypes;
};
