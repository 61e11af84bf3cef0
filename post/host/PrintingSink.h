// The receiver of loadResult: it prints every begin call as a comment line and every value as one
// line "point,step,frame,sub-point,column,value".
#pragma once

#include <resultDriver/IResultSink.h>

#include <ostream>
#include <string>
#include <vector>

namespace resultHost {

class PrintingSink final : public cae::post::IResultSink {
public:
    PrintingSink(std::ostream& out, char separator) : out_(out), separator_(separator) {}

    bool beginNodalResult(const char* resultName, size_t columnCount, const char* const* columnNames,
                          const int32_t* flags) override;
    bool addNodalValue(double value, int32_t pointId, const char* resultName, size_t column, size_t keyCount,
                       const double* keys, size_t subCount, const double* sub) override;
    bool beginElementResult(const char* resultName, size_t columnCount, const char* const* columnNames,
                            const int32_t* flags) override;
    bool addElementValue(double value, int32_t pointId, const char* resultName, size_t column,
                         size_t keyCount, const double* keys, size_t subCount, const double* sub) override;

    size_t valueCount() const { return values_; }

private:
    bool begin(const char* where, const char* resultName, size_t columnCount, const char* const* columnNames);
    bool add(double value, int32_t pointId, size_t column, size_t keyCount, const double* keys,
             size_t subCount, const double* sub);

    std::ostream& out_;
    const char separator_;
    // The column names of the current begin call: the driver's array lives only during that call.
    std::vector<std::string> columns_;
    size_t values_ = 0;
};

} // namespace resultHost
