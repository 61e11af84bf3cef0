// Export macro of libkrLogger: the library is built with hidden symbols and names its API explicitly.
#pragma once

#define KR_LOGGER_API __attribute__((visibility("default")))
