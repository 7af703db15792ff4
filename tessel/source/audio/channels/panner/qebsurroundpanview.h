#pragma once
// The panner as a picture in a channel strip: QebExtPannerView shows the
// panner's background and opens (double click) and closes (option-click)
// its plug-in editor; QebSurroundPanView adds a joy pad that moves the
// surround position in two dimensions. Shift-option-click switches the
// panner's bypass on either and still reaches the pad.

#include "gui/controls/ujoypad.h"
#include "gui/views/uview.h"

class QebCtrlPanner;
class UBitmap;

class QebExtPannerView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebExtPannerView, UView)
    CmObject* clone() const override { return nullptr; }

public:
    QebExtPannerView(const Veltraxon::Rect& frame, QebCtrlPanner* panner, UBitmap* background);
    QebExtPannerView(const QebExtPannerView&) = delete;
    QebExtPannerView& operator=(const QebExtPannerView&) = delete;

    bool onMouseDown(const Veltraxon::Point& where) override;
    QebCtrlPanner* getPanner() const { return panner; }

private:
    QebCtrlPanner* panner;
};

class QebPannerJoyPad : public UBitmapJoyPad
{
    CM_DECLARE_CLASS_IDENTITY(QebPannerJoyPad, UBitmapJoyPad)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kStyle = 0x600;
    QebPannerJoyPad(const Veltraxon::Rect& frame, UValue* x, UValue* y, UBitmap* handle, UBitmap* background,
                    const UPoint& origin)
        : UBitmapJoyPad(frame, x, y, handle, background, origin, kStyle)
    {
    }
};

class QebSurroundPanView : public QebExtPannerView
{
    CM_DECLARE_CLASS_IDENTITY(QebSurroundPanView, QebExtPannerView)
    CmObject* clone() const override { return nullptr; }

public:
    QebSurroundPanView(const Veltraxon::Rect& frame, UBitmap* background, UBitmap* handle,
                       const UPoint& inset, QebCtrlPanner* panner, UValue* x, UValue* y, UValue* z);
    QebSurroundPanView(const QebSurroundPanView&) = delete;
    QebSurroundPanView& operator=(const QebSurroundPanView&) = delete;
    ~QebSurroundPanView() override;

    void update(CmObject* sender, int32 code) override;
    QebPannerJoyPad* getPad() const { return pad; }

private:
    UValue* xValue;
    UValue* yValue;
    UValue* zValue;
    QebPannerJoyPad* pad = nullptr;
};
