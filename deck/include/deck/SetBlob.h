// The stored form of a set's members (NSET.NODES, ELSET.ELEMENTS): one int32-array record of the
// tagged binary encoding, tag 0x77, the count and the members, each little-endian; a set without
// members is a blob of zero bytes, not a record of count 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class ILogger;

namespace plm::drv::abq {

class Database;

constexpr const char* kNodeSetRow = "INSERT INTO NSET VALUES (NULL, @MODEL, @ID, @NODES)";
constexpr const char* kElementSetRow = "INSERT INTO ELSET VALUES (NULL, @MODEL, @ID, @ELEMENTS)";

// The blob bytes of the members in their order, duplicates kept. Empty for no member and for more
// members than a count of the encoding can say.
std::string setBlob(std::span<const int32_t> members);

// One set row (kNodeSetRow or kElementSetRow), its statement prepared for this row alone: MODEL the
// models id or NULL below 1, USER_ID the sets id, the members as the blob.
void writeSetRow(Database& db, ILogger* logger, const char* sql, int32_t modelId, int32_t setId,
                 std::span<const int32_t> members);

} // namespace plm::drv::abq
