// The foundation's hot paths (object archives, memory streams, packed resource
// files, the XML archive and parser), each measured against an outside
// reference in the same run: libexpat on the same bytes, zip and tar on the
// same folder, an snprintf loop writing the same lines, hand-written
// serialisation as the floor of the binary archives.
//
// Every iteration runs our code and its reference back to back, so that load
// from other processes falls on both; the figure that counts is the ratio of
// the two, not a time. Each benchmark repeats five times, and the summary at
// the end prints the median ratio of every target beside its limit. Sizes run
// at a quarter, half, once and twice the size each target names, so that
// growth shows as a rising cost per item. Pin the program to one core
// (`taskset -c N`) for steady figures.
//
// The program needs zip and tar (`./dev deps` installs them); without either it
// says so and stops rather than print a ratio without its reference.

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/compression/pzlibengine.h"
#include "storage/xml/fxmlarchive.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/fxmlparser.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// In-process figures count this thread's processor time (user and system, so
// page faults are in), which other processes on the same core do not disturb.
struct Clock
{
    using time_point = double;
    // Returns seconds as a plain double, so spans are simple subtractions and sums. The clock
    // counts the calling thread alone: work done in another thread or in a child process does not
    // show here, which is why the packing benchmarks use wallNow and processorTime instead.
    static double now()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    }
};

// Takes a start value from Clock::now; a start taken from wallNow belongs to another clock and
// must be subtracted from another wallNow.
double since(double start)
{
    return Clock::now() - start;
}

