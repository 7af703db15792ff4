#pragma once
// The stereo panner views of a channel strip, over the value proxies of its
// panner device (`panX`, `panX2`, `stereoPanType`):
// - QebStereoPanner follows the stereo mode: two sliders for the dual mode
//   (0), a range between the two positions that it draws and drags itself in
//   the combined mode (1), one balance slider in mode 2;
// - QebStereoStdPanner is a plain one-slider panner;
// - QebStereoDisplayPanner shows the positions as text.
// The panner control and the display offer the modes the stereo pan type
// value allows in their context menu. A value that announces its going away
// is forgotten; the combined mode draws nothing while any is missing.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/urect.h"

class UBitmap;
class UMenu;

class QebStereoPanner : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(QebStereoPanner, UControl)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kStyle = 64;
    static constexpr int32 kLightStripStyle = 0x20040;

    QebStereoPanner(const Veltraxon::Rect& frame, int32 style, UValue* left, UValue* right, UValue* mode,
                    UBitmap* handle, UBitmap* background);
    QebStereoPanner(const QebStereoPanner&) = delete;
    QebStereoPanner& operator=(const QebStereoPanner&) = delete;
    ~QebStereoPanner() override;

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;

    int32 getMode() const;
    const URect& getRange() const { return range; }
    bool isReversed() const { return reversed; }
    int32 getStyle() const { return style; }
    UValue* getLeft() const { return left; }
    UValue* getRight() const { return right; }
    UValue* getModeValue() const { return mode; }

    // The mode items of the context menu, the current one checked.
    static void addModeItems(UMenu* menu, UValue* mode, CmObject* target);
    // Shift and option held on a click: the bypass of the device owning the
    // value, switched. False when there is none.
    static bool switchBypassOf(UValue* value);

private:
    void layOut();
    void computeRange();
    void paint(UDrawDevice& port);
    void forget(UValue*& value);
    // The end a click or the wheel at x works on: true for the left position.
    bool leftEndAt(int32 x) const;
    void dragRange(const Veltraxon::Point& where);

    int32 resetLeft = 0;
    int32 resetRight = 0;
    UValue* left = nullptr;
    UValue* right = nullptr;
    UValue* mode = nullptr;
    URect range;
    UBitmap* handle = nullptr;
    UBitmap* background = nullptr;
    int32 style = kStyle;
    bool reversed = false;
};

class QebStereoStdPanner : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(QebStereoStdPanner, UControl)
    CmObject* clone() const override { return nullptr; }

public:
    QebStereoStdPanner(const Veltraxon::Rect& frame, int32 style, UValue* left, UBitmap* handle,
                       UBitmap* background, const UPoint& backgroundOrigin);
    QebStereoStdPanner(const QebStereoStdPanner&) = delete;
    QebStereoStdPanner& operator=(const QebStereoStdPanner&) = delete;

    bool onMouseDown(const Veltraxon::Point& where) override;
};

class QebStereoDisplayPanner : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebStereoDisplayPanner, UView)
    CmObject* clone() const override { return nullptr; }

public:
    QebStereoDisplayPanner(const Veltraxon::Rect& frame, UValue* left, UValue* right, UValue* mode);
    QebStereoDisplayPanner(const QebStereoDisplayPanner&) = delete;
    QebStereoDisplayPanner& operator=(const QebStereoDisplayPanner&) = delete;
    ~QebStereoDisplayPanner() override;

    bool onMouseDown(const Veltraxon::Point& where) override;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;

private:
    void layOut();

    UValue* left = nullptr;
    UValue* right = nullptr;
    UValue* mode = nullptr;
};
