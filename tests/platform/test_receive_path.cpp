// The receive-path marker: work asked for while received bytes are handled waits until the
// outermost receive handler has returned, then runs from the event loop in the order asked,
// one piece after the other even when a piece runs a modal loop of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <functional>

#include "uReceivePath.h"

namespace {

// Runs the event loop until nothing held is left.
void RunHeld() {
    for (int i = 0; i < 100 && ReceivePath::fHeldCount() > 0; ++i)
        QCoreApplication::processEvents();
}

TEST(ReceivePath, OutsideWorkRunsAtOnce) {
    QStringList done;
    EXPECT_FALSE(ReceivePath::fIsActive());
    ReceivePath::pRunOutside([&] { done << "now"; });
    EXPECT_EQ(done, QStringList{"now"});
    EXPECT_EQ(ReceivePath::fHeldCount(), 0);
}

TEST(ReceivePath, WorkInsideWaitsForTheOutermostHandlerAndTheEventLoop) {
    QStringList done;
    {
        const TReceivePathScope outer;
        ReceivePath::pRunOutside([&] { done << "a"; });
        {
            const TReceivePathScope inner;
            EXPECT_TRUE(ReceivePath::fIsActive());
            ReceivePath::pRunOutside([&] { done << "b"; });
        }
        EXPECT_TRUE(ReceivePath::fIsActive());
        done << "handled";
    }
    EXPECT_FALSE(ReceivePath::fIsActive());
    // Not from inside the scope's end either: only the event loop runs it.
    EXPECT_EQ(done, QStringList{"handled"});
    // Work asked for now, outside, waits behind what is held.
    ReceivePath::pRunOutside([&] { done << "c"; });
    EXPECT_EQ(done, QStringList{"handled"});
    RunHeld();
    EXPECT_EQ(done, QStringList({"handled", "a", "b", "c"}));
}

// A held piece that opens a box runs a modal loop in which further bytes are handled and more
// work is held: the rest keeps its order and pieces never run inside one another.
TEST(ReceivePath, APieceRunningAModalLoopKeepsTheOrder) {
    QStringList done;
    bool inPiece = false;
    std::function<std::function<void()>(const QString&, bool)> piece;
    piece = [&](const QString& AName, bool AModal) -> std::function<void()> {
        return [&, AName, AModal] {
            EXPECT_FALSE(inPiece) << AName.toStdString();
            EXPECT_FALSE(ReceivePath::fIsActive());
            inPiece = true;
            done << AName;
            if (AModal) {
                QEventLoop box;
                QMetaObject::invokeMethod(
                    &box,
                    [&] {
                        {
                            const TReceivePathScope receive;
                            ReceivePath::pRunOutside(piece("late", false));
                        }
                        QMetaObject::invokeMethod(
                            &box, [&] { box.quit(); }, Qt::QueuedConnection);
                    },
                    Qt::QueuedConnection);
                box.exec();
            }
            inPiece = false;
        };
    };
    {
        const TReceivePathScope receive;
        ReceivePath::pRunOutside(piece("box", true));
        ReceivePath::pRunOutside(piece("second", false));
    }
    RunHeld();
    EXPECT_EQ(done, QStringList({"box", "second", "late"}));
}

// The event loop may come round while the next bytes are handled (a question that cannot wait
// runs its loop inside the receive path): held work waits on until that handler returns too.
TEST(ReceivePath, NothingRunsWhileAReceiveHandlerWaitsInALoop) {
    QStringList done;
    {
        const TReceivePathScope receive;
        ReceivePath::pRunOutside([&] { done << "held"; });
    }
    {
        const TReceivePathScope next;
        QEventLoop loop;
        QMetaObject::invokeMethod(
            &loop, [&] { loop.quit(); }, Qt::QueuedConnection);
        loop.exec();
        EXPECT_TRUE(done.isEmpty());
    }
    RunHeld();
    EXPECT_EQ(done, QStringList{"held"});
}

}  // namespace