double wallNow()
{
    timespec time{};
    // The monotonic clock does not jump when the system's date is set, so the difference of two
    // readings is real elapsed time, waiting on the disk included.
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// Processor time of this process or of its waited-for children.
double processorTime(int who)
{
    // Pass RUSAGE_SELF or RUSAGE_CHILDREN. The figure is a running total since the process began,
    // so callers take it before and after and subtract. Children count only once they have been
    // waited for.
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// An odd number, so that the median of a full set of samples is one of the measured values and not
// the mean of two.
constexpr int kRepetitions = 5;

// ---------------------------------------------------------------------------
// The summary: one sample per repetition under a key such as "xml.read/12".

std::map<std::string, std::vector<double>>& samples()
{
    // A local static is built on first use, so the order in which globals are set up does not
    // matter.
    static std::map<std::string, std::vector<double>> all;
    return all;
}

void record(const std::string& key, double value)
{
    // operator[] makes an empty list for a new key, so a key exists as soon as one sample does.
    samples()[key].push_back(value);
}

// The summary looks its samples up by the very text made here: keyOf("binwrite.ratio", 100000)
// gives "binwrite.ratio/100000". Changing a name here or a size in the registrations leaves the
// matching summary row without a value.
std::string keyOf(const char* name, int64_t size)
{
    return std::string(name) + "/" + std::to_string(size);
}

// Takes its list by value because it sorts it; the caller's order stays as it was. For 3, 1, 2 the
// middle index is 1 and the result 2; for 4, 1, 3, 2 it is the mean of 2 and 3, so 2.5.
double median(std::vector<double> values)
{
    // Minus one stands for no samples. The measured times and ratios are not negative, so
    // printSummary can tell the two apart.
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianOf(const std::string& key)
{
    // Uses find and not operator[], so that asking for a benchmark that did not run adds no empty
    // entry to the samples.
    const auto found = samples().find(key);
    return found == samples().end() ? -1 : median(found->second);
}

// ---------------------------------------------------------------------------
// Object archives: a small object of two numbers, the shape of most records.

class BenchPoint : public CmObject
{
    CM_DECLARE_CLASS(BenchPoint, CmObject)
    BenchPoint() = default;
    BenchPoint(const BenchPoint&) = default;
    BenchPoint(int32 x, int32 y) : x(x), y(y) {}

    // Two int32 values, eight bytes in all. writeRecordsByHand puts the same size and the same
    // order into its records, so a new field here has to be added there and in readRecordsByHand
    // too, or the floor no longer measures the same work.
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        return stream->writeInt32(x) && stream->writeInt32(y);
    }
    // Must read in the order writeBinary writes. The && stops at the first failed read, which
    // leaves y as it was.
    bool readBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        return stream->readInt32(x) && stream->readInt32(y);
    }

    int32 x = 0;
    int32 y = 0;
};
CM_IMPLEMENT_CLASS(BenchPoint, CmObject, 1);

// The points lie among other allocations, as a document's objects do in a
// heap in use: each comes after a block of 16 to 240 bytes that is freed
// again. Made one after the other in a fresh heap they would sit side by
// side, and how far apart they lie would then depend on what a benchmark ran
// before (sizes that reuse the holes of the last size spread further than the
// same count made first), so the per-size figures and the growth figure
// would measure different layouts.
std::vector<BenchPoint*> makePoints(int32 count)
{
    std::vector<BenchPoint*> points;
    // Both lists get their room before the loop, so that no growing vector allocates between the
    // points and disturbs the layout.
    points.reserve(static_cast<size_t>(count));
    std::vector<void*> gaps;
    gaps.reserve(static_cast<size_t>(count));
    // The fixed seed gives the same run of gap sizes in every call, so repetitions of one size ask
    // the heap for the same blocks in the same order.
    std::mt19937 random(1234);
    std::uniform_int_distribution<size_t> gap(1, 15);
    for (int32 i = 0; i < count; ++i)
    {
        gaps.push_back(std::malloc(gap(random) * 16));
        points.push_back(new BenchPoint(i, -i));
    }
    // The gaps are freed only after the last point is made. Freed inside the loop, a block could
    // be handed straight back for the next gap or point, and the points would move together again.
    for (void* block : gaps)
        std::free(block);
    return points;
}

// Gives up the one reference that each new point starts with. Clearing the list keeps released
// pointers from being used again.
void releaseAll(std::vector<BenchPoint*>& points)
{
    for (BenchPoint* point : points)
        point->releaseRef();
    points.clear();
}

// A stream with room for `bytes`, so that the archive's own cost is measured,
// not the stream's growth (that has a benchmark of its own).
void presize(FMemoryStream& stream, int64 bytes)
{
    // After this the stream's size is the room asked for and not what has been written, so a
    // reader of such a stream has to know how many records to expect; SimpleArchive reads exactly
    // count objects.
    stream.setSize(bytes);
    stream.rewind();
}

// The floor: the records of unshared objects as the tagged archive lays them
// out (class record once, then class reference, size and data), copied by hand.
size_t writeRecordsByHand(const std::vector<BenchPoint*>& points, std::vector<uint8>& out)
{
    // sizeof counts the closing zero as well, so the name takes 11 bytes in the record, and the
    // length written before it is 11.
    static const char name[] = "BenchPoint";
    // The buffer must already be large enough, since nothing here checks its end. The first record
    // takes 33 bytes (4 + 4 + 11 + 2 + 12) and each later one 16, so n points need 16n + 17; the
    // callers allow 24n + 4096.
    uint8* p = out.data();
    auto put = [&p](int32 value)
    {
        // Copies through memcpy because p is not aligned to four bytes after the 11-byte name and
        // the two bytes behind it.
        std::memcpy(p, &value, 4);
        p += 4;
    };
    bool first = true;
    for (const BenchPoint* point : points)
    {
        if (first)
        {
            // Minus one marks a record that carries the class name. Later records hold 0x80000000
            // in this place, and that is how the reader tells the two kinds apart.
            put(-1);
            put(static_cast<int32>(sizeof name));
            std::memcpy(p, name, sizeof name);
            p += sizeof name;
            *p++ = 1;
            *p++ = 0;
            first = false;
        }
        else
            put(static_cast<int32>(0x80000000u));
        // The size of the data that follows: two values of four bytes.
        put(8);
        put(point->x);
        put(point->y);
    }
    // The number of bytes used. The callers cut their buffer down to it, because readRecordsByHand
    // takes the end of the buffer as the end of the records.
    return static_cast<size_t>(p - out.data());
}

// Reads what writeRecordsByHand wrote, making one object per record.
void readRecordsByHand(const uint8* data, size_t size, std::vector<CmObject*>& objects)
{
    // Trusts its input to be whole records: the end is tested between records and not within one.
    const uint8* p = data;
    const uint8* end = data + size;
    auto get = [&p]()
    {
        int32 value;
        std::memcpy(&value, p, 4);
        p += 4;
        return value;
    };
    while (p < end)
    {
        // The right side of += is evaluated before p is read, so the inner get has already moved p
        // past the length when the name and its two extra bytes are added. For the first record
        // that is 4 for the marker, 4 for the length and 11 + 2, which leaves p at byte 21, on the
        // data size.
        if (get() == -1) p += static_cast<size_t>(get()) + 2;
        get();
        const int32 x = get();
        const int32 y = get();
        // Allocates an object per record just as the archives must, so the floor includes the cost
        // of making objects and the difference is the archive's own.
        objects.push_back(new BenchPoint(x, y));
    }
}

void releaseObjects(std::vector<CmObject*>& objects)
{
    // The null test is needed because the read loops append whatever readObject returns without
    // looking at it.
    for (CmObject* object : objects)
        if (object) object->releaseRef();
    objects.clear();
}

// Shared records (identity kept, as containers write their elements) against
// unshared records and the hand-written floor, written into memory.
void BinaryArchiveWrite(benchmark::State& state)
{
    // The argument of the registration, 25000 to 200000 objects.
    const auto count = static_cast<int32>(state.range(0));
    std::vector<BenchPoint*> points = makePoints(count);
    // Room for 24 bytes per object where the hand-written layout needs 16, plus a fixed margin for
    // what is written once.
    const int64 room = int64(count) * 24 + 4096;
    std::vector<uint8> floorBytes(static_cast<size_t>(room));
    double shared = 0, unshared = 0, floor = 0;
    bool ok = true;
    for (auto _ : state)
    {
        {
            FMemoryStream stream;
            presize(stream, room);
            const auto start = Clock::now();
            {
                // The inner block ends the archive's life before the clock is read, so whatever
                // its destructor does is counted as part of writing.
                FNewArchive archive(&stream, true);
                for (BenchPoint* point : points)
                    ok = archive.writeObject(point, true) && ok;
            }
            shared += since(start);
        }
        {
            FMemoryStream stream;
            presize(stream, room);
            const auto start = Clock::now();
            {
                FNewArchive archive(&stream, true);
                for (BenchPoint* point : points)
                    ok = archive.writeObject(point, false) && ok;
            }
            unshared += since(start);
        }
        {
            const auto start = Clock::now();
            // The floor writes into one buffer that is reused by every iteration, so it pays for
            // no allocation. DoNotOptimize keeps the compiler from dropping a result that nobody
            // reads.
            benchmark::DoNotOptimize(writeRecordsByHand(points, floorBytes));
            floor += since(start);
        }
    }
    releaseAll(points);
    if (!ok) state.SkipWithError("the archive failed to write");
    // Turns summed seconds into nanoseconds per object. With 5 iterations of 25,000 objects, a sum
    // of 0.0125 s gives 0.0125 * 1e9 / 5 / 25000 = 100 ns.
    const double perObject = 1e9 / double(state.iterations()) / count;
    state.counters["shared_ns"] = shared * perObject;
    state.counters["unshared_ns"] = unshared * perObject;
    state.counters["floor_ns"] = floor * perObject;
    state.counters["shared/unshared"] = shared / unshared;
    state.counters["shared/floor"] = shared / floor;
    // The ratio is judged against its limit; the nanoseconds below are kept so that printSummary
    // can divide the figure at 200,000 by the one at 25,000.
    record(keyOf("binwrite.ratio", count), shared / unshared);
    record(keyOf("binwrite.shared.ns", count), shared * perObject);
}

// Reading back the same records.
void BinaryArchiveRead(benchmark::State& state)
{
    const auto count = static_cast<int32>(state.range(0));
    std::vector<BenchPoint*> points = makePoints(count);
    // Both streams are filled once, outside the clock, and then rewound for every pass, so each
    // iteration reads identical bytes.
    FMemoryStream sharedBytes, unsharedBytes;
    {
        FNewArchive archive(&sharedBytes, true);
        for (BenchPoint* point : points)
            archive.writeObject(point, true);
    }
    {
        FNewArchive archive(&unsharedBytes, true);
        for (BenchPoint* point : points)
            archive.writeObject(point, false);
    }
    std::vector<uint8> floorBytes(static_cast<size_t>(int64(count) * 24 + 4096));
    // The argument is worked out first, while the buffer still has its full room; the resize then
    // only cuts off the unused tail.
    floorBytes.resize(writeRecordsByHand(points, floorBytes));
    // The originals can go now: the streams and the floor hold the data as bytes.
    releaseAll(points);

    std::vector<CmObject*> objects;
    // Reserved once and emptied by releaseObjects, which keeps the capacity, so appending does not
    // reallocate inside the timed parts.
    objects.reserve(static_cast<size_t>(count));
    double shared = 0, unshared = 0, floor = 0;
    bool ok = true;
    for (auto _ : state)
    {
        // Pass 0 reads the shared records and pass 1 the unshared ones. The flag given to
        // readObject has to match the one the stream was written with.
        for (int pass = 0; pass < 2; ++pass)
        {
            FMemoryStream& bytes = pass == 0 ? sharedBytes : unsharedBytes;
            bytes.rewind();
            const auto start = Clock::now();
            {
                FNewArchive archive(&bytes, false);
                for (int32 i = 0; i < count; ++i)
                    objects.push_back(archive.readObject("BenchPoint", pass == 0));
                ok = ok && archive.getError() == 0;
            }
            (pass == 0 ? shared : unshared) += since(start);
            // Released after the clock is read, so the cost of destroying the objects is in none
            // of the three figures.
            releaseObjects(objects);
        }
        const auto start = Clock::now();
        readRecordsByHand(floorBytes.data(), floorBytes.size(), objects);
        floor += since(start);
        releaseObjects(objects);
    }
    if (!ok) state.SkipWithError("the archive failed to read");
    const double perObject = 1e9 / double(state.iterations()) / count;
    state.counters["shared_ns"] = shared * perObject;
    state.counters["unshared_ns"] = unshared * perObject;
    state.counters["floor_ns"] = floor * perObject;
    state.counters["shared/unshared"] = shared / unshared;
    state.counters["shared/floor"] = shared / floor;
    record(keyOf("binread.ratio", count), shared / unshared);
}

// A CmArray written whole and read back, as documents hold their objects.
void CmArrayArchive(benchmark::State& state)
{
    const auto count = static_cast<int32>(state.range(0));
    auto* array = new CmArray(count, 10);
    // With ownership set, the array answers for its elements: the points added below are released
    // nowhere else in this function.
    array->ownership = 1;
    for (int32 i = 0; i < count; ++i)
        array->add(new BenchPoint(i, -i));
    // This stream is not presized, because it is filled once and outside the clock.
    FMemoryStream bytes;
    {
        FNewArchive archive(&bytes, true);
        archive.writeObject(array, true);
    }
    std::vector<uint8> floorBytes(static_cast<size_t>(int64(count) * 24 + 4096));
    {
        // These pointers are borrowed from the array and get no reference of their own, so the
        // list is simply dropped at the end of the block.
        std::vector<BenchPoint*> points;
        for (int32 i = 0; i < count; ++i)
            points.push_back(static_cast<BenchPoint*>(array->at(i)));
        floorBytes.resize(writeRecordsByHand(points, floorBytes));
    }

    std::vector<CmObject*> objects;
    objects.reserve(static_cast<size_t>(count));
    double write = 0, read = 0, floor = 0;
    bool ok = true;
    for (auto _ : state)
    {
        {
            FMemoryStream stream;
            presize(stream, int64(count) * 24 + 4096);
            const auto start = Clock::now();
            {
                FNewArchive archive(&stream, true);
                ok = archive.writeObject(array, true) && ok;
            }
            write += since(start);
        }
        bytes.rewind();
        CmObject* copy = nullptr;
        const auto start = Clock::now();
        {
            FNewArchive archive(&bytes, false);
            copy = archive.readObject("CmArray", true);
        }
        read += since(start);
        // Checks the number of elements that came back, after the clock has stopped. The cast is
        // reached only when copy is not null.
        ok = ok && copy && static_cast<CmArray*>(copy)->count() == count;
        if (copy) copy->releaseRef();

        const auto floorStart = Clock::now();
        readRecordsByHand(floorBytes.data(), floorBytes.size(), objects);
        floor += since(floorStart);
        releaseObjects(objects);
    }
    array->releaseRef();
    if (!ok) state.SkipWithError("the array did not come back whole");
    const double perObject = 1e9 / double(state.iterations()) / count;
    state.counters["write_ns"] = write * perObject;
    state.counters["read_ns"] = read * perObject;
    state.counters["floor_read_ns"] = floor * perObject;
    state.counters["read/floor"] = read / floor;
    // Recorded as nanoseconds and not as a ratio: the limit for this row of the summary is an
    // absolute 150 ns.
    record(keyOf("cmarray.read.ns", count), read * perObject);
}

// Growth, measured within each iteration: the cost per object at 200,000
// over the cost at 25,000, for shared records written and read and for a
// CmArray read, so that load on the machine falls on both sizes alike.
double timeSharedWrite(const std::vector<BenchPoint*>& points, bool& ok)
{
    FMemoryStream stream;
    // A fresh stream for every call, with its room made before the clock starts, as in
    // BinaryArchiveWrite.
    presize(stream, int64(points.size()) * 24 + 4096);
    const double start = Clock::now();
    {
        FNewArchive archive(&stream, true);
        for (BenchPoint* point : points)
            ok = archive.writeObject(point, true) && ok;
    }
    return since(start);
}

// The stream must hold at least count shared records. The objects list is lent by the caller so
// that its capacity lasts over the calls; it comes in empty and goes out empty.
double timeSharedRead(FMemoryStream& bytes, size_t count, std::vector<CmObject*>& objects, bool& ok)
{
    bytes.rewind();
    const double start = Clock::now();
    {
        FNewArchive archive(&bytes, false);
        for (size_t i = 0; i < count; ++i)
            objects.push_back(archive.readObject("BenchPoint", true));
        ok = ok && archive.getError() == 0;
    }
    const double seconds = since(start);
    releaseObjects(objects);
    return seconds;
}

// Reads a whole CmArray as one object. Releasing it after the clock stops also lets go of its
// elements, since the array was written with ownership set.
double timeArrayRead(FMemoryStream& bytes, bool& ok)
{
    bytes.rewind();
    CmObject* array = nullptr;
    const double start = Clock::now();
    {
        FNewArchive archive(&bytes, false);
        array = archive.readObject("CmArray", true);
    }
    const double seconds = since(start);
    ok = ok && array;
    if (array) array->releaseRef();
    return seconds;
}

void ArchiveGrowth(benchmark::State& state)
{
    constexpr int32 kSmall = 25000;
    constexpr int32 kLarge = 200000;
    // Index 0 is the small size and index 1 the large one. The times add up over all iterations,
    // and the ratios at the end divide the sums.
    struct Size
    {
        std::vector<BenchPoint*> points;
        FMemoryStream shared;
        FMemoryStream array;
        double write = 0, read = 0, arrayRead = 0;
    } sizes[2];
    bool ok = true;
    for (int which = 0; which < 2; ++which)
    {
        Size& size = sizes[which];
        size.points = makePoints(which == 0 ? kSmall : kLarge);
        FNewArchive archive(&size.shared, true);
        for (BenchPoint* point : size.points)
            archive.writeObject(point, true);
        // The array owns its elements, so that the copies read back go with it.
        auto* array = new CmArray(static_cast<int32>(size.points.size()), 10);
        array->ownership = 1;
        for (BenchPoint* point : size.points)
        {
            // The array will release each point when it goes, while size.points still holds its
            // own reference for the timed writes. Without this extra one, releasing the array
            // would leave size.points with dangling pointers.
            point->retain();
            array->add(point);
        }
        FNewArchive arrayArchive(&size.array, true);
        ok = arrayArchive.writeObject(array, true) && ok;
        array->releaseRef();
    }
    std::vector<CmObject*> objects;
    objects.reserve(kLarge);
    // The writes run before any read: a read makes and frees as many objects
    // as it reads, and the small size's writes, timed after the large size's
    // reads, paid for the heap those left behind (twice the cost per object
    // of the same write in a heap that had not seen them).
    for (auto _ : state)
        for (Size& size : sizes)
            size.write += timeSharedWrite(size.points, ok);
    // The benchmark state's own loop can be run only once, so the reads repeat in a plain loop
    // with the same number of rounds.
    for (int64 pass = 0; pass < state.iterations(); ++pass)
        for (Size& size : sizes)
        {
            size.read += timeSharedRead(size.shared, size.points.size(), objects, ok);
            size.arrayRead += timeArrayRead(size.array, ok);
        }
    for (Size& size : sizes)
        releaseAll(size.points);
    if (!ok) state.SkipWithError("an archive failed");
    // Turns a ratio of total times into a ratio of costs per object: 25000 / 200000 = 0.125. If
    // the large size takes 10 ms and the small one 1 ms, the growth is 10 * 0.125 = 1.25, which is
    // just the limit.
    const double scale = double(kSmall) / double(kLarge);
    const double write = sizes[1].write / sizes[0].write * scale;
    const double read = sizes[1].read / sizes[0].read * scale;
    const double arrayRead = sizes[1].arrayRead / sizes[0].arrayRead * scale;
    state.counters["write 200k/25k"] = write;
    state.counters["read 200k/25k"] = read;
    state.counters["CmArray read 200k/25k"] = arrayRead;
    // These keys carry no size, because one run covers both sizes; printSummary asks for them by
    // the bare name.
    record("growth.write", write);
    record("growth.read", read);
    record("growth.cmarray", arrayRead);
}

// The compact archive's tables: shared against unshared records.
void SimpleArchive(benchmark::State& state)
{
    const auto count = static_cast<int32>(state.range(0));
    std::vector<BenchPoint*> points = makePoints(count);
    const int64 room = int64(count) * 16 + 4096;
    FMemoryStream sharedBytes, unsharedBytes;
    // In both arrays index 0 holds the shared time and index 1 the unshared one, the same
    // numbering as pass.
    double write[2] = {0, 0}, read[2] = {0, 0};
    std::vector<CmObject*> objects;
    objects.reserve(static_cast<size_t>(count));
    bool ok = true;
    for (auto _ : state)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            FMemoryStream& bytes = pass == 0 ? sharedBytes : unsharedBytes;
            bytes.setSize(0);
            // The stream is reused over the iterations, so its size is set anew each time and the
            // writing starts at its beginning.
            presize(bytes, room);
            auto start = Clock::now();
            {
                FSimpleArchive archive(&bytes, true);
                for (BenchPoint* point : points)
                    ok = archive.writeObject(point, pass == 0) && ok;
            }
            write[pass] += since(start);
            // The read that follows takes the bytes just written. The rewind stands outside both
            // timed parts.
            bytes.rewind();
            start = Clock::now();
            {
                FSimpleArchive archive(&bytes, false);
                // Reads by count and not to the end of the stream, because the presized stream is
                // longer than the records in it.
                for (int32 i = 0; i < count; ++i)
                    objects.push_back(archive.readObject("BenchPoint", pass == 0));
                ok = ok && archive.getError() == 0;
            }
            read[pass] += since(start);
            releaseObjects(objects);
        }
    }
    releaseAll(points);
    if (!ok) state.SkipWithError("the simple archive failed");
    const double perObject = 1e9 / double(state.iterations()) / count;
    state.counters["write_shared_ns"] = write[0] * perObject;
    state.counters["write_unshared_ns"] = write[1] * perObject;
    state.counters["read_shared_ns"] = read[0] * perObject;
    state.counters["read_unshared_ns"] = read[1] * perObject;
    state.counters["write shared/unshared"] = write[0] / write[1];
    state.counters["read shared/unshared"] = read[0] / read[1];
    record(keyOf("simplewrite.ratio", count), write[0] / write[1]);
    record(keyOf("simpleread.ratio", count), read[0] / read[1]);
}

