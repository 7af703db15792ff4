#pragma once
// A document window and a floating panel showing one buffer in a text
// editor view over their whole content. Both answer "ModelCompare": whether
// their view shows the buffer asked about.

#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"

class UFont;
class UTextEditorBuffer;

class UTextEditorWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(UTextEditorWindow, UDocWindow)

    static constexpr int32 kWindowStyle = 0x30FB;

    // A new buffer when null; the font only when given.
    UTextEditorWindow(const URect& rect, const char16* title, UTextEditorBuffer* buffer, int32 viewStyle,
                      const UFont* font);
    void setFont(const UFont& font);
    bool notify(FMessage& message) override;
};

class UTextEditorPanel : public UPanel
{
    CM_DECLARE_CLASS_IDENTITY(UTextEditorPanel, UPanel)

    UTextEditorPanel(const URect& rect, const char16* title, UTextEditorBuffer* buffer, int32 viewStyle,
                     const UFont* font);
    void setFont(const UFont& font);
    bool notify(FMessage& message) override;
};
