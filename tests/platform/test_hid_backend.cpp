// The system HID backend and hot-plug source, as far as a machine without devices shows them.
#include <gtest/gtest.h>

#include "uHidBackend.h"
#include "uHidHotPlug.h"

namespace {

TEST(HidBackend, CollectionsSharingAPathAreNumberedInOrder) {
    std::vector<THidDeviceInfo> d(4);
    d[0].Path = "/dev/hidraw0";
    d[1].Path = "/dev/hidraw1";
    d[2].Path = "/dev/hidraw0";
    d[3].Path = "/dev/hidraw0";
    AssignCollectionTags(d);
    EXPECT_EQ(d[0].CollectionTag, "0000");
    EXPECT_EQ(d[1].CollectionTag, "0000");
    EXPECT_EQ(d[2].CollectionTag, "0001");
    EXPECT_EQ(d[3].CollectionTag, "0002");
}

TEST(HidBackend, OpeningAMissingNodeFailsWithAReason) {
    auto backend = CreateSystemHidBackend();
    QString err;
    EXPECT_EQ(backend->Open("/nonexistent/hidraw99", err), nullptr);
    EXPECT_FALSE(err.isEmpty());
}

TEST(HidBackend, OpeningANodeWithoutADescriptorFails) {
    // /dev/null opens, but has no HID report descriptor to size the reports from.
    auto backend = CreateSystemHidBackend();
    QString err;
    EXPECT_EQ(backend->Open("/dev/null", err), nullptr);
    EXPECT_TRUE(err.contains("HIDIOCGRDESC")) << err.toStdString();
}

TEST(HidBackend, EnumerationGivesFirstCollectionTags) {
    auto backend = CreateSystemHidBackend();
    QString err;
    std::vector<THidDeviceInfo> devices;
    if (!backend->Init(err)) GTEST_SKIP() << "no HID access here: " << err.toStdString();
    ASSERT_TRUE(backend->Enumerate(devices, err));
    for (const THidDeviceInfo& d : devices) EXPECT_EQ(d.CollectionTag.size(), 4);
}

TEST(HidHotPlug, StartEitherWatchesOrSaysWhy) {
    auto source = CreateSystemHotPlugSource();
    QString err;
    const bool started = source->Start([](int) {}, err);
    if (!started) {
        EXPECT_FALSE(err.isEmpty());
    }
    source->Stop();
    source->Stop();  // stopping twice is harmless
}

}  // namespace