// ---------------------------------------------------------------------------
// Memory streams: XML-sized lines written into a fresh stream, run after run.
// What counts is how far the median run lies from the best one.

const std::vector<std::string>& sampleLines()
{
    // Built once by the lambda and then shared, so making the lines costs nothing inside the clock
    // after the call at the top of MemoryStreamWrite. The fixed seed makes them the same in every
    // run.
    static const std::vector<std::string> lines = []
    {
        std::vector<std::string> made;
        std::mt19937 random(7);
        for (int i = 0; i < 512; ++i)
        {
            // Indents by 3, 6, 9 or 12 spaces, the depths at which the lines of an XML document
            // with steps of three would stand.
            std::string line(static_cast<size_t>(3 * (1 + random() % 4)), ' ');
            line += "<float name=\"Parameter " + std::to_string(i) + "\" value=\"" +
                    std::to_string(random() % 100000) + "\"/>\r";
            made.push_back(line);
        }
        return made;
    }();
    return lines;
}

void MemoryStreamWrite(benchmark::State& state)
{
    // The registration gives kilobytes: 6144 becomes 6,291,456 bytes.
    const int64 total = state.range(0) * 1024;
    const std::vector<std::string>& lines = sampleLines();
    // Keeps the time of every iteration and not just a sum, because the spread needs the best and
    // the median run.
    std::vector<double> ours, reference;
    for (auto _ : state)
    {
        {
            const auto start = Clock::now();
            // Creating and releasing the stream are inside the clock on purpose: the cost of
            // getting and returning its memory is part of what varies from run to run.
            auto* stream = new FMemoryStream;
            // Stops at the first line that reaches the total, so the stream ends up at most one
            // line longer than asked. The string loop below stops by the same rule and so writes
            // the same lines.
            for (size_t i = 0; stream->getSize() < total; ++i)
            {
                const std::string& line = lines[i % lines.size()];
                stream->writeRaw(line.data(), static_cast<int64>(line.size()));
            }
            benchmark::DoNotOptimize(stream->getData());
            stream->releaseRef();
            ours.push_back(since(start));
        }
        {
            const auto start = Clock::now();
            std::string text;
            for (size_t i = 0; static_cast<int64>(text.size()) < total; ++i)
                text += lines[i % lines.size()];
            benchmark::DoNotOptimize(text.data());
            reference.push_back(since(start));
        }
    }
    // There is at least one run, since the iterations are fixed at registration; on an empty list
    // the dereference would be invalid.
    const double best = *std::min_element(ours.begin(), ours.end());
    // One means that the typical run is as fast as the best one. With a best run of 2 ms and a
    // median of 2.5 ms the spread is 1.25.
    const double spread = median(ours) / best;
    state.counters["median_ms"] = median(ours) * 1e3;
    state.counters["best_ms"] = best * 1e3;
    state.counters["median/best"] = spread;
    state.counters["string_median_ms"] = median(reference) * 1e3;
    state.counters["ours/string"] = median(ours) / median(reference);
    record(keyOf("memory.spread", state.range(0)), spread);
    record(keyOf("memory.ratio", state.range(0)), median(ours) / median(reference));
}

