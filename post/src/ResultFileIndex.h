// The index of a native result file: one record per field section, with the position of the field's
// raw values but not the values. Every driver operation builds its own index and drops it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class ILogger;

namespace cae::post::brtm {

class Field {
public:
    virtual ~Field() = default;

    int32_t dataKind = 0; // 8 SCALAR, 16 VECTOR
    int32_t resultId = 0;
    int32_t precision = 0; // 1: the values are 4-byte floats, otherwise 8-byte doubles
    int32_t stepId = 0;
    float frameTime = 0.0f;
    int32_t location = 0; // 1 NODE, 4 CENTROID
    int64_t payloadOffset = 0;
    // A name stored with length 0 is the empty text.
    std::string resultName;
    std::string stepName;
    std::string fieldName;
    int64_t subPointCount = 0;
    int64_t pointCount = 0;
    std::vector<std::string> componentNames;

    // Bytes of one stored value (the index has checked that the raw value block ends exactly at the
    // field's end marker).
    int64_t valueSize() const { return precision == 1 ? 4 : 8; }
    bool isVector() const { return dataKind == 16; }
};

using ResultFileIndex = std::vector<std::unique_ptr<Field>>;

// Opens the file for binary reading; false, after its event, when it does not exist or cannot be
// opened.
bool openResultFile(const std::string& path, ILogger* logger, std::ifstream& in);

// Walks the whole file once and appends one record per field section. Fails, after an event, only
// for an unreadable header, an unsupported version or a broken section structure at the top level;
// a damaged section inside a step is reported and stepped over, and a section of length 0 followed by
// more data is reported (level 1) as an incomplete file. No count or length from the file is
// trusted: a section that does not fit the one that holds it is damaged.
bool readResultIndex(const std::string& path, ILogger* logger, ResultFileIndex& index);
bool readResultIndex(std::istream& in, ILogger* logger, ResultFileIndex& index);

} // namespace cae::post::brtm
