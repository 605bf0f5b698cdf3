#include "sharemill/core/folder_log.h"

namespace folder {

FolderLog* g_folderLog = nullptr;

FolderLog::FolderLog(const boost::filesystem::path& file, LogLevel level)
    : boost::filesystem::ofstream(file, std::ios::out | std::ios::trunc), m_level(level) {}

FolderLog::~FolderLog() {
  if (g_folderLog == this) g_folderLog = nullptr;
  flush();
  close();
}

void FolderLog::log(int level, const std::string& text) {
  if (!willPrint(level)) return;
  *this << text;
  flush();
}

void FolderLog::log(int level, const boost::format& message) {
  if (!willPrint(level)) return;
  *this << message;
  flush();
}

void FolderLog::log(const std::string& text) { log(defaultLogLevel, text); }

void FolderLog::log(const boost::format& message) { log(defaultLogLevel, message); }

} // namespace folder