// ---------------------------------------------------------------------------
// The XML archive: an attribute document shaped like a project (tracks with
// values, texts, a list and a device object), and the same lines written by
// an snprintf loop as the floor.

class BenchDevice : public CmObject
{
    CM_DECLARE_CLASS(BenchDevice, CmObject)
    BenchDevice() = default;
    BenchDevice(const BenchDevice&) = default;
    BenchDevice(double gain, int32 mode, std::string preset)
        : gain(gain), mode(mode), preset(std::move(preset))
    {
    }

    // The order Gain, Mode, Preset is also the order of the lines in writeDocumentBySnprintf.
    // Changing it here alone makes XmlArchiveWrite stop with an error, since the bytes no longer
    // agree.
    bool storeAttributes(FAttributes& list) override
    {
        list.setFloat("Gain", gain);
        list.setInt("Mode", mode);
        list.setString("Preset", preset.c_str());
        return true;
    }
    bool restoreAttributes(FAttributes& list) override
    {
        list.getFloat("Gain", gain);
        list.getInt("Mode", mode);
        return true;
    }

    double gain = 0;
    int32 mode = 0;
    std::string preset;
};
CM_IMPLEMENT_CLASS(BenchDevice, CmObject, 1);

// The same values that go into the attribute list, kept a second time as plain fields, so that the
// snprintf floor reads them directly and pays nothing for looking up attributes.
struct TrackData
{
    int64 flags;
    int64 id;
    double volume;
    double pan;
    std::string name;
    // The comment is held twice, as UTF-16 for the attribute list and as UTF-8 for the floor,
    // which therefore writes it without converting. Both must spell the same text.
    std::u16string comment;
    std::string commentUtf8;
    std::vector<int64> events;
    double send;
    double width;
    // The same object that the attribute list refers to. The document holds the reference and
    // gives it up in freeDocument.
    BenchDevice* device;
};

struct XmlDocument
{
    std::vector<TrackData> tracks;
    FAttributes* list = nullptr;
    std::string bytes; // what the archive writes
};

// One megabyte of document holds about this many tracks.
constexpr int kTracksPerMegabyte = 1000;

// The tracks are items of a queued list, as repeated state is stored.
XmlDocument* makeDocument(int megabytes)
{
    auto* document = new XmlDocument;
    document->list = new FAttributes;
    document->list->setInt("Version", 3);
    auto* tracks = new FSubList;
    // A document of 12 megabytes is 12,000 tracks. The real size in bytes is whatever the archive
    // writes, and the speeds are worked out from that.
    const int count = megabytes * kTracksPerMegabyte;
    for (int i = 0; i < count; ++i)
    {
        TrackData track;
        track.flags = i % 7;
        track.id = 1000000 + i;
        track.volume = (i % 100) / 100.0;
        // Runs from -0.5 to 0.5 in steps of a sixteenth: i % 17 = 0 gives -0.5 and 16 gives 0.5.
        track.pan = (i % 17) / 16.0 - 0.5;
        // Every name holds exactly one ampersand, so the archive has to escape and the parsers
        // have to decode it. The floor relies on finding it.
        track.name = "Audio " + std::to_string(i % 64) + " & Vocals";
        track.comment = u"Caf\u00e9 take " + std::u16string(1, char16_t(u'0' + i % 10));
        track.commentUtf8 = "Caf\xc3\xa9 take " + std::string(1, char('0' + i % 10));
        // Six positions per track, 120 apart: track 2 gets 960, 1080, 1200, 1320, 1440 and 1560.
        for (int e = 0; e < 6; ++e)
            track.events.push_back(int64(i) * 480 + e * 120);
        track.send = (i % 8) / 8.0;
        track.width = 1.0 - (i % 3) / 10.0;
        track.device = new BenchDevice(0.25 * (i % 5), i % 3, "Default " + std::to_string(i % 9));

        auto* item = new FAttributes;
        item->setInt("Flags", track.flags);
        item->setInt("ID", track.id);
        item->setFloat("Volume", track.volume);
        item->setFloat("Pan", track.pan);
        item->setString("Name", track.name.c_str());
        item->setWideString("Comment", track.comment.c_str());
        auto* events = new FIntList;
        for (int64 e : track.events)
            events->add(e);
        // The last argument is 1 for the objects made just for the list (events, mixer and
        // tracks), which nothing here releases afterwards, and 0 for the device, which
        // freeDocument releases itself.
        item->setObject("Events", events, 1);
        auto* mixer = new FAttributes;
        mixer->setFloat("Send", track.send);
        mixer->setFloat("Width", track.width);
        item->setObject("Mixer", mixer, 1);
        item->setObject("Device", track.device, 0);
        tracks->add(item);
        document->tracks.push_back(std::move(track));
    }
    document->list->setObject("Tracks", tracks, 1);
    return document;
}

