// A started plug-in with its own transit registration, a fake host and a fixed clock: the host's
// side of transit blanks, through the exports.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "frame/registry.h"
#include "log/log.h"
#include "support/fake_host.h"
#include "transit/transit_blank.h"

namespace transit::testing {

class TransitTest : public ::testing::Test {
 protected:
  // 5 March 2013 14:07:09.500.
  static TDateTime Clock() { return EncodeDateTime(2013, 3, 5, 14, 7, 9, 500); }

  void SetUp() override {
    SetLogObserver([this](std::string_view line) { log_lines.emplace_back(line); });
    SetClock(&Clock);
    host.SetParam(PT_PARAM_OPERATOR, 12);
    std::int32_t result = -1;
    ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
    ASSERT_EQ(result, 0);
  }
  void TearDown() override {
    PT_Finalize(nullptr);
    SetClock({});
    SetLogObserver({});
  }

  // Class message 2 with the text (none when empty); the reference, 0 when refused.
  WireHandle Create(std::string_view text, std::int32_t* result = nullptr,
                    WireHandle host_handle = 0x100) {
    Message m = CreateBlankMessage(host_handle, 0x200, text);
    host.Deliver(0, PT_MSG_CREATE_BLANK, m.View(), result);
    return m.View().U32(PT_CREATE_REFERENCE);
  }

  tTransitMTF* Blank(WireHandle reference) {
    return dynamic_cast<tTransitMTF*>(ObjectManager()->FindBlank(reference));
  }

  // Message 0x30001 as a host does it: asks the length with an empty buffer, then reads.
  std::string DataText(WireHandle reference) {
    Message probe(PT_DATA_TEXT_MIN_SIZE);
    std::int32_t result = -1;
    EXPECT_FALSE(host.Deliver(reference, PT_MSG_DATA_TEXT, probe.View(), &result));
    EXPECT_EQ(result, PT_RESULT_TOO_SMALL);
    const std::int32_t length = probe.View().I32(PT_DATA_TEXT_CAPACITY);
    Message read(static_cast<std::uint32_t>(PT_DATA_TEXT_BUFFER + length));
    read.I32(PT_DATA_TEXT_CAPACITY, length);
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_DATA_TEXT, read.View(), &result));
    EXPECT_EQ(result, PT_RESULT_DONE);
    EXPECT_EQ(read.View().I32(PT_DATA_TEXT_CAPACITY), length);
    const auto bytes = read.View().Bytes(PT_DATA_TEXT_BUFFER, static_cast<std::size_t>(length));
    return std::string(bytes.begin(), bytes.end());
  }

  // Message 0x50004 with the text (none when not given).
  std::string ShortInfo(std::optional<std::string_view> text) {
    const std::size_t size = text ? text->size() : 0;
    Message m(static_cast<std::uint32_t>(PT_SHORT_INFO_MIN_SIZE + size));
    if (text) {
      m.I32(PT_SHORT_INFO_LENGTH, static_cast<std::int32_t>(size))
          .I32(PT_SHORT_INFO_OFFSET, PT_SHORT_INFO_MIN_SIZE);
      m.View().CopyIn(PT_SHORT_INFO_MIN_SIZE, text->data(), size);
    }
    std::int32_t result = -1;
    EXPECT_TRUE(host.Deliver(0, PT_MSG_FORM_SHORT_INFO, m.View(), &result));
    return m.View().FixedText(PT_SHORT_INFO_TEXT, PT_SHORT_INFO_TEXT_SIZE);
  }

  FakeHost host;
  std::vector<std::string> log_lines;
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
};

}  // namespace transit::testing
