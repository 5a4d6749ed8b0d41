// The engine's table cases per area, run against the native build.
#include <gtest/gtest.h>

#include "table_cases.h"

namespace zelvo::engine::testing {
namespace {

class EngineTable : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineTable, EveryCasePasses) {
  const auto cases = load_table(GetParam());
  ASSERT_FALSE(cases.empty());
  for (const TableCase& c : cases) {
    for (const std::string& failure : run_case(c)) ADD_FAILURE() << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, EngineTable, ::testing::ValuesIn(table_files()),
                         [](const ::testing::TestParamInfo<std::string>& table) {
                           return table.param;
                         });

}  // namespace
}  // namespace zelvo::engine::testing
