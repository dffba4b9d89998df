#pragma once
// One simulated meter process and the program's side of its port, driven with plain POSIX calls
// and through the simulator's stdin: for tests of the simulator itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <cstring>
#include <optional>

#include "uAcqDef.h"
#include "uProtocolDef.h"

namespace simport {

constexpr int kWaitMs = 5000;

struct Frame {
    uint8_t Type = 0;
    uint8_t Cmd = 0;
    uint8_t Add = 0;
    uint16_t Length = 0;
    QByteArray Payload;
};

template <class T>
T RecordOf(const Frame& F) {
    T r;
    fPayloadToRecord(r, F.Payload.constData(), static_cast<size_t>(F.Payload.size()));
    return r;
}

// One simulator process and the program's side of its port.
class Sim {
public:
    ~Sim() {
        closePort();
        if (FProc.state() != QProcess::NotRunning) {
            FProc.write("quit\n");
            if (!FProc.waitForFinished(2000)) FProc.kill();
            FProc.waitForFinished(2000);
        }
    }

    // The test formula's values unless AArgs choose another signal.
    bool start(const QStringList& AArgs) {
        const QStringList args = AArgs.contains(QStringLiteral("--signal"))
                                     ? AArgs
                                     : QStringList{"--signal", "formula"} + AArgs;
        FProc.start(QStringLiteral(ZOR8_SIM_PATH), args);
        if (!FProc.waitForStarted(kWaitMs)) return false;
        const QDeadlineTimer deadline(kWaitMs);
        while (!FProc.canReadLine() && !deadline.hasExpired())
            FProc.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        Path = QString::fromLocal8Bit(FProc.readLine()).trimmed();
        FProc.setReadChannel(QProcess::StandardError);
        return Path.startsWith(QStringLiteral("/dev/"));
    }

    // Waits for a log line of the simulator that contains AText (after the ones already seen).
    bool waitLog(const QString& AText) {
        const QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            FLog += QString::fromLocal8Bit(FProc.readAllStandardError());
            const qsizetype at = FLog.indexOf(AText, FLogSeen);
            if (at >= 0) {
                FLogSeen = at + AText.size();
                return true;
            }
            if (deadline.hasExpired() || FProc.state() == QProcess::NotRunning) return false;
            FProc.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        }
    }

    // Everything the simulator has logged so far.
    const QString& logSoFar() {
        FLog += QString::fromLocal8Bit(FProc.readAllStandardError());
        return FLog;
    }

    // A control word, not awaited (one the simulator refuses: wait for its reason).
    void word(const QString& AWord) { FProc.write((AWord + QLatin1Char('\n')).toLocal8Bit()); }

    // A control word, awaited until the simulator has taken it.
    bool control(const QString& AWord) {
        word(AWord);
        return waitLog(AWord.startsWith(QStringLiteral("chunk"))
                           ? QStringLiteral("zor8-sim: ") + AWord
                           : QStringLiteral("ok ") + AWord);
    }

    // Opens the port as a host does, then greets once so that the simulator has seen the host
    // before anything is pushed.
    bool openPort() {
        FFd = ::open(Path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (FFd < 0) return false;
        termios t{};
        tcgetattr(FFd, &t);
        cfmakeraw(&t);
        tcsetattr(FFd, TCSANOW, &t);
        FRx.clear();
        if (!send(fBuildFrame(PACKET_READ, ALIVE, 0))) return false;
        const auto f = readFrameOf(ALIVE);
        return f && f->Type == PACKET_REPLY;
    }
    void closePort() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

    bool send(const QByteArray& AFrame) {
        return ::write(FFd, AFrame.constData(), static_cast<size_t>(AFrame.size())) ==
               AFrame.size();
    }
    bool read(uint8_t ACmd, uint8_t AAdd = 0) { return send(fBuildFrame(PACKET_READ, ACmd, AAdd)); }
    template <class T>
    bool write(uint8_t ACmd, const T& ARecord, size_t ALength = sizeof(T), uint8_t AAdd = 0) {
        return send(fBuildFrame(PACKET_WRITE, ACmd, AAdd, &ARecord, ALength));
    }

    // Exactly ACount bytes as they come, or fewer when the time is up.
    QByteArray readBytes(qsizetype ACount) {
        const QDeadlineTimer deadline(kWaitMs);
        while (FRx.size() < ACount && !deadline.hasExpired()) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) continue;
            if (p.revents & (POLLHUP | POLLERR)) break;
            char buf[8192];
            const ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n > 0) FRx.append(buf, n);
        }
        const QByteArray out = FRx.left(ACount);
        FRx.remove(0, out.size());
        return out;
    }

    std::optional<Frame> readFrame() {
        const QByteArray head = readBytes(PROTOCOL_HEAD_SIZE);
        if (head.size() < static_cast<qsizetype>(PROTOCOL_HEAD_SIZE)) return std::nullopt;
        const TProtocolHead h = fReadProtocolHead(reinterpret_cast<const uint8_t*>(head.data()));
        if (h.HeadID1 != 0xFF || h.HeadID2 != 0x55 || h.EndID != 0xEE) return std::nullopt;
        Frame f{h.DataType, h.DataID, h.AddDataID, fGetHeadDataLength(h), {}};
        f.Payload = readBytes(f.Length);
        if (f.Payload.size() != f.Length) return std::nullopt;
        return f;
    }
    // The next frame of command ACmd, skipping others (live samples, state pushes).
    std::optional<Frame> readFrameOf(uint8_t ACmd) {
        for (int k = 0; k < 200; ++k) {
            auto f = readFrame();
            if (!f || f->Cmd == ACmd) return f;
        }
        return std::nullopt;
    }

    QProcess& process() { return FProc; }
    int fd() const { return FFd; }
    QString Path;

private:
    QProcess FProc;
    QString FLog;
    qsizetype FLogSeen = 0;
    int FFd = -1;
    QByteArray FRx;
};

}  // namespace simport