void freeDocument(XmlDocument* document)
{
    // The list goes first, while the devices it refers to are still alive; only then does the
    // document drop its own references to them.
    document->list->releaseRef();
    for (TrackData& track : document->tracks)
        track.device->releaseRef();
    delete document;
}

// The document's lines by snprintf, byte for byte what the archive writes.
void writeDocumentBySnprintf(const XmlDocument& document, std::string& out)
{
    // Every line must fit into this buffer: snprintf returns the length it wanted to write, and
    // put copies that many bytes without comparing it with the size.
    char line[512];
    auto put = [&out, &line](int length) { out.append(line, static_cast<size_t>(length)); };
    put(std::snprintf(
        line, sizeof line,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Project>\r   <int name=\"Version\" value=\"%d\"/>\r"
        "   <list name=\"Tracks\" type=\"list\">\r",
        3));
    for (const TrackData& track : document.tracks)
    {
        std::string name = track.name;
        // Needs an ampersand in the name, because replace throws when find returns npos. Only the
        // first one is escaped, which is enough for the names makeDocument builds.
        name.replace(name.find('&'), 1, "&amp;");
        put(std::snprintf(line, sizeof line, "      <item>\r"));
        put(std::snprintf(line, sizeof line, "         <int name=\"Flags\" value=\"%lld\"/>\r",
                          static_cast<long long>(track.flags)));
        put(std::snprintf(line, sizeof line, "         <int name=\"ID\" value=\"%lld\"/>\r",
                          static_cast<long long>(track.id)));
        // Up to 50 significant digits, with trailing zeros dropped: 0.5 is written as 0.5, while
        // 0.01, which has no exact binary form, becomes a long row of digits. Formatting these
        // numbers is a real part of the work on both sides.
        put(std::snprintf(line, sizeof line, "         <float name=\"Volume\" value=\"%.50g\"/>\r",
                          track.volume));
        put(std::snprintf(line, sizeof line, "         <float name=\"Pan\" value=\"%.50g\"/>\r", track.pan));
        put(std::snprintf(line, sizeof line, "         <string name=\"Name\" value=\"%s\"/>\r",
                          name.c_str()));
        put(std::snprintf(line, sizeof line,
                          "         <string name=\"Comment\" value=\"%s\" wide=\"true\"/>\r",
                          track.commentUtf8.c_str()));
        put(std::snprintf(line, sizeof line, "         <list name=\"Events\" type=\"int\">\r"));
        for (int64 e : track.events)
            put(std::snprintf(line, sizeof line, "            <item value=\"%lld\"/>\r",
                              static_cast<long long>(e)));
        put(std::snprintf(line, sizeof line, "         </list>\r"));
        put(std::snprintf(line, sizeof line, "         <member name=\"Mixer\">\r"));
        put(std::snprintf(line, sizeof line, "            <float name=\"Send\" value=\"%.50g\"/>\r",
                          track.send));
        put(std::snprintf(line, sizeof line, "            <float name=\"Width\" value=\"%.50g\"/>\r",
                          track.width));
        put(std::snprintf(line, sizeof line, "         </member>\r"));
        // The ID is the device's address, so the text fits only the document in memory it was made
        // from. The floor and the archive have to write the same XmlDocument in the same process
        // to agree byte for byte.
        put(std::snprintf(line, sizeof line,
                          "         <obj class=\"BenchDevice\" name=\"Device\" ID=\"%llu\">\r",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(track.device))));
        put(std::snprintf(line, sizeof line, "            <float name=\"Gain\" value=\"%.50g\"/>\r",
                          track.device->gain));
        put(std::snprintf(line, sizeof line, "            <int name=\"Mode\" value=\"%d\"/>\r",
                          track.device->mode));
        put(std::snprintf(line, sizeof line, "            <string name=\"Preset\" value=\"%s\"/>\r",
                          track.device->preset.c_str()));
        put(std::snprintf(line, sizeof line, "         </obj>\r"));
        put(std::snprintf(line, sizeof line, "      </item>\r"));
    }
    put(std::snprintf(line, sizeof line, "   </list>\r</Project>\r"));
}

bool writeDocumentByArchive(XmlDocument& document, FMemoryStream& stream)
{
    // The archive lives on the stack and ends with the function, so by the time a caller uses the
    // stream its destructor has run.
    FXmlArchive archive(&stream, true);
    return archive.writeDocument("Project", *document.list);
}

// Documents by size, made once and kept for the program's run.
std::map<int, XmlDocument*>& documents()
{
    // Made once per size for the whole run, and freed at its end: the debug
    // tree's leak check looks at the program's exit.
    struct Cache
    {
        ~Cache()
        {
            for (auto& [size, document] : made)
                if (document) freeDocument(document);
        }
        std::map<int, XmlDocument*> made;
    };
    static Cache cache;
    return cache.made;
}

XmlDocument* documentOf(int megabytes)
{
    // A reference into the map: operator[] adds a null for a new size, and the assignment below
    // fills that same slot. References into a std::map stay valid while other sizes are added.
    XmlDocument*& document = documents()[megabytes];
    if (!document)
    {
        document = makeDocument(megabytes);
        FMemoryStream stream;
        writeDocumentByArchive(*document, stream);
        // Copies the bytes out, because the stream ends with this block. They serve as the input
        // of both reading benchmarks and as the text the floor is checked against.
        document->bytes.assign(static_cast<const char*>(stream.getData()),
                               static_cast<size_t>(stream.getSize()));
    }
    return document;
}

void XmlArchiveWrite(benchmark::State& state)
{
    XmlDocument* document = documentOf(static_cast<int>(state.range(0)));
    std::string floorText;
    writeDocumentBySnprintf(*document, floorText);
    // Checked before anything is timed: a ratio against a floor that writes other text would mean
    // nothing.
    if (floorText != document->bytes)
    {
        state.SkipWithError("the snprintf floor does not write the archive's bytes");
        return;
    }
    double ours = 0, floor = 0;
    bool ok = true;
    for (auto _ : state)
    {
        {
            const auto start = Clock::now();
            // The stream starts empty here, unlike in the binary benchmarks, so its growth is part
            // of the archive's time; the floor's string grows from empty as well.
            auto* stream = new FMemoryStream;
            ok = writeDocumentByArchive(*document, *stream) && ok;
            stream->releaseRef();
            ours += since(start);
        }
        {
            const auto start = Clock::now();
            std::string text;
            writeDocumentBySnprintf(*document, text);
            benchmark::DoNotOptimize(text.data());
            floor += since(start);
        }
    }
    if (!ok) state.SkipWithError("the archive failed to write");
    // Millions of bytes over all iterations, so dividing by the summed seconds gives the speed
    // directly.
    const double megabytes = double(document->bytes.size()) * double(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / ours;
    state.counters["snprintf_MB/s"] = megabytes / floor;
    state.counters["ours/snprintf"] = ours / floor;
    // Time over time, so lower is better: 1.5 means that the archive takes half as long again as
    // the floor. The ratios against expat, zip and tar read the same way.
    record(keyOf("xml.write", state.range(0)), ours / floor);
}

// libexpat on the same bytes: every attribute is looked at once.
struct ExpatCounts
{
    int64 elements = 0;
    int64 attributes = 0;
};

void XMLCALL expatStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    auto* counts = static_cast<ExpatCounts*>(data);
    ++counts->elements;
    // Expat hands over names and values in turn, ended by a null pointer: a[0] is a name and a[1]
    // its value, hence steps of two. The sum counts the values that are not empty, which makes the
    // handler touch each one.
    for (const XML_Char** a = attributes; *a; a += 2)
        counts->attributes += a[1][0] != 0;
}

