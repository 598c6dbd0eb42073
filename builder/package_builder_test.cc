#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builder_fixture.h"

namespace {

// Each list is visited in document order, by position, and only the
// members of that list: a nested element of the same name is not one.
TEST(ForEachElement, VisitsTheListInDocumentOrder) {
  scenario::BuilderFixture package(scenario::Document(
      "<COMPONENT><NAME>a</NAME></COMPONENT><COMPONENT><NAME>b</NAME><COMPONENT><NAME>inner</NAME></COMPONENT>"
      "</COMPONENT><FEATURE/><COMPONENT><NAME>c</NAME></COMPONENT>"));
  ASSERT_TRUE(package.opened);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/KALVENSTOKE/INSTALL/COMPONENT", {"a", "b", "c"}},
      {"/KALVENSTOKE/INSTALL/COMPONENT[2]/COMPONENT", {"inner"}},
      {"/KALVENSTOKE/INSTALL/DIRECTORY", {}},
  };
  for (const auto& [listPath, names] : cases) {
    std::vector<std::string> visited;
    // A name for the lambda: clang 14 lets no lambda capture a
    // structured binding.
    const std::string& list = listPath;
    package.builder.ForEachElement(list, [&](const std::string& elementPath) {
      EXPECT_EQ(elementPath, list + "[" + std::to_string(visited.size() + 1) + "]");
      visited.push_back(package.builder.Text(elementPath + "/NAME"));
    });
    EXPECT_EQ(visited, names) << listPath;
  }
}

}  // namespace
