#pragma once
// The list of what the host knows about every installed plug-in class, and
// the live-instance counters of the classes.
//
// The list is kept between runs in the settings file "QebPlugInfo", an XML
// archive of the record array: read once when the manager is made, written
// whole after every change and when the manager goes. Each write goes to a new
// file that replaces the old one only once it is on disk, so a crash while
// writing leaves the previous list.
//
// Counters number the instances of a class: a class's first instance is 1,
// and once its last instance is gone the numbering starts again at 1.
//
// One manager for the program, made on first use and ended by the scanner's
// terminator. GUI thread only.

#include "audio/plugins/scanner/qebpluginfo.h"
#include "base/containers/cmarray.h"

class ASlotFolder;
class CmContainer;
class FStream;

namespace Veltraxon
{
class String;
}

// What the plug-in list views ask of the plug-in information layer.
class IPlugInfoInformer
{
public:
    virtual int32 instanceCount(FComponentDescription* description) = 0;
    // Appends one CmString per place where the class is used.
    virtual void collectUsage(FComponentDescription* description, CmContainer& texts) = 0;
    virtual void rescan() = 0;
    // Column 0 the latency ("-" for none), column 1 the I/O text; false when
    // the class has no record or the column is another.
    virtual bool getColumnText(Veltraxon::String& text, FComponentDescription* description, int32 column)
    {
        (void)text, (void)description, (void)column;
        return false;
    }
    // The " latency=..." and " IO=..." attributes of a class's record, each
    // followed by a carriage return; 1.
    virtual int32 writeInfoAttributes(Veltraxon::String& text, FComponentDescription* description)
    {
        (void)text, (void)description;
        return 1;
    }
    virtual int32 compareInfos(FComponentDescription* a, FComponentDescription* b, int32 column,
                               bool descending)
    {
        (void)a, (void)b, (void)column, (void)descending;
        return 0;
    }

protected:
    ~IPlugInfoInformer() = default;
};

class QebPlugInfoManager : public IPlugInfoInformer, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebPlugInfoManager, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr const char16* kFileName = u"QebPlugInfo";
    static constexpr const char* kRootName = "QebPlugInfo";

    // The one manager, made (and its list read) on first use.
    static QebPlugInfoManager& instance();
    // Writes the list and ends the manager; the next use makes a new one.
    static void shutDown();

    // IPlugInfoInformer
    int32 instanceCount(FComponentDescription* description) override;
    // Instruments: the mixer's instrument rack slots that hold the class
    // ("Synth Slot %d", from 1). The mixer's channels do not hold their
    // slots yet, so no channel use is found.
    void collectUsage(FComponentDescription* description, CmContainer& texts) override;
    // The rack slots holding the class, as collectUsage lists them; the list
    // takes the new texts by its ownership rule.
    static void collectRackUsage(const ASlotFolder& rack, const Veltraxon::FUID& classId, CmContainer& texts);
    // Without the second-generation plug-in manager there is no other
    // folder to search: the scanner's start-up pass looks at the classes again.
    void rescan() override;
    bool getColumnText(Veltraxon::String& text, FComponentDescription* description, int32 column) override;
    int32 writeInfoAttributes(Veltraxon::String& text, FComponentDescription* description) override;
    // By latency (column 0) or the I/O texts ignoring case (column 1); a
    // class without a record comes first. Any other column gives 1.
    int32 compareInfos(FComponentDescription* a, FComponentDescription* b, int32 column,
                       bool descending) override;

    // The plug-in paths button is enabled only while the second-generation
    // plug-in manager exists (which this system does not bring).
    bool isPathsControlEnabled() const;

    // Records -------------------------------------------------------------
    QebPlugInfo* findInfo(const Veltraxon::FUID& classId) const;
    bool hasInfo(const Veltraxon::FUID& classId) const { return findInfo(classId) != nullptr; }
    // Takes the record over, replacing one of the same class, and writes the
    // list; whether the list reached the disk.
    bool replaceInfo(QebPlugInfo* record);
    // Takes the record of the class out of the list (and writes the list).
    bool removeInfo(const Veltraxon::FUID& classId);
    // The class's record with a reference for the caller, or null. A record
    // that still carries the scanning mark describes nothing.
    QebPlugInfo* getInfo(FComponentDescription* description) const;
    // Classes whose scan never came back: their record kept the mark.
    bool isFailed(const Veltraxon::FUID& classId) const;
    const CmArray& getInfos() const { return infos; }

    // "Multi (n)" for instruments with more than one output, else the output
    // arrangement's name, or "in / out" with "-" for an arrangement without
    // speakers; false for no record.
    static bool ioText(const QebPlugInfo* record, Veltraxon::String& text);

    // Instance counters ---------------------------------------------------
    // Live and created count + 1 (a new counter starts at 1 and 1); answers
    // the live count.
    int32 countInstance(FComponentDescription* description);
    // The created count; 0 without a counter.
    int32 instanceTotal(FComponentDescription* description) const;
    // Live count - 1; at 0 the counter goes, so numbering starts again.
    int32 releaseInstance(FComponentDescription* description);

    // The same by class identifier, for holders that keep only the class
    // (the plug-in device): a use is an instance, the usage serial is the
    // created count.
    void addUse(const Veltraxon::FUID& classId);
    void removeUse(const Veltraxon::FUID& classId);
    int32 useCount(const Veltraxon::FUID& classId) const;
    int32 usageSerial(const Veltraxon::FUID& classId) const;

    // The command of the second-generation plug-in paths button ('Qeb2').
    static constexpr int32 kPathsCommandTag = ('Q' << 24) | ('e' << 16) | ('b' << 8) | '2';
    // A set value of that tag opens the paths window, when the
    // second-generation plug-in manager is installed.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Reads the list file again in place of the list held (tests, rescans).
    void reload();
    // Appends the valid records of a list file's bytes to `list` (owning),
    // a later record of a class replacing an earlier one; whether the bytes
    // were a readable list.
    static bool readList(FStream* stream, CmArray& list);
    // Writes the list file; whether it reached the disk.
    bool save();

    QebPlugInfoManager(const QebPlugInfoManager&) = delete;
    QebPlugInfoManager& operator=(const QebPlugInfoManager&) = delete;

private:
    QebPlugInfoManager();
    ~QebPlugInfoManager() override;

    ComponentInstanceCounter* findCounter(const Veltraxon::FUID& classId) const;
    int32 countInstance(FComponentDescription* description, const Veltraxon::FUID& classId);
    int32 releaseInstance(const Veltraxon::FUID& classId);

    CmArray infos{0, 10};
    CmArray counters{0, 10};
};
