#include <gtest/gtest.h>

#include <filesystem>

#include "TestRegistry.h"

namespace keltrix::test {
namespace {

TEST(RegistrySchema, CreatesAFreshDatabaseFile) {
  TestRegistry reg;
  EXPECT_TRUE(std::filesystem::is_regular_file(reg.path()));
  auto rows = reg.Select("SELECT sys_str FROM system_strings WHERE sys_id = 9");
  ASSERT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace keltrix::test
