#pragma once
// Schemes that change the look of a group of windows without copying a whole
// scheme. The system scheme is a full scheme whose data fonts answer the
// message font. A delegating scheme forwards its lookups and most elements to
// another scheme (the delegate, held by a reference for the delegating
// scheme's whole life), so it always shows the delegate's present look, skin
// changes included; the elements it inherits run in its own class and reach
// the delegate's pens, brushes and fonts through the forwarded getters. The
// dialog scheme answers the dialog background for the window background and
// the tab font for the label font.

#include "gui/schemes/uscheme.h"

class USystemScheme : public UScheme
{
    CM_DECLARE_CLASS(USystemScheme, UScheme)

    USystemScheme() = default;
    USystemScheme(const USystemScheme& other) = default;
    // 4 ("data") and 5 ("smalldata") answer font 0 ("message").
    const UFont& getFont(int32 index) const override;
};

class UDelegatingScheme : public UScheme
{
    CM_DECLARE_CLASS(UDelegatingScheme, UScheme)

    // A delegating scheme needs a delegate: without one it answers the
    // plain scheme's defaults.
    explicit UDelegatingScheme(UScheme* delegate = nullptr);
    UDelegatingScheme(const UDelegatingScheme& other);
    ~UDelegatingScheme() override;

    UScheme* getDelegate() const { return delegate; }

    const UColor& getColor(int32 index) const override;
    const UBrush& getBrush(int32 index) const override;
    const UPen& getPen(int32 index) const override;
    const UFont& getFont(int32 index) const override;
    bool findColor(const char* name, UColor& out) const override;
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override;
    bool drawElement(UDrawPort* port, const URect& rect, int32 element, const char16* text) override;
    int32 getMetric(int32 index) const override;
    void setMetric(int32 index, int32 value) override;

    void drawListFrame(UDrawPort* port, const URect& rect, bool active) override;
    void drawGroupBox(UDrawPort* port, const URect& rect, const char16* text) override;
    void drawInsetGroupBox(UDrawPort* port, const URect& rect, const char16* text) override;
    void drawBevelButton(UDrawPort* port, const URect& rect, const char16* text) override;
    void drawBevelButtonOn(UDrawPort* port, const URect& rect, const char16* text, bool flag) override;
    void drawInactiveListFrame(UDrawPort* port, const URect& rect) override;
    void drawTextFieldFrame(UDrawPort* port, const URect& rect) override;
    void drawButtonFace(UDrawPort* port, const URect& rect) override;
    void drawButtonFacePressed(UDrawPort* port, const URect& rect) override;
    void drawTabPane(UDrawPort* port, const URect& rect, bool north) override;
    void drawTab(UDrawPort* port, const URect& rect, bool front, bool flag) override;
    void drawBottomTab(UDrawPort* port, const URect& rect, bool front, bool flag) override;
    void drawSeparator(UDrawPort* port, const URect& rect) override;
    void drawDataField(UDrawPort* port, const URect& rect, bool sidesOnly) override;
    void drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text) override;
    void drawProgressBar(UDrawPort* port, const URect& rect, float fraction, const char16* text,
                         const UBrush& bar, const UFont& font) override;
    void drawRaisedFrame(UDrawPort* port, const URect& rect, int32 unused) override;
    void drawTriangle(UDrawPort* port, const URect& rect, bool pointsDown) override;
    void measureMenuItem(const UMenuItemLook& item, UPoint& size) override;
    void drawMenuItem(const UMenuItemLook& item, UDrawPort* port, const URect& rect, int32 flags) override;

    // Refreshing the delegate refreshes this scheme: both change nothing.
    bool updateColors() override { return false; }
    bool updateFonts() override { return false; }

private:
    UScheme* delegate;
};

class UDialogScheme : public UDelegatingScheme
{
    CM_DECLARE_CLASS(UDialogScheme, UDelegatingScheme)

    explicit UDialogScheme(UScheme* delegate = nullptr) : UDelegatingScheme(delegate) {}
    UDialogScheme(const UDialogScheme& other) = default;

    // 17 ("windowback") asks the delegate's 18 ("dialogback").
    const UColor& getColor(int32 index) const override;
    const UBrush& getBrush(int32 index) const override;
    const UPen& getPen(int32 index) const override;
    // 1 ("label") asks the delegate's 10 ("tab").
    const UFont& getFont(int32 index) const override;
};
