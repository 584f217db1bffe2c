// A started plug-in with the test blank class, a fake host and the log watched.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "log/log.h"
#include "support/fake_host.h"
#include "support/test_blank.h"

namespace transit::testing {

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogObserver([this](std::string_view line) { log_lines.emplace_back(line); });
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
    ASSERT_EQ(result, 0);
    form = registration.form_class.last;
  }
  void TearDown() override {
    if (!finalized) PT_Finalize(nullptr);
    SetLogObserver({});
  }
  void Finalize() {
    finalized = true;
    PT_Finalize(nullptr);
  }

  // Creates a test blank through class message 2 and answers its reference.
  WireHandle CreateBlank(WireHandle host_handle = 0x100, std::string_view text = {}) {
    Message m = CreateBlankMessage(host_handle, 0x200, text);
    EXPECT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, m.View()));
    return m.View().U32(PT_CREATE_REFERENCE);
  }

  ScopedTestRegistration registration;
  FakeHost host;
  std::vector<std::string> log_lines;
  tTestForm* form = nullptr;
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
  bool finalized = false;
};

}  // namespace transit::testing
