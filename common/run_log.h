// How the run talks to whoever started it: the process-wide record of whether it is silent and
// where its log goes. A silent run shows no dialog and no message box: its messages go to stderr.
#pragma once

#include <string>

struct RunLog {
    bool silent = false;
    void* file = nullptr; // the log's HANDLE, or null when there is none
};

extern RunLog runLog;

// Creates the log at path (a Windows path): always as a new file, so it is never written through
// a link or over another run's log. False, with the reason in why, when it can't be created.
bool OpenRunLog(const char* path, std::string* why);

// Appends one line to the log, when there is one.
void LogStep(const std::string& line);

// A message for the user, with caption: a message box, or stderr in a silent run; the whole
// text goes to the log either way.
void Tell(const char* caption, const std::string& text);

// Ends the log with the run's exit code and gives it back.
int EndRun(int code);
