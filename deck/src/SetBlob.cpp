// Set blobs through the tagged encoder, and the set rows that carry them.
#include "ModelContext.h"
#include <deck/Database.h>
#include <deck/SetBlob.h>

#include <krParser/pak/KrPacker.h>

#include <limits>
#include <sstream>

namespace plm::drv::abq {

// Packs member ids into one blob and writes set rows that carry it. An empty list, or one longer
// than an int32 can count, gives an empty string instead of a packed array. The statement passed
// to writeSetRow must take the model, the set id and the blob as parameters 1 to 3.
std::string setBlob(std::span<const int32_t> members) {
    if (members.empty() || members.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {};
    std::ostringstream bytes;
    pak::KrPacker packer(&bytes);
    packer.putInt32Array(members.data(), static_cast<int32_t>(members.size()));
    return std::move(bytes).str();
}

void writeSetRow(Database& db, ILogger* logger, const char* sql, int32_t modelId, int32_t setId,
                 std::span<const int32_t> members) {
    Statement insert(db, sql, logger);
    bindModelId(insert, 1, modelId);
    insert.bindInt(2, setId);
    // Kept in a local so that the bytes outlive the insert below.
    const std::string blob = setBlob(members);
    insert.bindBlob(3, blob.data(), blob.size());
    insert.insertRow();
}

} // namespace plm::drv::abq
