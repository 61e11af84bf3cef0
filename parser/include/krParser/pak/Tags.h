// Tag bytes of the tagged binary encoding: each value is one tag byte and its little-endian payload;
// arrays and texts carry an int32 count first. RECORD_START and HEADER_END frame packed records.
#pragma once

namespace pak {

constexpr unsigned char TAG_DOUBLE = 0x72; // 'r'
constexpr unsigned char TAG_FLOAT = 0x91;
constexpr unsigned char TAG_INT64 = 0x73;        // 's'
constexpr unsigned char TAG_INT32 = 0x71;        // 'q'
constexpr unsigned char TAG_BOOL = 0x70;         // 'p'
constexpr unsigned char TAG_DOUBLE_ARRAY = 0x78; // 'x'
constexpr unsigned char TAG_FLOAT_ARRAY = 0x92;
constexpr unsigned char TAG_INT64_ARRAY = 0x79; // 'y'
constexpr unsigned char TAG_INT32_ARRAY = 0x77; // 'w'
constexpr unsigned char TAG_BOOL_ARRAY = 0x75;  // 'u'
constexpr unsigned char TAG_CHARS = 0x76;       // 'v'
constexpr unsigned char RECORD_START = 0x61;    // 'a'
constexpr unsigned char HEADER_END = 0x62;      // 'b'

} // namespace pak
