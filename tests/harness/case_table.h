// The style of every case table, for any test program (it needs neither the stand-in nor a
// loaded build): an array of rows whose first member is `name`, a CamelCase word, one row a
// line with its columns aligned, with an operator<< or PrintTo that prints it, run by TEST_P and
// INSTANTIATE_TEST_SUITE_P with
// ::testing::ValuesIn and rowName, which names each instantiated case by its row.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace harness {

template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

} // namespace harness
