// The host's logger in the tests: every event the driver sends is recorded, so that a test can check
// exact levels and texts in their order.
#pragma once

#include <testkit/RecordingLogger.h>

namespace posttest {

using testkit::RecordingLogger;

} // namespace posttest
