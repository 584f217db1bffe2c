// The optional logging client: a shared library that takes the log's lines in place of the log
// files, for instance to send them to a log server. Its three entry points have C linkage and,
// on Windows, the Windows API's calling convention (stdcall in 32-bit builds); texts are CP1251
// and NUL-terminated; a boolean answer is nonzero for true.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define LOG_CLIENT_CALL __stdcall
#else
#define LOG_CLIENT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Called once after loading with the initialisation string from the host's settings and the
// number 500. The answer is kept but the client is used either way.
typedef unsigned char(LOG_CLIENT_CALL* LogClientInitialize)(const char* init_string, int value);
// Called once before unloading.
typedef void(LOG_CLIENT_CALL* LogClientFinalize)(void);
// One line: the time (days since 30 Dec 1899 as local time; 0 for raw lines), the host
// executable's file name, the plug-in's file name, the category (empty for the main log) and the
// line itself. Nonzero when the client took the line; zero sends it to the log file instead.
typedef unsigned char(LOG_CLIENT_CALL* LogClientMessage)(double time, const char* host_name,
                                                         const char* module_name,
                                                         const char* category, const char* message);

#ifdef __cplusplus
}
#endif

// Names of the entry points.
#define LOG_CLIENT_INITIALIZE "DLL_Initialize"
#define LOG_CLIENT_FINALIZE "DLL_Finalize"
#define LOG_CLIENT_MESSAGE "DLL_MessageToLogServer"
