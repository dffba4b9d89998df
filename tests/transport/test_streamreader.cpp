// The receive loop shared by the serial and TCP ports, over an in-memory device.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "uStreamReader.h"

namespace {

struct TPort : TBaseUnit {
    TStreamReader Reader{*this, 4, QStringLiteral("Port.Rx"),
                         [](int ACount) { return QStringLiteral("block %1").arg(ACount); }};
    QStringList Lines;
    TPort() {
        SetOnShowDebugMsg([this](TColor AColor, const QString&, const QString& AText) {
            Lines << QString::number(AColor) + QLatin1Char(' ') + AText;
        });
    }
};

class StreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data = QByteArray("0123456789");
        Device.setBuffer(&Data);
        ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
    }
    // The blocks a receiver got, as text.
    TCommReceiveEvent Collect(QStringList& AInto) {
        return [&AInto](const uint8_t* AData, int ALength, const QString& ACommID) {
            AInto << ACommID + QLatin1Char(':') +
                         QString::fromLatin1(reinterpret_cast<const char*>(AData), ALength);
        };
    }
    QByteArray Data;
    QBuffer Device;
};

TEST_F(StreamReaderTest, EverythingWaitingIsHandedUpInBlocksWithTheCommID) {
    TPort port;
    QStringList got;
    port.Reader.SetReceiver(Collect(got));
    port.Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_EQ(got, (QStringList{"COM7:0123", "COM7:4567", "COM7:89"}));
    EXPECT_EQ(port.Lines.filter(QStringLiteral("block")).size(), 3);
    EXPECT_FALSE(port.Reader.fIsReading());
}

TEST_F(StreamReaderTest, AThrowingReceiverGivesARedLineAndTheNextBlockIsRead) {
    TPort port;
    QStringList got;
    port.Reader.SetReceiver([&](const uint8_t* AData, int ALength, const QString& ACommID) {
        Collect(got)(AData, ALength, ACommID);
        if (got.size() == 1) throw std::runtime_error("bad frame");
    });
    port.Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_EQ(got.size(), 3);
    EXPECT_EQ(port.Lines.filter(QStringLiteral("消息处理失败,e.msg=bad frame")).size(), 1);
}

TEST_F(StreamReaderTest, AReceiverSetDuringTheLoopTakesTheNextBlock) {
    TPort port;
    QStringList first, second;
    port.Reader.SetReceiver([&](const uint8_t* AData, int ALength, const QString& ACommID) {
        Collect(first)(AData, ALength, ACommID);
        port.Reader.SetReceiver(Collect(second));
    });
    port.Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_EQ(first, QStringList{"COM7:0123"});
    EXPECT_EQ(second, (QStringList{"COM7:4567", "COM7:89"}));
}

TEST_F(StreamReaderTest, AReadStartedFromInsideAReceiverLeavesTheRestToTheOuterOne) {
    TPort port;
    QStringList got;
    int depth = 0, deepest = 0;
    port.Reader.SetReceiver([&](const uint8_t* AData, int ALength, const QString& ACommID) {
        deepest = std::max(deepest, ++depth);
        Collect(got)(AData, ALength, ACommID);
        // As a message box's event loop would when the port signals more bytes.
        port.Reader.pReadAll(&Device, ACommID);
        --depth;
    });
    port.Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(got, (QStringList{"COM7:0123", "COM7:4567", "COM7:89"}));
}

TEST_F(StreamReaderTest, AReceiverThatFreesThePortEndsTheLoop) {
    auto* port = new TPort;
    QStringList got;
    port->Reader.SetReceiver([&](const uint8_t* AData, int ALength, const QString& ACommID) {
        Collect(got)(AData, ALength, ACommID);
        delete port;
    });
    port->Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_EQ(got, QStringList{"COM7:0123"});
}

TEST_F(StreamReaderTest, AClosedOrMissingDeviceGivesNothing) {
    TPort port;
    QStringList got;
    port.Reader.SetReceiver(Collect(got));
    port.Reader.pReadAll(nullptr, QStringLiteral("COM7"));
    Device.close();
    port.Reader.pReadAll(&Device, QStringLiteral("COM7"));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(port.Reader.fIsReading());
}

}  // namespace
