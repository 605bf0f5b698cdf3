#include "ketrel/sim_message.h"

#include <dlfcn.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>

#include "mex.h"

namespace Sim {

MessageList& MessageList::Instance() {
    static MessageList list;
    return list;
}

std::vector<Message> MessageList::Take() {
    std::vector<Message> taken(entries_.begin(), entries_.end());
    entries_.clear();
    return taken;
}

std::vector<Message> MessageList::TakeFrom(int lowest) {
    std::vector<Message> taken;
    // Nothing to take: no deque made (a deque allocates even when empty),
    // which keeps the gateway's per-step print free of allocations.
    if (entries_.empty()) return taken;
    std::deque<Message> kept;
    for (Message& m : entries_) {
        if (m.level >= lowest)
            taken.push_back(std::move(m));
        else
            kept.push_back(std::move(m));
    }
    entries_.swap(kept);
    return taken;
}

void PostMessage(int level, const std::string& text) { MessageList::Instance().Post(level, text); }

bool PrintMessages(const std::string& topLevelName, int lowestLevel, bool& errorFlag) {
    // The gateway asks after every run; mostly there is nothing to print.
    if (MessageList::Instance().Empty()) return errorFlag;
    // The composed text goes through "%s", so a percent sign in a message is
    // printed as it is.
    for (const Message& m : MessageList::Instance().TakeFrom(lowestLevel)) {
        std::string line;
        switch (m.level) {
        case kInfo:
            line = " Ostrel Info: " + topLevelName + "\n    " + m.text;
            break;
        case kWarning:
            line = "Ostrel Warning: " + topLevelName + ": " + m.text + "\n";
            break;
        case kError:
            line = "Ostrel Error: " + topLevelName + ": " + m.text + "\n";
            errorFlag = true;
            break;
        case kFatal:
            line = "Ostrel Fatal Error: " + topLevelName + ": " + m.text + "\n";
            errorFlag = true;
            break;
        case kInternal:
            line = " A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance.";
            break;
        default:
            continue;
        }
        mexPrintf("%s", line.c_str());
    }
    return errorFlag;
}

} // namespace Sim

LogData log_data;

void log_printf(const char* format, ...) {
    constexpr int P_num = 0;
    if (!log_data.fh[P_num]) {
        log_data.fh[P_num] = std::fopen("log.txt", "a");
        if (!log_data.fh[P_num]) {
            std::printf("\n\nCRITICAL LOGFILE FAILURE (%s)\n\n", "log_data.fh[P_num]");
            std::fflush(stdout);
            std::exit(1);
        }
    }
    std::FILE* f = log_data.fh[P_num];
    for (int i = 0; i < log_data.indent[P_num]; ++i) std::fputc('\t', f);
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fflush(f);
}

void log_indent(int n) {
    int& indent = log_data.indent[0];
    if (n > 0) indent = n >= LogData::kMaxIndent - indent ? LogData::kMaxIndent : indent + n;
}

void log_unindent(int n) {
    int& indent = log_data.indent[0];
    if (n > 0) indent = n >= indent ? 0 : indent - n;
}

void log_close() {
    if (log_data.fh[0]) std::fclose(log_data.fh[0]);
    log_data.fh[0] = nullptr;
    log_data.indent[0] = 0;
}

namespace {

// The file name the simulator's module is built with.
constexpr const char* kModuleFileName = "libKetrelOutlet.so";

} // namespace

std::string GetModulePath() {
    if (const char* root = std::getenv("FABRIX_ROOTDIR_OVERRIDE"))
        return std::string(root) + "/os_trel/" + "bin64/" + kModuleFileName;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&GetModulePath), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        if (realpath(info.dli_fname, resolved)) return resolved;
        return info.dli_fname;
    }
    return std::string();
}

std::string StripLastPathComponent(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type backslash = path.rfind('\\');
    std::string::size_type cut = std::string::npos;
    if (slash != std::string::npos) cut = slash;
    if (backslash != std::string::npos && (cut == std::string::npos || backslash > cut)) cut = backslash;
    if (cut == std::string::npos) return path;
    return path.substr(0, cut);
}

std::string GetDllPath() {
    std::string path = GetModulePath();
    for (int i = 0; i < 3; ++i) path = StripLastPathComponent(path);
    return path + "/bin64";
}