void XMLCALL expatEnd(void*, const XML_Char*) {}

bool parseByExpat(const std::string& bytes, ExpatCounts& counts)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    // The whole text goes in as one block, and the last argument tells expat that no more will
    // come, so an unfinished document is an error. The length is an int, which the sizes
    // registered here stay far below.
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

void XmlArchiveRead(benchmark::State& state)
{
    XmlDocument* document = documentOf(static_cast<int>(state.range(0)));
    std::string& bytes = document->bytes;
    double ours = 0, reference = 0;
    bool ok = true;
    for (auto _ : state)
    {
        {
            FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
            // The list is made before the clock starts and released after it stops, so the figure
            // covers the reading alone.
            auto* list = new FAttributes;
            const auto start = Clock::now();
            {
                FXmlArchive archive(&stream, false);
                ok = archive.readAttributes("Project", *list) && ok;
            }
            ours += since(start);
            // A cheap check that the document really was read: the number of tracks has to match
            // the one it was built from.
            ok = ok && list->getListCount("Tracks") == static_cast<int32>(document->tracks.size());
            list->releaseRef();
        }
        {
            ExpatCounts counts;
            const auto start = Clock::now();
            ok = parseByExpat(bytes, counts) && ok;
            reference += since(start);
        }
    }
    if (!ok) state.SkipWithError("a reader failed");
    const double megabytes = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / ours;
    state.counters["expat_MB/s"] = megabytes / reference;
    state.counters["ours/expat"] = ours / reference;
    record(keyOf("xml.read", state.range(0)), ours / reference);
}

// The framework's parser alone, with a start-tag hook that does what the
// expat handler does.
class NullParser : public FXmlParser
{
public:
    explicit NullParser(FStream* stream) : FXmlParser(stream, true) {}
    // Counts elements and values that are not empty, like expatStart, so both sides do the same
    // small work per tag. Returning true reports success to the parser.
    bool startTag(const char8*, CmArray& attributes, bool, void*) override
    {
        ++elements;
        for (int32 i = 0; i < attributes.count(); ++i)
            values += !static_cast<FXmlAttribute*>(attributes.at(i))->getValue().isEmpty();
        return true;
    }
    int64 elements = 0;
    int64 values = 0;
};

void XmlParser(benchmark::State& state)
{
    XmlDocument* document = documentOf(static_cast<int>(state.range(0)));
    std::string& bytes = document->bytes;
    double ours = 0, reference = 0;
    bool ok = true;
    for (auto _ : state)
    {
        int64 elements = 0;
        {
            FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
            const auto start = Clock::now();
            {
                NullParser parser(&stream);
                ok = parser.parse(nullptr) && ok;
                // Taken out before the parser goes at the end of the block, for the comparison
                // with expat's count below.
                elements = parser.elements;
            }
            ours += since(start);
        }
        {
            ExpatCounts counts;
            const auto start = Clock::now();
            ok = parseByExpat(bytes, counts) && ok;
            reference += since(start);
            // Both parsers must see the same number of start tags, or the benchmark fails. A
            // parser that skipped part of the text would otherwise look fast.
            ok = ok && counts.elements == elements;
        }
    }
    if (!ok) state.SkipWithError("a parser failed or the two disagree");
    const double megabytes = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / ours;
    state.counters["expat_MB/s"] = megabytes / reference;
    state.counters["ours/expat"] = ours / reference;
    record(keyOf("xml.parse", state.range(0)), ours / reference);
}

// ---------------------------------------------------------------------------
// Packed resource files against zip -4 (compressed) and tar (stored), on the
// same folder: files of 4 to 100 KB, half text that compresses, half noise.

std::string& benchRoot()
{
    // Set by main before any benchmark runs; the folders and archives of the packing benchmarks
    // are all made beneath it.
    static std::string root;
    return root;
}

std::string makeFolder(int files)
{
    const std::string folder = benchRoot() + "/files_" + std::to_string(files);
    // The folder stays on disk for later repetitions and for the other packing family, which runs
    // in a different process but under the same root.
    if (std::filesystem::exists(folder)) return folder;
    static const char* const words[] = {"track", "volume", "pan",   "insert", "send", "bus",  "marker",
                                        "tempo", "audio",  "event", "clip",   "fade", "gain", "mute"};
    // Seeded with the number of files, so a given count produces the same contents each time.
    std::mt19937 random(static_cast<unsigned>(files));
    std::string data;
    for (int i = 0; i < files; ++i)
    {
        // A hundred files to a subfolder: file 250 lies in group2. Packing therefore has to walk
        // into subfolders.
        const std::string sub = folder + "/group" + std::to_string(i / 100);
        std::filesystem::create_directories(sub);
        // Gives 4096 to 102,399 bytes, since the remainder runs from 0 to 98,303.
        const size_t size = 4096 + random() % (100 * 1024 - 4096);
        data.clear();
        if (i % 2 == 0)
        {
            while (data.size() < size)
            {
                data += words[random() % 14];
                data += ' ';
                data += std::to_string(random() % 1000);
                data += random() % 8 ? ' ' : '\n';
            }
            data.resize(size);
        }
        else
        {
            data.resize(size);
            for (char& c : data)
                c = static_cast<char>(random());
        }
        std::ofstream(sub + "/file" + std::to_string(i) + ".dat", std::ios::binary) << data;
    }
    return folder;
}

