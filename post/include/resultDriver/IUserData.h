// User data that a host may attach to a result table or to one of its columns. Tables and columns
// own their user data and copy it through clone when they are copied.
#pragma once

#include <resultDriver/Export.h>

namespace cae::post {

class KR_RESULT_DRIVER_API IUserData {
public:
    virtual ~IUserData() = default;
    // A new deep copy, owned by the caller.
    virtual IUserData* clone() const = 0;
};

} // namespace cae::post
