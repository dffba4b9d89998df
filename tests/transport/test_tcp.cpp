// The TCP layer against a QTcpServer on 127.0.0.1, and through the container's routing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>

#include "test_serial_pty.h"
#include "uCommContainer.h"
#include "uTCPSIL.h"

namespace {

// A local peer: accepts one connection and collects what it receives.
struct LocalPeer {
    QTcpServer Server;
    QTcpSocket* Peer = nullptr;
    QByteArray Received;
    LocalPeer() {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            Peer = Server.nextPendingConnection();
            QObject::connect(Peer, &QTcpSocket::readyRead, [this] { Received += Peer->readAll(); });
        });
    }
    int port() const { return Server.serverPort(); }
    bool waitPeer() {
        return QTest::qWaitFor([this] { return Peer != nullptr; }, 5000);
    }
};

// A port on which nothing listens.
int ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Peer.Server.isListening());
        Sil.SetOnShowDebugMsg(Log.handler());
        Sil.SetOnTCPClientChangedEvent(
            [this](const QString& ip, int type) { Changes << ip + "/" + QString::number(type); });
        Sil.SetOnTCPReceiveEvent([this](const uint8_t*, int, const QString&) { ++Raised; });
    }
    LocalPeer Peer;
    LineRecorder Log;
    TTCPIPSIL Sil;
    QStringList Changes;
    int Raised = 0;
};

TEST_F(TcpTest, AHundredKilobyteMessageArrivesWhole) {
    ASSERT_TRUE(Sil.fOpenTCPClient(" 127.0.0.1 ", Peer.port()));
    ASSERT_TRUE(Peer.waitPeer());
    EXPECT_EQ(Changes, QStringList{"127.0.0.1/0"});
    const std::vector<uint8_t> data = PatternBytes(100 * 1024);
    EXPECT_EQ(Sil.fSendData("127.0.0.1", data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(Log.count(clr::SkyBlue, "向TCP[127.0.0.1]发送数据成功,字节数[102400]."), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Peer.Received.size() >= 100 * 1024; }, 10000));
    EXPECT_EQ(Peer.Received,
              QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())));
}

TEST_F(TcpTest, OpensAreNamedInOrderCountingFailuresAndASecondOpenIsNoOp) {
    const int closed = ClosedPort();
    EXPECT_FALSE(Sil.fOpenTCPClient("127.0.0.1", closed));
    EXPECT_EQ(Log.count(clr::Maroon, "TCP客户端[127.0.0.1]打开失败."), 1);
    EXPECT_EQ(Sil.fGetTCPClient("127.0.0.1"), nullptr);

    ASSERT_TRUE(Sil.fOpenTCPClient("127.0.0.1", Peer.port()));
    EXPECT_EQ(Log.count("名称[ClientSocket1]实体并成功打开."), 1);
    ASSERT_TRUE(Sil.fOpenTCPClient("127.0.0.1", Peer.port()));
    EXPECT_EQ(Log.count(clr::SkyBlue, "TCP客户端[127.0.0.1]已经打开."), 1);
    EXPECT_FALSE(Sil.fOpenTCPClient("  ", Peer.port()));
    EXPECT_EQ(Log.count(clr::Maroon, "]无效,操作被取消."), 1);
}

TEST_F(TcpTest, ReceivedBytesStopAtTheDumpAndAreNotRaised) {
    ASSERT_TRUE(Sil.fOpenTCPClient("127.0.0.1", Peer.port()));
    ASSERT_TRUE(Peer.waitPeer());
    Peer.Peer->write(QByteArray::fromHex("FF5502"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Log.count(clr::Black, "收到IP[127.0.0.1]信息(长度3).") > 0; }, 5000));
    EXPECT_EQ(Log.count(clr::Black, "FF 55 02"), 0);
    EXPECT_EQ(Raised, 0);
}

TEST_F(TcpTest, SendsWithoutAConnectionAreRefused) {
    const uint8_t b[3] = {1, 2, 3};
    EXPECT_EQ(Sil.fSendData("127.0.0.1", b, 3), -1);
    EXPECT_EQ(Log.count(clr::Red, "CommID[127.0.0.1]没有找到."), 1);

    ASSERT_TRUE(Sil.fOpenTCPClient("127.0.0.1", Peer.port()));
    ASSERT_TRUE(Peer.waitPeer());
    delete Peer.Peer;  // the far end goes away
    Peer.Peer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Changes.contains("127.0.0.1/1"); }, 5000));
    EXPECT_EQ(Log.count(clr::Blue, "CommID[127.0.0.1]与TCP服务端断开连接."), 1);
    EXPECT_EQ(Sil.fSendData("127.0.0.1", b, 3), -1);
    EXPECT_EQ(Log.count(clr::Red, "TCP发送信息失败,连接未开启."), 1);
}

TEST_F(TcpTest, TheListeningSideAcceptsOnlyLoopback) {
    EXPECT_FALSE(Sil.fOpenTCPServer("0.0.0.0", 0));
    EXPECT_FALSE(Sil.fOpenTCPServer("not-an-address", 0));
    EXPECT_EQ(Sil.fServerPort(), 0);
    ASSERT_TRUE(Sil.fOpenTCPServer("127.0.0.1", 0));
    EXPECT_EQ(Sil.TCPType(), TTcpipType::ttcpServer);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, Sil.fServerPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sil.fGetPeerList().isEmpty(); }, 5000));
    const QString peer = Sil.fGetPeerList().first();
    const uint8_t b[4] = {9, 8, 7, 6};
    EXPECT_EQ(Sil.fSendData(peer, b, 4), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 4; }, 5000));
    EXPECT_EQ(client.readAll(), QByteArray("\x09\x08\x07\x06", 4));
    EXPECT_TRUE(Sil.fCloseTCPServer());
    EXPECT_TRUE(Sil.fGetPeerList().isEmpty());
    EXPECT_TRUE(Changes.contains(peer + "/1"));
}

// The container routes by host while the connection is up and forgets it when it goes down.
TEST(TcpContainer, RoutingFollowsTheConnection) {
    LocalPeer peer;
    TCommContainer container;
    LineRecorder log;
    container.SetOnShowDebugMsg(log.handler());
    container.pSetOnShowDebugMsg();
    int raised = 0;
    container.SetOnComPortReceiveEvent([&](const uint8_t*, int, const QString&) { ++raised; });

    ASSERT_TRUE(container.fOpenTCPClient("127.0.0.1", peer.port()));
    EXPECT_EQ(log.count(clr::Green, "创建TCPClient通信接口成功,RemoteHost[127.0.0.1]端口["), 1);
    EXPECT_EQ(container.fGetCommType("127.0.0.1"), TMeterCommInterfaceType::mcitTCP);
    ASSERT_TRUE(peer.waitPeer());
    const uint8_t b[2] = {0xAA, 0xBB};
    EXPECT_EQ(container.fSendData("127.0.0.1", b, 2), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Received.size() >= 2; }, 5000));
    peer.Peer->write("xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("收到IP[127.0.0.1]") > 0; }, 5000));
    EXPECT_EQ(raised, 0);

    EXPECT_TRUE(container.fCloseTCPClient("127.0.0.1"));
    EXPECT_EQ(container.fGetCommType("127.0.0.1"), std::nullopt);
    EXPECT_EQ(container.fSendData("127.0.0.1", b, 2), -1);
}

}  // namespace
