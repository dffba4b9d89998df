// Single instance: a second lock on the same name fails while the first is held.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "uSingleInstance.h"

TEST(SingleInstance, SecondLockFailsUntilTheFirstIsReleased) {
    QTemporaryDir dir;
    TSingleInstance first, second;
    ASSERT_EQ(first.fAcquire("ZOR-Lab", dir.path()), TSingleInstance::TResult::Acquired);
    EXPECT_EQ(second.fAcquire("ZOR-Lab", dir.path()), TSingleInstance::TResult::AlreadyRunning);
    EXPECT_EQ(second.fAcquire("Other", dir.path()), TSingleInstance::TResult::Acquired);
    first.pRelease();
    EXPECT_EQ(second.fAcquire("ZOR-Lab", dir.path()), TSingleInstance::TResult::Acquired);
}

TEST(SingleInstance, NoFolderMeansUnprotectedNotBlocked) {
    TSingleInstance lock;
    EXPECT_EQ(lock.fAcquire("ZOR-Lab", "/nonexistent/zor8/folder"),
              TSingleInstance::TResult::Unavailable);
}
