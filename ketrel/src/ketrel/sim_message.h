#pragma once
// Process-wide services of the netlist simulator and its front end:
// - the message list that every part of the simulator posts into with a
//   level, and that the simulation context prints and empties;
// - the log file "log.txt" that the netlist database writes its dumps into;
// - the install location of the model libraries of library-module nodes.
//
// Levels: 0 information, 1 trace (never printed), 2 warning, 3 error,
// 4 fatal error, 5 internal error. Everything here runs on one thread and is
// unlocked.

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace Sim {

enum MessageLevel { kInfo = 0, kTrace = 1, kWarning = 2, kError = 3, kFatal = 4, kInternal = 5 };

struct Message {
    int level;
    std::string text;
};

// The ordered list of messages posted and not yet printed. One per process,
// created on first use.
class MessageList {
public:
    static MessageList& Instance();

    void Post(int level, const std::string& text) { entries_.push_back(Message{level, text}); }
    // The entries in posting order.
    const std::deque<Message>& Entries() const { return entries_; }
    // Empties the list and returns what it held, in posting order.
    std::vector<Message> Take();
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    // Removes and returns the messages whose level is at least `lowest`, in
    // order; the others stay in the list.
    std::vector<Message> TakeFrom(int lowest);

private:
    std::deque<Message> entries_;
};

// Appends one message to the end of the list; it never prints.
void PostMessage(int level, const std::string& text);

// Prints and removes every message whose level is at least `lowestLevel`,
// in posting order, through mexPrintf, naming the design `topLevelName`:
// information as " Ostrel Info: <name>\n    <text>", warnings, errors and
// fatal errors as "Ostrel Warning: ", "Ostrel Error: " and "Ostrel Fatal
// Error: " followed by "<name>: <text>\n", internal errors as one fixed line
// without their text; traces and levels outside 0 to 5 are removed without
// output. Errors and fatal errors set `errorFlag`. Returns `errorFlag`.
bool PrintMessages(const std::string& topLevelName, int lowestLevel, bool& errorFlag);

} // namespace Sim

// The log table: 16 slots of an open file and an indentation (0 to 32); the
// writer uses slot 0 with the file "log.txt" in the working directory.
struct LogData {
    static constexpr int kSlots = 16;
    static constexpr int kMaxIndent = 32;
    std::FILE* fh[kSlots] = {};
    int indent[kSlots] = {};
};
extern LogData log_data;

// One printf-style line to "log.txt" (opened for appending by the first call
// and kept open), after one tab per indentation step; each line is flushed.
// When the file cannot be opened the process prints a critical failure on
// standard output and ends with exit code 1.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raise the indentation by n (at most 32) or lower it by n (at least 0).
void log_indent(int n);
void log_unindent(int n);
// Closes the log file of slot 0 and sets its indentation to 0; the next
// log_printf opens "log.txt" again in the working directory of that moment.
void log_close();

// The path of the module that holds the simulator: with FABRIX_ROOTDIR_OVERRIDE
// set, its value followed by "/os_trel/bin64/" and the module's file name;
// otherwise the module's own real path.
std::string GetModulePath();
// The text before the later of the last '/' and the last '\'; the path
// unchanged when it has neither.
std::string StripLastPathComponent(const std::string& path);
// The directory of the model libraries: the module path stripped three times,
// followed by "/bin64" (the install root's own bin64 directory).
std::string GetDllPath();
