// Loads the built library as a host would and talks to it through the three exports only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  // A short text: a length byte, then up to `max_chars` characters.
  std::string Short(std::size_t at, std::size_t max_chars) const {
    const std::size_t n = std::min<std::size_t>(bytes[at], max_chars);
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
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
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) != 3) continue;
    // A local entry of the dynamic table (a sanitizer build keeps some) is no export: only global,
    // unique and weak symbols can be bound by a host.
    const char k = kind[0];
    if ((k >= 'A' && k <= 'Z') || k == 'u' || k == 'v' || k == 'w') names.insert(name);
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

// A host may end without PT_Finalize while the form shows a blank: the process still exits
// cleanly, though Qt's own statics are gone by the time the library's are destroyed.
TEST_F(Library, AHostThatEndsWithoutFinalizeExitsCleanly) {
  EXPECT_EXIT(
      {
        int32_t result = -1;
        if (!initialize(nullptr, nullptr, nullptr, &Host, &result)) std::_Exit(3);
        const std::string text = "4=0\r\n";
        Record preview(static_cast<std::uint32_t>(PT_PREVIEW_MIN_SIZE + text.size()));
        preview.Put(PT_PREVIEW_TEXT_LENGTH, static_cast<std::int32_t>(text.size()));
        preview.Put(PT_PREVIEW_TEXT_OFFSET, PT_PREVIEW_MIN_SIZE);
        std::memcpy(preview.bytes.data() + PT_PREVIEW_MIN_SIZE, text.data(), text.size());
        if (!process(nullptr, PT_MSG_FORM_PREVIEW, preview.Raw(), &result)) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Side B's dial list as a host reads it, every field at the offset of the entry's layout table
// (written here as numbers): two phones, then no service numbers for a point the host's
// directory does not know.
TEST_F(Library, SideBDialListAsTheHostReadsIt) {
  int32_t type_id = 0;
  const char* type_name = nullptr;
  int32_t result = -1;
  ASSERT_TRUE(initialize(nullptr, &type_id, &type_name, &Host, &result));
  const std::string text = "4=0\r\n10=495\r\n11=MOSCOW\r\n12=111,222\r\n13=Petrov\r\n";
  Record create(static_cast<std::uint32_t>(PT_CREATE_MIN_SIZE + text.size()));
  create.Put(PT_CREATE_HOST_HANDLE, 0x1234);
  create.Put(PT_CREATE_ID_LOW, 1);
  create.Put(PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text.size()));
  create.Put(PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
  std::copy(text.begin(), text.end(), create.bytes.begin() + PT_CREATE_MIN_SIZE);
  ASSERT_TRUE(process(nullptr, PT_MSG_CREATE_BLANK, create.Raw(), &result));
  const auto blank = reinterpret_cast<PT_Handle>(
      static_cast<std::uintptr_t>(static_cast<std::uint32_t>(create.Get(PT_CREATE_REFERENCE))));

  Record list(4425);
  list.bytes[9] = 'B';
  ASSERT_TRUE(process(blank, PT_MSG_DIAL_ADDRESSES, list.Raw(), &result));
  ASSERT_EQ(list.Get(10), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::size_t e = 14 + 401 * static_cast<std::size_t>(i);
    const std::string phone = i == 0 ? "111" : "222";
    EXPECT_EQ(list.Get(e + 0), -1);  // channel
    EXPECT_EQ(list.Get(e + 4), -2);  // side A has no call: no dial values
    EXPECT_EQ(list.Get(e + 8), -2);
    // The host refuses code lookups, and the host's default prefix is "8".
    EXPECT_EQ(list.Short(e + 12, 32), "8495" + phone);
    EXPECT_EQ(list.bytes[e + 45], 0);  // a phone of the subscriber
    EXPECT_EQ(list.Short(e + 46, 100), phone);
    EXPECT_EQ(list.Short(e + 147, 50), "MOSCOW");
    EXPECT_EQ(list.Short(e + 198, 50), phone);
    EXPECT_EQ(list.Short(e + 249, 50), "Petrov");
    EXPECT_TRUE(std::all_of(list.bytes.begin() + static_cast<std::ptrdiff_t>(e + 300),
                            list.bytes.begin() + static_cast<std::ptrdiff_t>(e + 401),
                            [](std::uint8_t b) { return b == 0; }));
  }
  list.bytes[9] = 'A';
  ASSERT_TRUE(process(blank, PT_MSG_DIAL_ADDRESSES, list.Raw(), &result));
  EXPECT_EQ(list.Get(10), 0);
  ASSERT_TRUE(finalize(&result));
}

}  // namespace
