#pragma once
// Palettes map colour indices to packed 0x00RRGGBB colours. UDibPalette is
// the palette of a BMP file, UPalette a reference-counted table for indexed
// screens, URgbPalette the identity palette of direct 24-bit colour. On this
// platform screens are never indexed: the palettes only hold and answer.

#include "gui/graphics/ucolor.h"

class UAbstractPalette : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UAbstractPalette, CmObject)

    virtual void realize() = 0;
    virtual uint32 getHandle() = 0;
    virtual int32 getCount() = 0;
    virtual int32 getUsedCount() = 0;
    virtual uint32 getColor(uint32 index) = 0;
    virtual bool getColorInto(int32 index, UColor& color) = 0;
    virtual int32 indexOf(uint32 color) = 0;
    virtual int32 allocateColor(uint32 color) = 0;
    virtual int32 releaseColor(uint32 color) = 0;
    virtual int32 setColor(uint32 color, uint32 index) = 0;
    virtual void setColorAndCount(uint32 color, uint32 index, int32 count) = 0;
    virtual int32 getRefCount(uint32 index) = 0;
    virtual int32 retain(uint32 index) = 0;
    virtual int32 release(uint32 index) = 0;
    using CmObject::release;
    using CmObject::retain;
};

class UDibPalette : public UAbstractPalette
{
    CM_DECLARE_CLASS_IDENTITY(UDibPalette, UAbstractPalette)

    explicit UDibPalette(int32 count);
    UDibPalette(const UDibPalette& other);
    UDibPalette& operator=(const UDibPalette&) = delete;
    ~UDibPalette() override;
    CmObject* clone() const override { return new UDibPalette(*this); }

    // The entries, for the BMP reader to fill; null when the count is below 1.
    uint32* getEntries() { return entries; }

    void realize() override {}
    uint32 getHandle() override { return 0; }
    int32 getCount() override { return count; }
    int32 getUsedCount() override { return count; }
    uint32 getColor(uint32 index) override { return index < uint32(count) ? entries[index] : 0; }
    bool getColorInto(int32 index, UColor& color) override;
    int32 indexOf(uint32 color) override;
    int32 allocateColor(uint32) override { return -1; }
    int32 releaseColor(uint32) override { return -1; }
    int32 setColor(uint32, uint32) override { return 0; }
    void setColorAndCount(uint32, uint32, int32) override {}
    int32 getRefCount(uint32) override { return 0; }
    int32 retain(uint32) override { return 0; }
    int32 release(uint32) override { return 0; }
    using CmObject::release;

private:
    uint32* entries = nullptr;
    int32 count = 0;
};

class UPalette : public UAbstractPalette
{
    CM_DECLARE_CLASS_IDENTITY(UPalette, UAbstractPalette)

    // Every entry white (0xFFFFFFFF) but entry 1, which is 0; no references.
    explicit UPalette(uint32 count = 256);
    UPalette(const UPalette& other);
    UPalette& operator=(const UPalette&) = delete;
    ~UPalette() override;
    CmObject* clone() const override { return new UPalette(*this); }

    bool isChanged() const { return changed; }
    void setChanged(bool state) { changed = state; }

    void realize() override {}
    uint32 getHandle() override { return handle; }
    int32 getCount() override { return int32(count); }
    int32 getUsedCount() override;
    uint32 getColor(uint32 index) override { return index < count ? entries[index] : 0; }
    bool getColorInto(int32, UColor&) override { return true; }
    int32 indexOf(uint32 color) override;
    // The entry of the colour with one more reference; 0, nothing retained,
    // when no entry holds it.
    int32 allocateColor(uint32 color) override;
    int32 releaseColor(uint32 color) override { return release(uint32(indexOf(color))); }
    int32 setColor(uint32 color, uint32 index) override;
    void setColorAndCount(uint32 color, uint32 index, int32 count) override;
    int32 getRefCount(uint32 index) override { return index < count ? counts[index] : 0; }
    int32 retain(uint32 index) override;
    // The release that brings an entry to 0 marks the palette changed.
    int32 release(uint32 index) override;
    using CmObject::release;

private:
    void store(uint32 color, uint32 index);

    uint32* entries = nullptr;
    int32* counts = nullptr;
    uint32 count = 0;
    bool changed = false;
    uint32 handle = 0;
};

class URgbPalette : public UAbstractPalette
{
    CM_DECLARE_CLASS_IDENTITY(URgbPalette, UAbstractPalette)

    URgbPalette() = default;
    URgbPalette(const URgbPalette& other) : UAbstractPalette(other), handle(other.handle) {}
    CmObject* clone() const override { return new URgbPalette(*this); }

    void realize() override {}
    uint32 getHandle() override { return handle; }
    int32 getCount() override { return 0x1000000; }
    int32 getUsedCount() override { return 0x1000000; }
    uint32 getColor(uint32 index) override { return index; }
    bool getColorInto(int32, UColor&) override { return true; }
    int32 indexOf(uint32 color) override { return int32(color); }
    int32 allocateColor(uint32 color) override { return int32(color); }
    int32 releaseColor(uint32) override { return 1; }
    int32 setColor(uint32, uint32) override { return 0; }
    void setColorAndCount(uint32, uint32, int32) override {}
    int32 getRefCount(uint32) override { return 1; }
    int32 retain(uint32) override { return 1; }
    int32 release(uint32) override { return 1; }
    using CmObject::release;

private:
    uint32 handle = 0;
};
