// Export macro of the result driver plug-in: the library is built with hidden symbols and names its
// exports and the interfaces that the host shares with it explicitly.
#pragma once

#define KR_RESULT_DRIVER_API __attribute__((visibility("default")))