// Runs a tool in `folder` and waits; true when it exited with 0.
bool runTool(const std::string& folder, std::vector<std::string> arguments)
{
    // The arguments are taken by value, so that the child has writable strings to point into;
    // there must be at least the name of the tool.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0)
    {
        // The child leaves through _exit wherever something fails, so it neither runs the parent's
        // exit handlers nor writes out the parent's buffered output a second time.
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, since on success it does not return. The 127 then makes
        // runTool return false.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR waits again and any
    // other error gives up.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A tool that was ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::u16string utf16(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString(65001);
    return std::u16string(converted.text16());
}

bool packByUs(const std::string& folder, const std::string& target, bool compress)
{
    auto* path = new FNPath(utf16(target).c_str(), FPath::kFile);
    auto* source = new FNPath(utf16(folder).c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(path);
    const int16 options = FResourceArchive::kIncludeSubfolders | (compress ? FResourceArchive::kCompress : 0);
    bool ok = archive->packFolder(source, options, nullptr, nullptr);
    // close comes first in the expression, so it runs even when packing failed, and a failure in
    // either makes the result false.
    ok = archive->close() && ok;
    // The archive was built on path, so it is released before the paths are.
    archive->releaseRef();
    source->releaseRef();
    path->releaseRef();
    return ok;
}

uLong crcOfFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::vector<char> block(1 << 20);
    uLong crc = crc32(0, nullptr, 0);
    while (in)
    {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // Uses gcount because the last block is usually short; a last read that brings nothing
        // adds zero bytes and leaves the checksum as it is. A file that cannot be opened gives the
        // checksum of no data.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(in.gcount()));
    }
    return crc;
}

// Wall time is the figure that counts here (the tools read and write files);
// processor time is shown beside it.
void PackFolder(benchmark::State& state, bool compress)
{
    const int files = static_cast<int>(state.range(0));
    const std::string folder = makeFolder(files);
    // Both results lie beside the folder being packed and not in it, so neither tool packs an
    // archive of an earlier run.
    const std::string ours = benchRoot() + "/out.qkz";
    const std::string theirs = benchRoot() + (compress ? "/out.zip" : "/out.tar");
    double oursWall = 0, theirWall = 0, oursCpu = 0, theirCpu = 0;
    bool ok = true;
    for (auto _ : state)
    {
        std::filesystem::remove(ours);
        double cpu = processorTime(RUSAGE_SELF);
        double start = wallNow();
        ok = packByUs(folder, ours, compress) && ok;
        oursWall += wallNow() - start;
        oursCpu += processorTime(RUSAGE_SELF) - cpu;

        // zip adds to an existing archive: each run starts without one.
        std::filesystem::remove(theirs);
        // The tool's processor time shows up under the children, and only because runTool waits
        // for the tool before it returns. Our own packing runs in this process and is read from
        // RUSAGE_SELF.
        cpu = processorTime(RUSAGE_CHILDREN);
        start = wallNow();
        if (compress)
            ok = runTool(folder, {"zip", "-4", "-r", "-q", theirs, "."}) && ok;
        else
            ok = runTool(folder, {"tar", "-cf", theirs, "."}) && ok;
        theirWall += wallNow() - start;
        theirCpu += processorTime(RUSAGE_CHILDREN) - cpu;
    }
    // Returns before the file's size is asked for, because file_size throws when there is no file.
    if (!ok)
    {
        state.SkipWithError("a pack failed");
        return;
    }
    const double megabytes = double(std::filesystem::file_size(ours)) / 1e6;
    char label[64];
    // The label shows the size and checksum of our last archive, so two runs of the program can be
    // compared for whether they wrote the same bytes.
    std::snprintf(label, sizeof label, "%.0f MB, crc %08lx", megabytes, crcOfFile(ours));
    state.SetLabel(label);
    const double runs = double(state.iterations());
    const char* tool = compress ? "zip" : "tar";
    state.counters["ours_s"] = oursWall / runs;
    state.counters[std::string(tool) + "_s"] = theirWall / runs;
    state.counters[std::string("ours/") + tool] = oursWall / theirWall;
    state.counters[std::string("cpu ours/") + tool] = oursCpu / theirCpu;
    record(keyOf(compress ? "pack.zip" : "pack.tar", files), oursWall / theirWall);
    record(keyOf(compress ? "pack.zip.cpu" : "pack.tar.cpu", files), oursCpu / theirCpu);
}

// BENCHMARK takes a function of the state alone, so these two wrappers fix the flag. They also
// give each kind a name of its own, which listFamilies turns into a process of its own.
void PackCompressed(benchmark::State& state)
{
    PackFolder(state, true);
}

void PackStored(benchmark::State& state)
{
    PackFolder(state, false);
}

// ---------------------------------------------------------------------------

void configure(benchmark::internal::Benchmark* benchmark, int iterations)
{
    // The iterations are fixed because the library would otherwise call a function again and again
    // with growing counts until it ran long enough, and each of those calls would record a sample.
    // The parameter's name does not get in the way of benchmark::kMillisecond, as a name before ::
    // is looked up among namespaces and types.
    benchmark->Iterations(iterations)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
    benchmark->ReportAggregatesOnly(true);
}

BENCHMARK(BinaryArchiveWrite)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply([](auto* b) { configure(b, 5); });
BENCHMARK(BinaryArchiveRead)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply([](auto* b) { configure(b, 5); });
BENCHMARK(CmArrayArchive)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Apply([](auto* b) { configure(b, 3); });
// Takes no argument, since both of its sizes are built in.
BENCHMARK(ArchiveGrowth)->Apply([](auto* b) { configure(b, 3); });
BENCHMARK(SimpleArchive)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply([](auto* b) { configure(b, 3); });
// Sizes in KB.
BENCHMARK(MemoryStreamWrite)
    ->Arg(1536)
    ->Arg(3072)
    ->Arg(6144)
    ->Arg(12288)
    ->Apply([](auto* b) { configure(b, 21); });
// Sizes in MB.
BENCHMARK(XmlArchiveWrite)->Arg(3)->Arg(6)->Arg(12)->Arg(24)->Apply([](auto* b) { configure(b, 3); });
// The same document sizes as for writing, so that the ratio at 12 can be read beside those at the
// other sizes.
BENCHMARK(XmlArchiveRead)->Arg(3)->Arg(6)->Arg(12)->Arg(24)->Apply([](auto* b) { configure(b, 3); });
BENCHMARK(XmlParser)->Arg(3)->Arg(6)->Arg(12)->Arg(24)->Apply([](auto* b) { configure(b, 3); });
// Sizes in files.
BENCHMARK(PackCompressed)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Apply([](auto* b) { configure(b, 1); });
BENCHMARK(PackStored)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Apply([](auto* b) { configure(b, 1); });

// ---------------------------------------------------------------------------
// The summary of the targets.

void printSummary()
{
    // A negative value means that there was no sample, and a limit of zero or less means that the
    // row is shown without a target.
    struct Row
    {
        std::string what;
        std::string reference;
        double value;
        double limit;
    };
    std::vector<Row> rows;
    auto ratio = [&rows](const char* what, const char* reference, const std::string& key, double limit) {
        // A key that was not recorded gives -1 here, so the row is printed as not run and not left
        // out.
        rows.push_back({what, reference, medianOf(key), limit});
    };
    ratio("binary archive write, 100,000 shared records", "unshared records", "binwrite.ratio/100000", 2.0);
    ratio("binary archive write, 200,000 shared records", "unshared records", "binwrite.ratio/200000", 2.0);
    ratio("binary archive write, cost per object 200k/25k", "its own cost at 25,000", "growth.write", 1.25);
    // Compares medians of runs made one after the other, unlike growth.write, which times both
    // sizes within one run. The test below keeps a missing sample from being divided into a number
    // that looks real.
    const double large = medianOf("binwrite.shared.ns/200000"), small = medianOf("binwrite.shared.ns/25000");
    rows.push_back({"binary archive write by size, per object 200k/25k", "its own cost at 25,000",
                    large < 0 || small <= 0 ? -1 : large / small, 1.25});
    ratio("binary archive read, 100,000 shared records", "unshared records", "binread.ratio/100000", 2.0);
    ratio("binary archive read, cost per object 200k/25k", "its own cost at 25,000", "growth.read", 1.25);
    rows.push_back(
        {"CmArray read, ns per element at 200,000", "150 ns", medianOf("cmarray.read.ns/200000"), 150.0});
    ratio("CmArray read, cost per element 200k/25k", "its own cost at 25,000", "growth.cmarray", 1.25);
    ratio("pack 2,000 files compressed", "zip -4, wall time", "pack.zip/2000", 1.0);
    ratio("pack 2,000 files compressed, processor time", "zip -4 (no target)", "pack.zip.cpu/2000", -1);
    ratio("pack 2,000 files stored", "tar, wall time (no target)", "pack.tar/2000", -1);
    ratio("XML archive read, 12 MB", "libexpat on the same bytes", "xml.read/12", 1.5);
    ratio("framework XML parser, 12 MB", "libexpat on the same bytes", "xml.parse/12", 1.2);
    ratio("XML archive write, 12 MB", "snprintf loop, same lines", "xml.write/12", 1.5);
    ratio("memory stream, 6 MB written", "its own best run (median/best)", "memory.spread/6144", 1.3);

    std::printf("\n%-48s %-34s %8s %8s  %s\n", "measure", "reference", "median", "target", "holds");
    for (const Row& row : rows)
    {
        if (row.value < 0)
        {
            std::printf("%-48s %-34s %8s %8s  %s\n", row.what.c_str(), row.reference.c_str(), "-", "-",
                        "not run");
            continue;
        }
        char limit[16] = "-";
        if (row.limit > 0) std::snprintf(limit, sizeof limit, "%.2f", row.limit);
        // The verdict is only printed: a NO here does not change the program's exit code.
        const char* verdict = row.limit <= 0 ? "" : row.value <= row.limit ? "yes" : "NO";
        std::printf("%-48s %-34s %8.2f %8s  %s\n", row.what.c_str(), row.reference.c_str(), row.value, limit,
                    verdict);
    }
}

// Every family runs in a fresh process of its own. Our paths allocate and
// most references do not, so in one long process a heap left fragmented by
// the families before would be charged to ours (the XML write ratio read 1.69
// after the pack benchmarks and 0.89 alone). The child hands its samples back
// through a pipe, one "key value" line each.
// The registered families, in registration order: a child lists the
// benchmarks and the names are cut at their first '/'.
std::vector<std::string> listFamilies(char* program)
{
    int channel[2];
    if (pipe(channel) != 0) return {};
    // Empties the buffer before the fork, or text still waiting in it would exist twice and the
    // child would send it into the pipe.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
    {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0)
    {
        close(channel[0]);
        // From here on the child's standard output is the pipe, so the library's listing goes to
        // the parent and not to the screen.
        dup2(channel[1], STDOUT_FILENO);
        char list[] = "--benchmark_list_tests=true";
        char* arguments[] = {program, list, nullptr};
        int count = 2;
        benchmark::Initialize(&count, arguments);
        benchmark::RunSpecifiedBenchmarks();
        // _exit does not flush the stdio buffers, so the listing has to be pushed out first.
        std::fflush(stdout);
        _exit(0);
    }
    // The parent must close its own writing end, or read would wait forever for data after the
    // child has ended.
    close(channel[1]);
    std::string names;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0)
        {
            if (errno == EINTR) continue;
            break;
        }
        names.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::vector<std::string> families;
    size_t start = 0;
    // Takes one line at a time; a last piece without a newline is ignored.
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
    {
        // Cuts at the first slash or at the end of the line, whichever comes first, so
        // BinaryArchiveWrite/25000/iterations:5 gives BinaryArchiveWrite. The slash found may
        // belong to a later line, and the min covers that as well as a name without any.
        const std::string family = names.substr(start, std::min(end, names.find('/', start)) - start);
        // Each family is listed once per size, so repeats are dropped, and the order of first
        // appearance is kept.
        if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end())
            families.push_back(family);
    }
    return families;
}

