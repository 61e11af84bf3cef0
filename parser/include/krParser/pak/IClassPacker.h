// Writers and readers of whole objects (commands, properties) on top of the tagged encoding.
#pragma once

#include <krParser/pak/IPacker.h>
#include <krParser/pak/IUnpacker.h>

namespace pak {

template <class T> class IClassPacker : public virtual IPacker {
public:
    virtual bool pack(const T* object) = 0;
};

template <class T> class IClassUnpacker : public virtual IUnpacker {
public:
    // On success *object is a new object owned by the caller.
    virtual bool unpack(T** object) = 0;
};

} // namespace pak
