// The process-wide log of the plug-in. Lines are CP1251 text; the log never fails its caller.
//
// While open, each line goes to the logging client when the host's settings name one (the
// client library, its initialisation string under the section "Debug" of the settings file, the
// key being the plug-in's file name), else, or when the client refuses it, to an hourly file in
// UTF-8:
//
//   <log folder>/Logs/YYYY_MM_DD/HH_<plug-in file name>.log
//
// The log folder is the host executable's folder when the process can write there, else
// <user state folder>/<executable file name>/ (platform::UserStateFolder); it is chosen when the
// log opens. The settings file is the executable's path with the extension ".ini", or, when that
// file is missing, the file of that name in <user settings folder>/<executable file name>/
// (platform::UserConfigFolder). platform::SetExecutablePath moves the executable.
#pragma once

#include <functional>
#include <string_view>

namespace transit {

// Opens the process-wide log unless it is already open. When it cannot be opened it stays
// closed and the plug-in carries on without it.
void OpenLog();
// Closes it; later messages are dropped until the next OpenLog.
void CloseLog();
bool IsLogOpen();
// Writes one line with the time prefix; false when the line could not be written anywhere.
bool LogMessage(std::string_view message);
// Like LogMessage, into the category's file beside the hour's file ("<category>_HH_...log"); the
// client receives the category.
bool LogMessageTo(std::string_view message, std::string_view category);
// One line without the time prefix (the client receives the time 0).
bool LogRaw(std::string_view message);

// Sees every line given to LogMessage while the log is open (tests and the reference host use
// it to watch the log). An empty function removes the observer.
using LogObserver = std::function<void(std::string_view message)>;
void SetLogObserver(LogObserver observer);

}  // namespace transit
