#pragma once
// An outside reference tool started once for many files, not once a file
// (each start of Python with its imports costs a tenth of a second and more):
// it prints every line of its answer as "KEY<tab>LINE", KEY naming the file or
// case the line is about, and its failure on one file as an answer of that
// file, so that the others still answer. The test takes each file's answer
// back here and compares it as it would the output of a run for that file.

#include <map>
#include <sstream>
#include <string>

namespace QuivraTesting
{

// Each key's lines in the order printed, each ending in a newline, as a run
// for that key alone would have printed them. A line without a tab goes under
// the empty key, so that stray output is seen, not lost.
inline std::map<std::string, std::string> answersPerFile(const std::string& output)
{
    std::map<std::string, std::string> answers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            answers[""] += line + "\n";
        else
            answers[line.substr(0, tab)] += line.substr(tab + 1) + "\n";
    }
    return answers;
}

// The answer of one key; "<no answer>" when the tool printed none for it.
inline std::string answerOf(const std::map<std::string, std::string>& answers, const std::string& key)
{
    const auto found = answers.find(key);
    return found == answers.end() ? std::string("<no answer>\n") : found->second;
}

} // namespace QuivraTesting
