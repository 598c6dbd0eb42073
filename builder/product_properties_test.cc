/*
 * Writes Property rows through the builder, then reads the table back to check what SetProperty
 * stored.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

namespace {

TEST(SetProperty, FindsOrAddsByKeyWithoutBlanks) {
  scenario::BuilderFixture package(scenario::Document(""));
  ASSERT_TRUE(package.opened);
  package.builder.SetProperty("My Prop", "one");
  package.builder.SetProperty("My Prop", "two");
  package.builder.SetProperty("ProductLanguage", "1031");
  auto rows = package.Table("Property");
  EXPECT_EQ(scenario::FindRow(rows, "MyProp"), (scenario::Row{"MyProp", "two"}));
  EXPECT_EQ(scenario::FindRow(rows, "ProductLanguage"), (scenario::Row{"ProductLanguage", "1031"}));
  // Both calls strip to the key MyProp, so the second must update the first's row, not insert
  // another.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "MyProp"; }), 1);
}

}  // namespace
