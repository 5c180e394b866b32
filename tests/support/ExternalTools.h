#pragma once
// Running another program from a test (the independent readers that check
// the files we write): its exit status and its output with errors mixed in.

#include <cstdio>
#include <string>

struct TToolRun {
    int Status = -1;
    std::string Output;
};

// `text` as one word of a shell command, whatever it holds: file names come
// from the temporary folder, whose name may have blanks or quotes.
inline std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs `command` in the shell; every file name in it goes through ShellWord.
inline TToolRun RunTool(const std::string& command) {
    TToolRun r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.Output.append(buffer, n);
    r.Status = ::pclose(p);
    return r;
}

// The program can be found on the search path.
inline bool HaveTool(const char* name) { return RunTool(std::string("command -v ") + name).Status == 0; }
