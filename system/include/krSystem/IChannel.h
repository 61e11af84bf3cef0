// A named channel that carries messages between two processes of one user: one side creates it as
// server, the other opens it as client. On Linux it is an AF_UNIX SOCK_SEQPACKET socket in the
// per-user directory $XDG_RUNTIME_DIR/krsystem (else /tmp/krsystem-<uid>), which must be ours and
// mode 0700; a peer of another user is refused. A frame that breaks the rules (lengths, caps of
// 4 KiB for the type and 16 MiB for the data, the rest of a frame within 5 s) ends that connection:
// the server may then accept a new client.
#pragma once

#include <krSystem/Export.h>
#include <krSystem/IMessage.h>

#include <cstdint>

namespace sys::ipc {

class KR_SYSTEM_API IChannel {
public:
    // Closes the connection; the server also removes its socket.
    virtual ~IChannel();
    // False once the peer is gone (end of stream, reset, a broken frame).
    virtual bool isConnected() const = 0;
    // Sends one frame; the message stays the caller's. False when not connected, for a null message,
    // a type or data over the caps, or when a record fails (the connection is then closed).
    virtual bool send(IMessage* message) = 0;
    // The next message, owned by the caller; its data carries a 0 byte after size() bytes. Null at
    // once when not connected, and after the timeout when nothing came.
    virtual IMessage* receive(int32_t timeoutMs) = 0;
    // Server: true at once when connected, else waits up to timeoutMs (-1 without limit; 0 or another
    // negative value gives false at once) for a client of this user. Client: whether it is connected.
    virtual bool connect(int32_t timeoutMs) = 0;
    // Server: why the channel cannot be served (the channel directory refused, another server of
    // the name, ...); null when it listens. A client that finds no server is no failure here.
    virtual const char* setupFailure() const { return nullptr; }
};

} // namespace sys::ipc

// The server side listens at once; the client side connects at once to a listening server. The
// buffer size sizes nothing on Linux: a message may be larger. Never null: a channel that could not
// be made reports isConnected false.
extern "C" KR_SYSTEM_API sys::ipc::IChannel* krNewChannel(const char* name, int32_t bufferSize,
                                                          bool isServer);

// Removes the socket and lock files of every live server channel of this process, for a signal
// handler that is about to end the process (async-signal-safe: it only unlinks). The channels stop
// being reachable; delete them as usual if the process goes on.
extern "C" KR_SYSTEM_API void krRemoveChannelFiles();
