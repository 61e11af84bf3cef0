// Export macro of libkrSystem: the library is built with hidden symbols and names its API explicitly.
// Interface classes carry it too, so that their vtables and type information are shared.
#pragma once

#define KR_SYSTEM_API __attribute__((visibility("default")))
