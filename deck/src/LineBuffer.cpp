// Growth of the shared line buffer.
#include <deck/LineBuffer.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace plm::drv::abq {

LineBuffer::LineBuffer(size_t initialCapacity, size_t maxLength)
    : data_(new char[std::max<size_t>(initialCapacity, 2)]), capacity_(std::max<size_t>(initialCapacity, 2)),
      maxLength_(maxLength) {}

// Doubles the capacity; a line that would pass the limit, or memory that runs out, ends the line.
bool LineBuffer::grow() {
    if (size_ >= maxLength_ || capacity_ > maxLength_)
        return false;
    const size_t capacity = std::min(capacity_ * 2, maxLength_ + 1);
    std::unique_ptr<char[]> data(new (std::nothrow) char[capacity]);
    if (!data)
        return false;
    std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
    return true;
}

} // namespace plm::drv::abq
