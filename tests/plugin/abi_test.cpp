// Loads the built library as a host would and talks to it through the three exports only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "transit_host.h"

namespace {

std::vector<std::string> g_requests;

PT_Bool PT_CALL Host(int32_t type_id, PT_Handle, int32_t code, PT_MessageRecord*, int32_t* result) {
  g_requests.push_back(std::to_string(type_id) + ":" + std::to_string(code));
  if (result != nullptr) *result = PT_RESULT_NOT_HANDLED;
  return 0;
}

struct Record {
  explicit Record(std::uint32_t size) : bytes(size, 0) { std::memcpy(bytes.data(), &size, 4); }
  void Put(std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  std::int32_t Get(std::size_t at) const {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  PT_MessageRecord* Raw() { return reinterpret_cast<PT_MessageRecord*>(bytes.data()); }
  std::vector<std::uint8_t> bytes;
};

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept mapped after dlclose, so leak reports of the libraries it pulled in stay readable.
    handle = dlopen(TRANSIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr) << dlerror();
    initialize = reinterpret_cast<PT_InitializeFn>(dlsym(handle, PT_INITIALIZE_NAME));
    process = reinterpret_cast<PT_ProcessMessageFn>(dlsym(handle, PT_PROCESS_MESSAGE_NAME));
    finalize = reinterpret_cast<PT_FinalizeFn>(dlsym(handle, PT_FINALIZE_NAME));
    ASSERT_TRUE(initialize && process && finalize);
  }
  void TearDown() override {
    if (handle != nullptr) dlclose(handle);
  }
  void* handle = nullptr;
  PT_InitializeFn initialize = nullptr;
  PT_ProcessMessageFn process = nullptr;
  PT_FinalizeFn finalize = nullptr;
};

TEST_F(Library, ExportsExactlyTheThreeEntryPoints) {
  const std::string command = std::string("nm -D --defined-only ") + TRANSIT_LIBRARY_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], kind[8], name[400];
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"PT_Finalize", "PT_Initialize", "PT_ProcessMessage"}));
}

TEST_F(Library, InitializeMessagesFinalizeTwice) {
  for (int round = 0; round < 2; ++round) {
    g_requests.clear();
    int32_t type_id = 0;
    const char* type_name = nullptr;
    int32_t result = -1;
    ASSERT_TRUE(initialize(nullptr, &type_id, &type_name, &Host, &result));
    EXPECT_EQ(result, PT_RESULT_DONE);
    EXPECT_EQ(type_id, 7);
    EXPECT_STREQ(type_name, "\xD2\xF0\xE0\xED\xE7\xE8\xF2");  // "Транзит" in CP1251

    Record kinds(17);
    kinds.Put(PT_KINDS_SIZE, 4);
    ASSERT_TRUE(process(nullptr, PT_MSG_BLANK_KINDS, kinds.Raw(), &result));
    EXPECT_EQ(kinds.Get(PT_KINDS_BUFFER), 1700);

    Record create(PT_CREATE_MIN_SIZE);
    create.Put(PT_CREATE_HOST_HANDLE, 0x1234);
    create.Put(PT_CREATE_ID_LOW, 1);
    ASSERT_TRUE(process(nullptr, PT_MSG_CREATE_BLANK, create.Raw(), &result));
    const auto reference = static_cast<std::uintptr_t>(create.Get(PT_CREATE_REFERENCE));
    ASSERT_NE(reference, 0u);
    // Every request the blank made carried the type id.
    for (const std::string& r : g_requests) EXPECT_EQ(r.substr(0, 2), "7:");

    Record sides(30);
    sides.Put(PT_PROP_CODE, PT_PROP_SIDES);
    sides.Put(PT_PROP_CAPACITY, 3);
    sides.Put(PT_PROP_OFFSET, 21);
    ASSERT_TRUE(
        process(reinterpret_cast<PT_Handle>(reference), PT_MSG_GET_PROPERTY, sides.Raw(), &result));
    EXPECT_STREQ(reinterpret_cast<const char*>(sides.bytes.data() + 21), "AB");
    EXPECT_EQ(sides.Get(PT_REC_RESULT), PT_RESULT_DONE);
    EXPECT_EQ(sides.bytes[PT_REC_SUCCESS], 1);

    ASSERT_TRUE(
        process(reinterpret_cast<PT_Handle>(reference), PT_MSG_RELEASE_BLANK, nullptr, &result));
    EXPECT_FALSE(
        process(reinterpret_cast<PT_Handle>(reference), PT_MSG_CAN_DIAL, sides.Raw(), &result));
    EXPECT_EQ(result, PT_RESULT_NO_OBJECT);

    ASSERT_TRUE(finalize(&result));
    EXPECT_EQ(result, PT_RESULT_DONE);
  }
}

}  // namespace
