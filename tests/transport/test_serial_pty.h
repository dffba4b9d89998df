#pragma once
// Test helpers of the transport tests: a raw pseudo-terminal pair standing in for a serial meter,
// and a recorder of debug lines.

#include <QtCore/qtestsupport_core.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "uBaseDef.h"

struct DebugLine {
    TColor Color;
    QString Tag;
    QString Text;
};

struct LineRecorder {
    std::vector<DebugLine> Lines;
    TShowMsgEvent handler() {
        return [this](TColor c, const QString& tag, const QString& text) {
            Lines.push_back({c, tag, text});
        };
    }
    int count(const QString& part) const {
        int n = 0;
        for (const auto& l : Lines)
            if (l.Text.contains(part)) ++n;
        return n;
    }
    int count(TColor c, const QString& part) const {
        int n = 0;
        for (const auto& l : Lines)
            if (l.Color == c && l.Text.contains(part)) ++n;
        return n;
    }
    std::string dump() const {
        QString all;
        for (const auto& l : Lines) all += l.Tag + ": " + l.Text.left(300) + "\n";
        return all.toStdString();
    }
    int countColor(TColor c) const {
        int n = 0;
        for (const auto& l : Lines)
            if (l.Color == c) ++n;
        return n;
    }
};

// The master side plays the meter; the slave path is what the program opens as its port.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) return;
        termios t{};
        for (int fd : {Master, Slave}) {
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        Path = QString::fromLocal8Bit(name);
    }
    ~PtyPair() {
        closeMaster();
        if (Slave >= 0) ::close(Slave);
    }
    bool ok() const { return Master >= 0 && !Path.isEmpty(); }
    void closeMaster() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }

    // Writes everything from the master side, waiting for room as the port drains it.
    bool writeAll(const std::vector<uint8_t>& data, int timeoutMs = 10000) const {
        size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < data.size()) {
            const ssize_t n = ::write(Master, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{Master, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
        return true;
    }

    // Reads from the master side until `count` bytes came or the time is up.
    std::vector<uint8_t> readCount(size_t count, int timeoutMs = 10000) const {
        std::vector<uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint8_t buf[4096];
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(Master, buf, sizeof buf);
            if (n > 0) out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    int Master = -1;
    int Slave = -1;
    QString Path;
};

inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed = 7) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}
