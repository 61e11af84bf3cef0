// Channels over AF_UNIX SOCK_SEQPACKET sockets in the per-user channel directory. The server holds a
// lock file beside its socket, which tells a live server from a stale socket file; both ends check
// the peer's uid with SO_PEERCRED and treat a peer of another user as no peer at all.
#include "KrMemoryChannel.h"

#include "ChannelAddress.h"
#include "ChannelFiles.h"
#include "ChannelFrame.h"
#include "Deadline.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

sys::ipc::IChannel::~IChannel() = default;

namespace {

constexpr int listenBacklog = 4;
constexpr mode_t socketMode = 0600;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1); // the length was checked
    return address;
}

int newSocket() {
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool peerIsThisUser(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

bool makeBlocking(int socket) {
    const int flags = fcntl(socket, F_GETFL);
    return flags >= 0 && fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

KrMemoryChannel::KrMemoryChannel(const char* name, bool isServer) : isServer_(isServer) {
    if (!name)
        return;
    if (isServer)
        openServer(name);
    else
        openClient(name);
}

KrMemoryChannel::~KrMemoryChannel() {
    connection_.reset();
    listener_.reset();
    if (!lock_.valid())
        return;
    sys::forgetChannelFiles(filesSlot_);
    // Only the socket file this server made, and the lock file while it is still held.
    struct stat info;
    if (lstat(socketPath_.c_str(), &info) == 0 && info.st_dev == socketDevice_ && info.st_ino == socketInode_)
        unlink(socketPath_.c_str());
    unlink(lockPath_.c_str());
}

bool KrMemoryChannel::takeServerLock() {
    // A lock taken on a file that another server unlinked meanwhile is worthless: try again. A lock
    // held only for a moment is a sweep of dead channel files (ChannelFiles.h): wait it out.
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        sys::FileDescriptor lock(
            open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, socketMode));
        if (!lock.valid()) {
            failure_ = "cannot create the channel's lock file '" + lockPath_ + "': " + std::strerror(errno);
            return false;
        }
        if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            failure_ = "another server holds the channel's lock file '" + lockPath_ + "'";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        struct stat held, named;
        if (fstat(lock.get(), &held) == 0 && lstat(lockPath_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock_ = std::move(lock);
            failure_.clear();
            return true;
        }
        failure_ = "the channel's lock file '" + lockPath_ + "' keeps being replaced";
    }
    return false;
}

bool KrMemoryChannel::replaceStaleSocket() {
    struct stat info;
    if (lstat(socketPath_.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(info.st_mode))
        return false;
    // A socket that someone still listens on is not stale, lock or no lock.
    sys::FileDescriptor probe(newSocket());
    const sockaddr_un address = addressOf(socketPath_);
    if (!probe.valid() ||
        ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno != ECONNREFUSED)
        return false;
    return unlink(socketPath_.c_str()) == 0;
}

void KrMemoryChannel::openServer(const std::string& name) {
    const auto paths = sys::channelPaths(name, true, &failure_);
    if (!paths)
        return;
    socketPath_ = paths->socket;
    lockPath_ = paths->lock;
    // What servers that ended without cleaning up left behind goes first.
    sys::removeDeadChannelFiles(socketPath_.substr(0, socketPath_.rfind('/')));
    if (!takeServerLock())
        return; // another server of this name lives: this one never connects
    if (!replaceStaleSocket()) {
        failure_ = "a socket that is still listened on holds the channel's address '" + socketPath_ + "'";
        lock_.reset();
        return;
    }
    if (!listenAt(socketPath_)) {
        lock_.reset();
        return;
    }
    filesSlot_ = sys::rememberChannelFiles(socketPath_, lockPath_);
}

bool KrMemoryChannel::listenAt(const std::string& socketPath) {
    sys::FileDescriptor listener(newSocket());
    const sockaddr_un address = addressOf(socketPath);
    struct stat info;
    if (!listener.valid() ||
        bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure_ = "cannot bind the channel's socket '" + socketPath + "': " + std::strerror(errno);
        return false;
    }
    if (chmod(socketPath.c_str(), socketMode) != 0 || lstat(socketPath.c_str(), &info) != 0 ||
        listen(listener.get(), listenBacklog) != 0) {
        failure_ = "cannot listen on the channel's socket '" + socketPath + "': " + std::strerror(errno);
        unlink(socketPath.c_str());
        return false;
    }
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    listener_ = std::move(listener);
    return true;
}

void KrMemoryChannel::openClient(const std::string& name) {
    const auto paths = sys::channelPaths(name, false);
    if (!paths)
        return;
    struct stat info;
    if (lstat(paths->socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
        return;
    sys::FileDescriptor connection(newSocket());
    const sockaddr_un address = addressOf(paths->socket);
    // Without blocking: a server whose queue is full counts as busy, as a pipe without a free instance.
    if (!connection.valid() ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !peerIsThisUser(connection.get()) || !makeBlocking(connection.get()))
        return;
    connection_ = std::move(connection);
    connected_ = true;
}

bool KrMemoryChannel::isConnected() const {
    return connected_;
}

void KrMemoryChannel::dropConnection() {
    if (connection_.valid())
        shutdown(connection_.get(), SHUT_RDWR);
    connected_ = false;
}

bool KrMemoryChannel::connect(int32_t timeoutMs) {
    if (!isServer_ || connected_)
        return connected_;
    if (!listener_.valid() || timeoutMs == 0 || timeoutMs < -1)
        return false;
    const sys::Deadline deadline(timeoutMs);
    for (;;) {
        pollfd watch{listener_.get(), POLLIN, 0};
        const int ready = poll(&watch, 1, deadline.pollTimeout());
        if (ready == 0)
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sys::FileDescriptor accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted.valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            return false;
        }
        if (!peerIsThisUser(accepted.get()))
            continue; // refused without a word: krSystem has no logger
        std::scoped_lock both(sendMutex_, receiveMutex_);
        connection_ = std::move(accepted);
        connected_ = true;
        return true;
    }
}

bool KrMemoryChannel::send(sys::ipc::IMessage* message) {
    if (!message)
        return false;
    const char* type = message->type();
    const char* data = message->data();
    const size_t size = message->size();
    if (!type || (!data && size > 0))
        return false;
    const size_t typeLength = std::strlen(type);
    if (typeLength > sys::frameTypeCap || size > sys::frameDataCap)
        return false; // the peer would refuse it and drop the connection
    std::lock_guard lock(sendMutex_);
    if (!connected_)
        return false;
    if (sys::writeFrame(connection_.get(), type, typeLength, data, size))
        return true;
    dropConnection();
    return false;
}

sys::ipc::IMessage* KrMemoryChannel::receive(int32_t timeoutMs) {
    std::lock_guard lock(receiveMutex_);
    if (!connected_)
        return nullptr;
    try {
        sys::FrameRead frame = sys::readFrame(connection_.get(), timeoutMs);
        if (frame.outcome == sys::FrameRead::Outcome::broken)
            dropConnection();
        return frame.message.release();
    } catch (...) {
        dropConnection(); // no memory for the frame: its rest is still in the stream
        return nullptr;
    }
}

extern "C" sys::ipc::IChannel* krNewChannel(const char* name, int32_t, bool isServer) {
    try {
        return new KrMemoryChannel(name, isServer);
    } catch (...) {
        return nullptr;
    }
}
