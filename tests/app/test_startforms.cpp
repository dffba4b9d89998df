// The windows made at program start besides the main window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>

#include "uFormSensorSN.h"
#include "uStartForms.h"

TEST(StartForms, TheParameterSetWindowIsMadeHiddenAndGoesAtTheEnd) {
    // The global must start empty, so that the checks below can only pass if the scoped start
    // forms set it.
    ASSERT_EQ(FormSensorSN, nullptr);
    {
        // Its lifetime is the inner block, so leaving the block runs its destructor before the
        // last check.
        const TStartForms forms;
        ASSERT_NE(FormSensorSN, nullptr);
        EXPECT_FALSE(FormSensorSN->isVisible());
        EXPECT_EQ(FormSensorSN->windowTitle(), QStringLiteral("传感器序列号计算参数"));
        EXPECT_EQ(FormSensorSN->Grid()->model()->rowCount(), 0);
        EXPECT_FALSE(FormSensorSN->BtnSave()->isEnabled());
    }
    // Leaving the block removed the window and reset the global pointer to null.
    EXPECT_EQ(FormSensorSN, nullptr);
}