bool runFamilyInChild(const std::string& family, int argc, char** argv)
{
    int channel[2];
    if (pipe(channel) != 0)
    {
        std::perror("foundation_bench: pipe");
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("foundation_bench: fork");
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0)
    {
        close(channel[0]);
        // Anchored at the start and closed by a slash or the end, so a family whose name merely
        // begins with this one is not run along with it.
        std::string filter = std::string("--benchmark_filter=^") + family + "(/|$)";
        std::vector<char*> arguments(argv, argv + argc);
        arguments.push_back(filter.data());
        // Counted before the closing null is added, since argc does not include it.
        int count = static_cast<int>(arguments.size());
        arguments.push_back(nullptr);
        benchmark::Initialize(&count, arguments.data());
        // The exit codes 2 (an unknown argument) and 3 (the pipe could not be written) reach the
        // parent in the status it prints.
        if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) _exit(2);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::string lines;
        char number[64];
        for (const auto& [key, values] : samples())
            for (double value : values)
            {
                // Seventeen significant digits are enough for strtod to give back the very same
                // double.
                std::snprintf(number, sizeof number, " %.17g\n", value);
                lines += key + number;
            }
        // write may take only part of the text, so the loop goes on from where the last call
        // stopped.
        for (size_t done = 0; done < lines.size();)
        {
            const ssize_t written = write(channel[1], lines.data() + done, lines.size() - done);
            if (written <= 0) _exit(3);
            done += static_cast<size_t>(written);
        }
        std::fflush(stdout);
        _exit(0);
    }
    // Closed for the same reason as in listFamilies: the reading loop ends only when no writing
    // end is open any more.
    close(channel[1]);
    std::string received;
    char buffer[4096];
    // The pipe is emptied before the wait below. The other way round, a child with more text than
    // the pipe holds would block in write while the parent waited for it to end.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0)
        {
            if (errno == EINTR) continue;
            break;
        }
        received.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    size_t start = 0;
    for (size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = received.substr(start, end - start);
        // The value stands after the last space: "xml.read/12 1.25" is recorded as 1.25 under
        // "xml.read/12".
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) record(line.substr(0, space), std::strtod(line.c_str() + space + 1, nullptr));
    }
    // Judged after the lines have been recorded, so whatever arrived from a child that failed
    // later still counts in the summary.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "foundation_bench: the %s benchmarks did not finish (status %d)\n", family.c_str(), status);
        return false;
    }
    return true;
}

bool toolPresent(const char* name)
{
    // command is built into the shell and not a program, so it has to go through sh. The name is
    // put into the command line as it is and must be a plain word.
    return runTool("/", {"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* tool : {"zip", "tar"})
        if (!toolPresent(tool))
        {
            std::fprintf(
                stderr,
                "foundation_bench: %s is not installed (./dev deps installs it); without it the packing "
                "ratio has no reference, so nothing is measured.\n",
                tool);
            return 1;
        }

    // A filter or a listing of the user's runs in this process, as usual.
    bool ownSelection = false;
    // Compares only the beginning of each argument, 18 and 22 characters, so forms with a value
    // such as --benchmark_filter=Xml count too.
    for (int i = 1; i < argc; ++i)
        ownSelection = ownSelection || std::strncmp(argv[i], "--benchmark_filter", 18) == 0 ||
                       std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0;

    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like a missing one.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/foundation_bench_XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. It
    // must therefore be writable text, and it is assigned to benchRoot only after the call.
    if (!mkdtemp(pattern.data()))
    {
        std::perror("foundation_bench: no temporary folder");
        return 1;
    }
    benchRoot() = pattern;
    // Made only if there is no instance yet, and fileSystem stays null otherwise, so the end of
    // main releases only what was created here.
    auto* fileSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    // Both registrations stand before any fork, so that every child starts with them in place.
    PZlibEngine::registerEngine();
    FResourceArchive::registerFileType();

    bool allRan = true;
    if (ownSelection)
    {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    else
    {
        const std::vector<std::string> families = listFamilies(argv[0]);
        // An empty list covers a pipe or fork that failed as well as a child that printed nothing;
        // the program then ends with 1 after an empty summary.
        if (families.empty())
        {
            std::fprintf(stderr, "foundation_bench: the benchmarks could not be listed\n");
            allRan = false;
        }
        for (const std::string& family : families)
            allRan = runFamilyInChild(family, argc, argv) && allRan;
    }
    // After a filtered run the families that were left out appear as not run.
    printSummary();

    for (auto& entry : documents())
        freeDocument(entry.second);
    std::error_code ignored;
    // This form reports errors through its argument and does not throw, so a file that cannot be
    // removed does not end the program early.
    std::filesystem::remove_all(benchRoot(), ignored);
    if (fileSystem) fileSystem->releaseRef();
    return allRan ? 0 : 1;
}
