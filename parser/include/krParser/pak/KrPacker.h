// The tagged encoder over a std::ostream that it does not own. Each put writes straight to the
// stream, so a caller may take positions and seek between puts (the native result file does).
#pragma once

#include <krParser/pak/IPacker.h>

#include <iosfwd>

namespace pak {

class KrPacker : public virtual IPacker {
public:
    explicit KrPacker(std::ostream* out);

    // A put reports true whatever the state of the stream (the caller checks the stream), and false
    // only for a null stream or a negative count or length: then the tag and the count are written
    // (so a reader refuses the record) but no element.
    bool putDouble(double value) override;
    bool putFloat(float value) override;
    bool putInt64(int64_t value) override;
    bool putInt32(int32_t value) override;
    bool putBool(bool value) override;
    bool putDoubleArray(const double* values, int32_t count) override;
    bool putFloatArray(const float* values, int32_t count) override;
    bool putInt64Array(const int64_t* values, int32_t count) override;
    bool putInt32Array(const int32_t* values, int32_t count) override;
    bool putBoolArray(const bool* values, int32_t count) override;
    bool putChars(const char* text, int32_t length) override;
    // A text longer than an int32 length can say is refused (false) and nothing is written.
    bool putString(const char* text) override;

protected:
    std::ostream* stream() const { return out_; }

private:
    template <class T> bool putScalar(unsigned char tag, T value);
    template <class T> bool putArray(unsigned char tag, const T* values, int32_t count);

    std::ostream* out_;
};

} // namespace pak
