// Fuzz target of the tagged decoder: the input is read as packed commands, as packed properties and
// as a run of plain tagged values, on a seekable and on a forward-only stream. Whatever decodes must
// encode again to a record that decodes to the same bytes.
#include "../TestBytes.h"

#include <krParser/krParser.h>
#include <krParser/pak/KrUnpacker.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Stops the run with a finding when a decoded object does not survive packing again.
template <class T, class Pack, class Unpack> void expectStableRoundTrip(T* object, Pack pack, Unpack unpack) {
    std::ostringstream first;
    if (!pack(&first, object))
        return;
    std::istringstream in(first.str());
    std::unique_ptr<T> again(unpack(&in));
    std::ostringstream second;
    if (!again || !pack(&second, again.get()) || first.str() != second.str())
        std::abort();
}

template <class Stream> void readRecords(const std::string& data) {
    {
        Stream in(data);
        for (int i = 0; i < 16 && in.good(); ++i) {
            std::unique_ptr<ICommand> command(unpackCommand(&in));
            if (!command)
                break;
            expectStableRoundTrip(command.get(), packCommand, unpackCommand);
        }
    }
    {
        Stream in(data);
        for (int i = 0; i < 16 && in.good(); ++i) {
            std::unique_ptr<IProperty> property(unpackProperty(&in));
            if (!property)
                break;
            expectStableRoundTrip(property.get(), packProperty, unpackProperty);
        }
    }
}

template <class T> void release(T* values) {
    std::unique_ptr<T[]> owned(values);
}

// Tries each get in turn; a get that fails after its tag has consumed at least that byte, so the
// loop ends with the stream.
template <class Stream> void readValues(const std::string& data) {
    Stream in(data);
    pak::KrUnpacker u(&in);
    for (int step = 0; step < 4096 && in.good(); ++step) {
        const int tag = in.peek();
        int32_t count = 0;
        switch (tag) {
        case 0x78: {
            double* v = nullptr;
            u.getDoubleArray(&v, &count);
            release(v);
            break;
        }
        case 0x92: {
            float* v = nullptr;
            u.getFloatArray(&v, &count);
            release(v);
            break;
        }
        case 0x79: {
            int64_t* v = nullptr;
            u.getInt64Array(&v, &count);
            release(v);
            break;
        }
        case 0x77: {
            int32_t* v = nullptr;
            u.getInt32Array(&v, &count);
            release(v);
            break;
        }
        case 0x75: {
            bool* v = nullptr;
            u.getBoolArray(&v, &count);
            release(v);
            break;
        }
        case 0x76: {
            char* v = nullptr;
            u.getChars(&v, &count);
            release(v);
            break;
        }
        case 0x72: {
            double v;
            u.getDouble(&v);
            break;
        }
        case 0x91: {
            float v;
            u.getFloat(&v);
            break;
        }
        case 0x73: {
            int64_t v;
            u.getInt64(&v);
            break;
        }
        case 0x70: {
            bool v;
            u.getBool(&v);
            break;
        }
        default: {
            int32_t v;
            u.getInt32(&v);
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    readRecords<std::istringstream>(input);
    readRecords<parsertest::ForwardOnlyStream>(input);
    readValues<std::istringstream>(input);
    readValues<parsertest::ForwardOnlyStream>(input);
    return 0;
}
