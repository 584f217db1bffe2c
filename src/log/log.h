// The process-wide log of the plug-in. Lines are CP1251 text; the log never fails its caller.
#pragma once

#include <functional>
#include <string_view>

namespace transit {

// Opens the process-wide log unless it is already open.
void OpenLog();
// Closes it; later messages are dropped until the next OpenLog.
void CloseLog();
bool IsLogOpen();
// Writes one line with the time prefix; false when the line could not be written anywhere.
bool LogMessage(std::string_view message);

// Sees every line given to LogMessage while the log is open (tests and the reference host use
// it to watch the log). An empty function removes the observer.
using LogObserver = std::function<void(std::string_view message)>;
void SetLogObserver(LogObserver observer);

}  // namespace transit
