// The tagged decoder over a std::istream that it does not own. It reads nothing ahead, so a caller
// may read raw bytes, take positions and seek between gets (the native result file reader does).
//
// The decoder trusts no count: on a seekable stream an array or text longer than the bytes left is
// refused before anything is allocated; on any other stream a long array is read in bounded chunks,
// so memory grows only with the bytes that really arrive.
#pragma once

#include <krParser/pak/IUnpacker.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace pak {

class KrUnpacker : public virtual IUnpacker {
public:
    explicit KrUnpacker(std::istream* in);

    // Every get first reads the tag byte: a wrong tag returns false with that byte consumed and the
    // outputs unchanged. After a right tag, a short read, a negative count or a count the stream
    // cannot hold returns false; arrays and texts then set their outputs to null and 0 and keep
    // nothing allocated, scalars leave their output unchanged. Null output pointers give false
    // without reading.
    bool getDoubleArray(double** values, int32_t* count) override;
    bool getFloatArray(float** values, int32_t* count) override;
    bool getInt64Array(int64_t** values, int32_t* count) override;
    bool getInt32Array(int32_t** values, int32_t* count) override;
    // Any nonzero byte reads as true.
    bool getBoolArray(bool** values, int32_t* count) override;
    bool getChars(char** text, int32_t* length) override;
    bool getString(char** text) override;
    bool getDouble(double* value) override;
    bool getFloat(float* value) override;
    bool getInt64(int64_t* value) override;
    bool getInt32(int32_t* value) override;
    bool getBool(bool* value) override;

protected:
    std::istream* stream() const { return in_; }
    // False when the stream is seekable and holds fewer than this many bytes after its position.
    bool mayHold(uint64_t bytes) const;

private:
    bool readTag(unsigned char tag);
    bool readBytes(void* target, size_t size);
    template <class T> bool getScalar(unsigned char tag, T* value);
    template <class T> bool getArray(unsigned char tag, T** values, int32_t* count, size_t terminators);
    template <class T> T* readElements(int32_t count, size_t terminators);

    std::istream* in_;
};

} // namespace pak
