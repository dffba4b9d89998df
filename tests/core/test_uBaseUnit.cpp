#include <gtest/gtest.h>

#include <functional>

#include "uBaseUnit.h"
#include "uMeterText.h"

namespace {
struct Recorder {
    std::vector<QString> lines;
    TShowMsgEvent handler() {
        return [this](TColor c, const QString& code, const QString& text) {
            lines.push_back(QString::number(c, 16) + "|" + code + "|" + text);
        };
    }
};
}  // namespace

TEST(BaseUnit, BufferedMessagesArriveInOrderBeforeLaterOnes) {
    TBaseUnit u;
    u.pShowDebugMsg(clr::Red, "A", "1");
    u.pShowDebugMsg(clr::Blue, "B", "2");
    u.pShowDebugMsg(clr::Green, "C", "3");
    Recorder r;
    u.SetOnShowDebugMsg(r.handler());
    u.pShowDebugMsg(clr::Navy, "D", "4");
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], "ff0000|A|1");
    EXPECT_EQ(r.lines[1], "ff|B|2");
    EXPECT_EQ(r.lines[2], "8000|C|3");
    EXPECT_EQ(r.lines[3], "80|D|4");
}

TEST(BaseUnit, UnassigningKeepsBufferForLaterAssignment) {
    TBaseUnit u;
    u.pShowDebugMsg(clr::Red, "A", "1");
    u.SetOnShowDebugMsg(nullptr);
    Recorder r;
    u.SetOnShowDebugMsg(r.handler());
    ASSERT_EQ(r.lines.size(), 1u);
}

TEST(BaseUnit, MessageRaisedInsideHandlerDuringFlushGoesStraightThrough) {
    TBaseUnit u;
    u.pShowDebugMsg(clr::Red, "A", "1");
    u.pShowDebugMsg(clr::Red, "B", "2");
    std::vector<QString> seen;
    bool reentered = false;
    u.SetOnShowDebugMsg([&](TColor, const QString& code, const QString&) {
        seen.push_back(code);
        if (!reentered) {
            reentered = true;
            u.pShowDebugMsg(clr::Red, "X", "inner");
        }
    });
    EXPECT_EQ(seen, (std::vector<QString>{"A", "X", "B"}));
}

// Units skip building lines nobody would see; what fDebugListened says must match where a line
// raised now goes: a handler, the buffer kept for the first one, or nowhere once the handler was
// taken away. A relay listens exactly when the unit it relays to does, and stops with it.
TEST(BaseUnit, DebugListenedMatchesWhereALineGoes) {
    struct TCase {
        const char* Name;
        std::function<void(TBaseUnit& AUnit, TBaseUnit& AParent, Recorder& ARec)> Setup;
        bool Listened;
        int LinesSeen;  // of the one line raised after the setup, once a handler is set again
    };
    const std::vector<TCase> cases = {
        {"never assigned: buffered", [](TBaseUnit&, TBaseUnit&, Recorder&) {}, true, 1},
        {"handler", [](TBaseUnit& u, TBaseUnit&, Recorder& r) { u.SetOnShowDebugMsg(r.handler()); },
         true, 1},
        {"handler taken away",
         [](TBaseUnit& u, TBaseUnit&, Recorder& r) {
             u.SetOnShowDebugMsg(r.handler());
             u.SetOnShowDebugMsg(nullptr);
         },
         false, 0},
        {"relay to a listened parent",
         [](TBaseUnit& u, TBaseUnit& p, Recorder& r) {
             p.SetOnShowDebugMsg(r.handler());
             u.SetDebugRelay(&p);
         },
         true, 1},
        {"relay to a parent nobody listens to",
         [](TBaseUnit& u, TBaseUnit& p, Recorder&) {
             p.SetOnShowDebugMsg(nullptr);
             u.SetDebugRelay(&p);
         },
         false, 0},
        {"relay replaced by a handler",
         [](TBaseUnit& u, TBaseUnit& p, Recorder& r) {
             p.SetOnShowDebugMsg(nullptr);
             u.SetDebugRelay(&p);
             u.SetOnShowDebugMsg(r.handler());
         },
         true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBaseUnit parent;
        TBaseUnit unit;
        Recorder r;
        c.Setup(unit, parent, r);
        EXPECT_EQ(unit.fDebugListened(), c.Listened);
        unit.pShowDebugMsg(clr::Red, "T", "line");
        // A handler set afterwards gets what was buffered; the parent's handler what was relayed.
        if (!unit.OnShowDebugMsg() || c.Listened == false) unit.SetOnShowDebugMsg(r.handler());
        EXPECT_EQ(r.lines.size(), size_t(c.LinesSeen));
    }
}

TEST(BaseUnit, RelayToAParentThatIsGoneIsNotListened) {
    TBaseUnit unit;
    {
        TBaseUnit parent;
        Recorder r;
        parent.SetOnShowDebugMsg(r.handler());
        unit.SetDebugRelay(&parent);
        EXPECT_TRUE(unit.fDebugListened());
    }
    EXPECT_FALSE(unit.fDebugListened());
    unit.pShowDebugMsg(clr::Red, "T", "after");  // goes nowhere, and does not crash
}

TEST(BaseUnit, SysChannelSetAndUnsetHasNoEffect) {
    TBaseUnit u;
    Recorder r;
    u.SetOnShowSysMsg(r.handler());
    u.SetOnShowSysMsg(nullptr);
    EXPECT_TRUE(r.lines.empty());
}

TEST(MeterText, DecodeStopsAtNulOrSize) {
    char a[6] = {'A', 'B', 0, 'C', 'D', 'E'};
    EXPECT_EQ(MeterTextToString(a), "AB");
    char b[3] = {'X', 'Y', 'Z'};
    EXPECT_EQ(MeterTextToString(b), "XYZ");
}

TEST(MeterText, GbkRoundTripAndNoSplitCharacter) {
    char buf[5];
    // "温度" is two 2-byte GBK characters; "A温度" needs 5 bytes and fits exactly.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("A温度"), buf), 5u);
    EXPECT_EQ(MeterTextToString(buf), QString::fromUtf8("A温度"));
    // "AB温度" needs 6 bytes: the last character is dropped whole, not cut in half.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("AB温度"), buf), 4u);
    EXPECT_EQ(MeterTextToString(buf), QString::fromUtf8("AB温"));
    EXPECT_EQ(buf[4], 0);
}
