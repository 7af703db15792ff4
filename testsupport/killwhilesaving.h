#pragma once
// Saves killed halfway. A child process saves over and over (the n-th save
// writes document n % 2, so each save replaces the other document) until the
// test kills it with SIGKILL; after each kill the test looks at what the disk
// holds. The moments of the kills are spread over two save times measured
// beforehand (the slowest of a few), drawn from a fixed seed, so they fall at
// the start, in the middle and at the end of a save: in the writing, between
// write and rename, and after it. A moment in the second save waits for the
// child to tell that its first one ended, so that a machine busier than at
// the timing still has kills after a whole save.
//
// The child is a fork of the test program: it runs nothing but the save and
// is never allowed to finish the test's work, and it ends on its own after a
// time limit should the parent be gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace QuivraTesting
{

struct KillWhileSaving
{
    // How many children are killed.
    int kills = 200;
    // The n-th save (from 0) of document n % 2; false when it failed.
    std::function<bool(int)> save;
    // Called in the test's process after each kill and once before the first:
    // an empty text when the disk is sound, else what is wrong.
    std::function<std::string()> inspect;
    // When given, called in the test's process before each child starts.
    std::function<void()> prepare;
    // When given, the kills go on past `kills` (to at most four times as
    // many) until it answers true: on a loaded machine the spread of moments
    // may miss what a test needs to have seen (a kill inside a save).
    std::function<bool()> enough;

    struct Report
    {
        // Children killed while they were still saving.
        int killed = 0;
        // The measured time of one save, in microseconds.
        long long saveMicros = 0;
        // The first faults the inspections found, each with its kill.
        std::vector<std::string> faults;
        // Set when the run itself could not go on (fork, pipe, a child that
        // stopped on its own because its save failed).
        std::string broken;
    };

    // Times the save in children that save twice and end (which leaves
    // document 1 on disk), then kills `kills` children.
    Report run() const;
};

// The usual inspection: `file` holds exactly one of the documents, byte for
// byte, and its folder holds nothing else but the save's temporary files,
// whose names no loader takes for the file. It counts what it saw, so that a
// test can tell that the kills fell inside saves.
class SavedFileCheck
{
public:
    SavedFileCheck(std::filesystem::path file, std::vector<std::string> documents,
                   std::vector<std::string> temporaries);

    // An empty text when the disk is sound, else what is wrong.
    std::string operator()();

    // How often each document was found.
    std::vector<int> found;
    // Inspections that met a temporary file; whether the last one did.
    int withTemporary = 0;
    bool lastHadTemporary = false;

private:
    std::filesystem::path file;
    std::vector<std::string> documents;
    std::vector<std::string> temporaries;
};

// The verdict the kill tests share: every child was killed inside its saves,
// no inspection found a fault, the kills met both documents and left a
// temporary file at times, and the file beside such a leftover was loaded
// (`loads` times).
inline void expectEveryKillLeftAWholeFile(const KillWhileSaving& killing, const KillWhileSaving::Report& report,
                                          const SavedFileCheck& check, int loads)
{
    EXPECT_EQ(report.broken, "");
    EXPECT_EQ(report.killed, killing.kills);
    EXPECT_EQ(report.faults, std::vector<std::string>{});
    EXPECT_GT(check.found[0], 0);
    EXPECT_GT(check.found[1], 0);
    EXPECT_GT(check.withTemporary, 0);
    EXPECT_GT(loads, 0);
}

} // namespace QuivraTesting
