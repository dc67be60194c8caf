// Every test of this program that logs without a manager of its own logs into
// a quiet in-memory manager instead of creating the process-wide one, which
// would leave dated log files in the working folder.

#include <gtest/gtest.h>

#include "log_test_support.h"

namespace {

::testing::Environment* const quiet_log = ::testing::AddGlobalTestEnvironment(new kesh::test::quiet_log_environment);

}  // namespace
