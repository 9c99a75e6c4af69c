// A connected pair of local stream sockets with the bytes of one input queued on
// it, so a reader that takes a socket reads the input as if a peer had sent it and
// then closed its sending side.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

class QueuedInput {
public:
    QueuedInput(const std::uint8_t* data, std::size_t size) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
        int room = 1 << 20;
        setsockopt(fds_[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        // What does not fit is left off: an input is whatever the socket holds.
        for (ssize_t n; size > 0 && (n = write(fds_[1], data, size)) > 0;) {
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        shutdown(fds_[1], SHUT_WR);
    }
    ~QueuedInput() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    QueuedInput(const QueuedInput&) = delete;
    QueuedInput& operator=(const QueuedInput&) = delete;

    bool ok() const { return fds_[0] >= 0; }
    // The reader's end.
    int socket() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};
