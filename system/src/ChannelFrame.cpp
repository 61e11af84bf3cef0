// Writing and reading channel frames over a SOCK_SEQPACKET socket, record by record.
#include "ChannelFrame.h"

#include "Deadline.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace sys {

namespace {

// Carries a message as records whose sizes the reader can work out from the header. writeFrame
// sends header, type and data in that order; readFrame waits for the header, checks its lengths,
// and has receivePart collect type and data under one shared deadline. Once a header has been
// taken, a record of the wrong size or one that comes too late breaks the frame. Lengths are built
// by shifts, so the host's byte order does not matter.
void putLittleEndian(unsigned char* to, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t getLittleEndian(const unsigned char* from) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(from[i]) << (8 * i);
    return value;
}

// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure; otherwise SIGPIPE could end
// the process.
bool sendRecord(int socket, const void* bytes, size_t length) {
    ssize_t sent;
    do
        sent = ::send(socket, bytes, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(length);
}

bool sendPart(int socket, const char* bytes, size_t length) {
    // 150000 bytes go out as records of 65536, 65536 and 18928; receivePart computes the same
    // sizes.
    for (size_t at = 0; at < length; at += frameRecordLimit)
        if (!sendRecord(socket, bytes + at, std::min(frameRecordLimit, length - at)))
            return false;
    return true;
}

enum class Wait { ready, timedOut, failed };

Wait waitReadable(int socket, const Deadline& deadline) {
    pollfd watch{socket, POLLIN, 0};
    for (;;) {
        // The timeout is worked out anew on each turn, so interrupting signals do not lengthen the
        // wait.
        const int ready = poll(&watch, 1, deadline.pollTimeout());
        // A hangup or socket error also counts as ready; the receive that follows reports it.
        if (ready > 0)
            return Wait::ready;
        if (ready == 0)
            return Wait::timedOut;
        if (errno != EINTR)
            return Wait::failed;
    }
}

// The length of the record read; MSG_TRUNC makes a longer record than expected show its full length
// instead of being cut silently. -1 when nothing is there yet, -2 on an error.
ssize_t receiveRecord(int socket, void* into, size_t expected) {
    const ssize_t got = ::recv(socket, into, expected, MSG_DONTWAIT | MSG_TRUNC);
    if (got >= 0)
        return got;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

bool receivePart(int socket, char* into, size_t length, const Deadline& deadline) {
    for (size_t at = 0; at < length;) {
        const size_t expected = std::min(frameRecordLimit, length - at);
        if (waitReadable(socket, deadline) != Wait::ready)
            return false;
        const ssize_t got = receiveRecord(socket, into + at, expected);
        // Nothing was consumed, so waiting again is harmless, and the same deadline still bounds
        // it.
        if (got == -1)
            continue;
        // Catches end of stream (0), an error (-2), and a record shorter or longer than expected.
        if (got != static_cast<ssize_t>(expected))
            return false;
        at += expected;
    }
    return true;
}

FrameRead broken() {
    return FrameRead{FrameRead::Outcome::broken, nullptr};
}

} // namespace

// Frames on one socket must not be written concurrently, or their records would interleave and the
// reader would lose step.
bool writeFrame(int socket, const char* type, size_t typeLength, const char* data, size_t dataLength) {
    unsigned char header[frameHeaderSize];
    putLittleEndian(header, typeLength);
    putLittleEndian(header + 8, dataLength);
    return sendRecord(socket, header, sizeof header) && sendPart(socket, type, typeLength) &&
           sendPart(socket, data, dataLength);
}

FrameRead readFrame(int socket, int32_t timeoutMs) {
    const Wait header = waitReadable(socket, Deadline(timeoutMs));
    if (header == Wait::timedOut)
        return {};
    if (header == Wait::failed)
        return broken();
    unsigned char bytes[frameHeaderSize];
    const ssize_t got = receiveRecord(socket, bytes, sizeof bytes);
    // No record was taken, so the stream is still in step and the result is "nothing", not
    // "broken".
    if (got == -1)
        return {};
    if (got != static_cast<ssize_t>(frameHeaderSize))
        return broken(); // end of stream, an error, or a record that is no header
    const uint64_t typeLength = getLittleEndian(bytes), dataLength = getLittleEndian(bytes + 8);
    if (typeLength > frameTypeCap || dataLength > frameDataCap)
        return broken();

    // timeoutMs covers only the header; from here type and data share a single time limit, however
    // many records they need.
    const Deadline rest = Deadline::after(frameRestTimeout);
    std::string type(typeLength, '\0');
    // make_unique zero-fills the array, so the extra byte leaves a terminator after the data;
    // dataLength does not count it.
    auto data = std::make_unique<char[]>(dataLength + 1);
    if (!receivePart(socket, type.data(), typeLength, rest) ||
        !receivePart(socket, data.get(), dataLength, rest))
        return broken();
    return FrameRead{FrameRead::Outcome::message,
                     std::make_unique<KrMessage>(std::move(data), dataLength, std::move(type))};
}

} // namespace sys
