// Export macro of libkrParser: the library is built with hidden symbols and names its API explicitly.
#pragma once

#define KR_PARSER_API __attribute__((visibility("default")))
