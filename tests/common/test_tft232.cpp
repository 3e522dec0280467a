/*
 * Runs the real USB backend against an unknown serial and an index past the last device, checking
 * that each gives an error and leaves no stale result behind.
 */
#include "libftdi_bus.h"
#include "tft232.h"

#include <gtest/gtest.h>

// The libftdi backend on whatever this machine has attached; no cable of the maker's is expected.

TEST(LibFtdiBus, AbsentCableDoesNotOpen)
{
    LibFtdiBus bus;
    int status = FtStatus::kOk;
    EXPECT_EQ(bus.open("VORIX-NO-SUCH-CABLE", status), nullptr);
    EXPECT_NE(status, FtStatus::kOk);

    const auto adapter = TFT232::Create(bus, "VORIX-NO-SUCH-CABLE");
    ASSERT_FALSE(adapter.ok());
    EXPECT_EQ(adapter.error(), QStringLiteral("Device VORIX-NO-SUCH-CABLE can not open"));
}

TEST(LibFtdiBus, IndexPastTheCountFetchesNoDescription)
{
    LibFtdiBus bus;
    FtdiEnumeration enumeration;
    enumeration.lastDescription = QStringLiteral("before");
    if (enumeration.GetFTDeviceCount(bus) != FtStatus::kOk)
        GTEST_SKIP() << "no USB access here";
    // Indexes start at 0, so the count itself is the first one out of range, whatever is attached.
    EXPECT_NE(enumeration.GetFTDeviceDescription(bus, int(enumeration.deviceCount)), FtStatus::kOk);
    EXPECT_EQ(enumeration.lastDescription, QStringLiteral("before"));
}
