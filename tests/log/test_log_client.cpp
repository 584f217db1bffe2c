// A logging client for the tests: records what the log hands it and answers as told. The
// TestLogClient_* functions let a test that loads the same file steer and inspect it.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "log/log_client.h"

#ifdef _WIN32
// extern "C" keeps the exported names unmangled, so the log and the tests can look each entry
// point up by its plain name, as ClientFn does with "TestLogClient_Count".
#define CLIENT_EXPORT extern "C" __declspec(dllexport)
#else
#define CLIENT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// One call to DLL_MessageToLogServer, with each C string copied into a std::string so that it
// outlives the caller's buffer.
struct Record {
  double time;
  std::string host;
  std::string module;
  std::string category;
  std::string message;
};

// Every exported function takes this lock before it touches any of the globals below, so a test
// may inspect them while the log is calling in.
std::mutex g_mutex;
std::vector<Record> g_records;
std::string g_init_string;
int g_init_value = 0;
int g_init_calls = 0;
int g_finalize_calls = 0;
// Both answers start at 1, so initialising and sending report success until TestLogClient_Set
// changes them.
unsigned char g_init_answer = 1;
unsigned char g_message_answer = 1;

}  // namespace

// Keeps the last start-up string and value, counts the calls, and returns whatever answer
// TestLogClient_Set last chose.
CLIENT_EXPORT unsigned char LOG_CLIENT_CALL DLL_Initialize(const char* init_string, int value) {
  std::lock_guard lock(g_mutex);
  g_init_string = init_string;
  g_init_value = value;
  ++g_init_calls;
  return g_init_answer;
}

#ifndef TEST_LOG_CLIENT_NO_FINALIZE
// Compiled only when TEST_LOG_CLIENT_NO_FINALIZE is undefined, so a build of this file can lack
// the finalize entry point altogether.
CLIENT_EXPORT void LOG_CLIENT_CALL DLL_Finalize() {
  std::lock_guard lock(g_mutex);
  ++g_finalize_calls;
}
#endif

CLIENT_EXPORT unsigned char LOG_CLIENT_CALL DLL_MessageToLogServer(double time,
                                                                   const char* host_name,
                                                                   const char* module_name,
                                                                   const char* category,
                                                                   const char* message) {
  std::lock_guard lock(g_mutex);
  // All four strings are copied here, which requires each of them to be non-null.
  g_records.push_back({time, host_name, module_name, category, message});
  return g_message_answer;
}

CLIENT_EXPORT void TestLogClient_Set(unsigned char init_answer, unsigned char message_answer) {
  std::lock_guard lock(g_mutex);
  g_init_answer = init_answer;
  g_message_answer = message_answer;
}

CLIENT_EXPORT int TestLogClient_InitCalls() {
  std::lock_guard lock(g_mutex);
  return g_init_calls;
}

CLIENT_EXPORT int TestLogClient_InitValue() {
  std::lock_guard lock(g_mutex);
  return g_init_value;
}

// The pointer refers into g_init_string after the lock is released and stays valid until the next
// DLL_Initialize.
CLIENT_EXPORT const char* TestLogClient_InitString() {
  std::lock_guard lock(g_mutex);
  return g_init_string.c_str();
}

CLIENT_EXPORT int TestLogClient_FinalizeCalls() {
  std::lock_guard lock(g_mutex);
  return g_finalize_calls;
}

CLIENT_EXPORT std::size_t TestLogClient_Count() {
  std::lock_guard lock(g_mutex);
  return g_records.size();
}

// Fields of record i; the texts stay valid until the next message.
CLIENT_EXPORT void TestLogClient_Get(std::size_t i, double* time, const char** host,
                                     const char** module, const char** category,
                                     const char** message) {
  std::lock_guard lock(g_mutex);
  // at() throws std::out_of_range when i is not below TestLogClient_Count().
  const Record& r = g_records.at(i);
  *time = r.time;
  *host = r.host.c_str();
  *module = r.module.c_str();
  *category = r.category.c_str();
  *message = r.message.c_str();
}
