#pragma once
// Window shapes. A window keeps one shape and asks it to apply itself when it
// is set and to update itself whenever the window's size changes. The plain
// shape is the window's rectangle; the complex shape describes the window as
// areas placed relative to its edges and keeps them as views of an invisible
// container, so the ordinary attachment rules make them follow the window's
// size. Whether a shape changes the platform window's outline is left to the
// platform: on X11 nothing reads it yet.

#include "base/object/funknown.h"
#include "gui/views/uview.h"

#include <atomic>

class UWindow;

namespace Veltraxon
{

class IWindowShape : public FUnknown
{
public:
    virtual void apply(UWindow* window) = 0;
    virtual void update(UWindow* window) = 0;

    static const FUID iid;

protected:
    ~IWindowShape() = default;
};

} // namespace Veltraxon

// The reference counting and interface query both shapes share.
class UWindowShapeBase : public Veltraxon::IWindowShape
{
public:
    UWindowShapeBase() = default;
    UWindowShapeBase(const UWindowShapeBase&) = delete;
    UWindowShapeBase& operator=(const UWindowShapeBase&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

protected:
    virtual ~UWindowShapeBase() = default;

private:
    std::atomic<int32> refCount{1};
};

// The window's rectangle.
class UWindowShape : public UWindowShapeBase
{
public:
    void apply(UWindow* window) override;
    void update(UWindow*) override {}
};

// One area of a complex shape: a view holding the area's own shape.
class UShapeArea : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UShapeArea, UView)

    // Takes over the caller's reference to `shape` (null allowed).
    UShapeArea(const Veltraxon::Rect& frame, Veltraxon::IWindowShape* shape);
    UShapeArea(const UShapeArea&) = delete;
    UShapeArea& operator=(const UShapeArea&) = delete;
    ~UShapeArea() override;
    CmObject* clone() const override { return nullptr; }

    Veltraxon::IWindowShape* getShape() const { return shape; }

private:
    Veltraxon::IWindowShape* shape;
};

class UComplexWindowShape : public UWindowShapeBase
{
public:
    UComplexWindowShape();
    // Lays the areas out on the window's frame.
    void apply(UWindow* window) override;
    void update(UWindow* window) override { apply(window); }

    // Takes over the caller's reference to `shape`. `attachment` holds the
    // view attachment bits (0x400 right, 0x800 bottom place the area against
    // the container's right or bottom edge first); `offset` then moves it.
    void addArea(Veltraxon::IWindowShape* shape, uint16 attachment, const Veltraxon::Point* offset);

    UView* getAreaView() const { return areaView; }

protected:
    ~UComplexWindowShape() override;

private:
    UView* areaView;
};
