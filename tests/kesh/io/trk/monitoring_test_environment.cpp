// Every test of this program that logs without a capture of its own logs into
// a quiet in-memory manager instead of creating the process-wide one, which
// would start threads (and so keep later tests out of their network
// namespace) and leave dated log files in the working folder.

#include <gtest/gtest.h>

#include <memory>

#include "support/log_capture.h"

namespace {

class quiet_log_environment : public ::testing::Environment {
public:
    void SetUp() override { capture_ = std::make_unique<kesh::test::log_capture>(); }
    void TearDown() override { capture_.reset(); }

private:
    std::unique_ptr<kesh::test::log_capture> capture_;
};

::testing::Environment* const quiet_log = ::testing::AddGlobalTestEnvironment(new quiet_log_environment);

}  // namespace
