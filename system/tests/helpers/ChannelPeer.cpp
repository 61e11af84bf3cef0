// A channel peer of another user, for the tests that run as root. It keeps root's file access (fsuid
// 0) but takes uid 65534 as its effective uid, which is what SO_PEERCRED reports of it:
//   client SOCKET   connects to SOCKET, sends an empty frame, and prints "closed" when the server
//                   hangs up within 3 s, else "open".
//   server SOCKET   listens at SOCKET (made under another name, then renamed into place), sends each
//                   client the frame "hello" and keeps it open; ends after 10 s.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uid_t otherUser = 65534;

bool becomeOtherUser() {
    if (setresuid(0, otherUser, 0) != 0)
        return false;
    setfsuid(0);
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == 0 && geteuid() == otherUser;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int runClient(const std::string& path) {
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::printf("unreachable %s\n", std::strerror(errno));
        return 0;
    }
    const unsigned char emptyFrame[16] = {};
    send(socket, emptyFrame, sizeof emptyFrame, MSG_NOSIGNAL);
    pollfd watch{socket, POLLIN, 0};
    char byte;
    const bool hungUp =
        poll(&watch, 1, 3000) == 1 && recv(socket, &byte, 1, 0) <= 0; // end of stream or reset
    std::printf(hungUp ? "closed\n" : "open\n");
    return 0;
}

int runServer(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    const std::string building = path + ".new";
    unlink(building.c_str());
    const sockaddr_un address = addressOf(building);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || rename(building.c_str(), path.c_str()) != 0)
        return 4;
    pollfd watch{listener, POLLIN, 0};
    while (poll(&watch, 1, 10000) == 1) {
        const int client = accept(listener, nullptr, nullptr);
        unsigned char header[16] = {5};
        send(client, header, sizeof header, MSG_NOSIGNAL);
        send(client, "hello", 5, MSG_NOSIGNAL);
    }
    unlink(path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !becomeOtherUser()) {
        std::fprintf(stderr, "channelPeer: needs root and a mode\n");
        return 3;
    }
    const std::string mode = argv[1];
    const int code = mode == "client" ? runClient(argv[2]) : mode == "server" ? runServer(argv[2]) : 2;
    // Ends without the exit handlers: a leak checker cannot inspect a process of changed credentials.
    std::fflush(stdout);
    _exit(code);
}
