// The plug-in draws its forms with its toolkit from its start to its end.
#include <gtest/gtest.h>

#include <cstdint>

#include "forms/toolkit.h"
#include "support/fake_host.h"
#include "transit_host.h"

namespace transit {
namespace {

TEST(PluginToolkitTest, InstalledAtTheStartAndRemovedAtTheEnd) {
  SetToolkit(nullptr);
  testing::FakeHost host;
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
  std::int32_t result = -1;
  ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &testing::FakeHost::Callback, &result));
  ASSERT_TRUE(HasToolkit());
  EXPECT_GT(Toolkit().ScreenRect().Width, 0);
  EXPECT_TRUE(PT_Finalize(&result));
  EXPECT_FALSE(HasToolkit());
}

}  // namespace
}  // namespace transit
