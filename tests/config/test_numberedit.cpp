// The number edit of the dialogs: the value it was given stays until its text is changed.

#include <gtest/gtest.h>

#include "scope_testutil.h"
#include "uNumberEdit.h"

using testscope::TLocaleScope;

TEST(EditNumbers, AnEditKeepsItsValueUnlessTheTextWasChanged) {
    TLocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    TNumberEdit e;
    e.pSetValue(1.23456789f, 5);
    EXPECT_EQ(e.text(), QStringLiteral("1,23457"));
    float v = 0;
    ASSERT_TRUE(e.fValue(v));
    EXPECT_EQ(v, 1.23456789f);  // not 1.23457
    e.pSetValue(3e-11f, 10);
    ASSERT_TRUE(e.fValue(v));
    EXPECT_EQ(v, 3e-11f);
    e.setText(QStringLiteral("2,5"));
    ASSERT_TRUE(e.fValue(v));
    EXPECT_EQ(v, 2.5f);
    e.setText(QStringLiteral("zwei"));
    EXPECT_FALSE(e.fValue(v));
    e.pSetFloat(12.3f);
    EXPECT_EQ(e.text(), QStringLiteral("12,3"));
    ASSERT_TRUE(e.fValue(v));
    EXPECT_EQ(v, 12.3f);
}
