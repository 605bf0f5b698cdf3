#pragma once
// The folder log: the text log of one folding run. The folding driver opens
// it and makes it the process-wide log (g_folderLog); the driver and the
// folding core write their progress and tables to it. A message carries a
// level and is written only when the log's level is at least that level;
// every write is flushed at once, so the log is complete up to its last
// message even when a run ends early.

#include <string>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>

namespace folder {

class FolderLog : public boost::filesystem::ofstream {
public:
  // Levels are small integers, 0 (always written) to 4 (most detailed).
  enum LogLevel : int { defaultLogLevel = 0 };

  // Opens the file for writing, replacing an earlier file of that name.
  FolderLog(const boost::filesystem::path& file, LogLevel level);
  FolderLog(const FolderLog&) = delete;
  FolderLog& operator=(const FolderLog&) = delete;
  // Flushes and closes the file; a log that is the process-wide log clears
  // g_folderLog, so that the pointer never outlives it.
  ~FolderLog() override;

  // True when the log's level is at least the given level.
  bool willPrint(int level) const { return m_level >= level; }

  // When willPrint(level): writes the text as it is (nothing added, not
  // even a line end) and flushes.
  void log(int level, const std::string& text);
  void log(int level, const boost::format& message);
  // The same at level 0.
  void log(const std::string& text);
  void log(const boost::format& message);

  LogLevel getLevel() const { return m_level; }

private:
  LogLevel m_level;
};

// The folder log of the current folding run; null when none is open.
extern FolderLog* g_folderLog;

} // namespace folder
