// The number edit of the dialogs: the value it was given stays until its text is changed, and a
// text typed over a value the edit cannot show is the user's value.

#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <functional>

#include "scope_testutil.h"
#include "uNumberEdit.h"

using testscope::TLocaleScope;

namespace {

uint32_t Bits(float AValue) {
    uint32_t b = 0;
    std::memcpy(&b, &AValue, sizeof b);
    return b;
}

float FromBits(uint32_t ABits) {
    float f = 0;
    std::memcpy(&f, &ABits, sizeof f);
    return f;
}

// Typed as a user types: the text selected and replaced key by key.
void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

}  // namespace

TEST(EditNumbers, AnEditKeepsItsValueUnlessTheTextWasChanged) {
    TLocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    TNumberEdit e;
    e.pSetValue(1.23456789f, 5);
    EXPECT_EQ(e.text(), QStringLiteral("1,23457"));
    float v = 0;
    ASSERT_TRUE(e.fKeptOrTyped(v));
    EXPECT_EQ(v, 1.23456789f);  // not 1.23457
    e.pSetValue(3e-11f, 10);
    ASSERT_TRUE(e.fKeptOrTyped(v));
    EXPECT_EQ(v, 3e-11f);
    e.setText(QStringLiteral("2,5"));
    ASSERT_TRUE(e.fKeptOrTyped(v));
    EXPECT_EQ(v, 2.5f);
    e.setText(QStringLiteral("zwei"));
    EXPECT_FALSE(e.fKeptOrTyped(v));
    e.pSetFloat(12.3f);
    EXPECT_EQ(e.text(), QStringLiteral("12,3"));
    ASSERT_TRUE(e.fKeptOrTyped(v));
    EXPECT_EQ(v, 12.3f);
}

// What goes back, as bits, for each way a value was shown and what the user did with it. A value
// the edit cannot show (NaN, infinite) or shows rounded or replaced (a display rule's default)
// goes back whole while untouched; once the user typed, the text is the user's value, even typed
// as it was shown.
TEST(EditNumbers, WhatGoesBackByHowItWasShownAndWhatWasTyped) {
    const float nanPayload = FromBits(0x7fc01234u);
    const float inf = FromBits(0x7f800000u);
    const struct {
        const char* what;
        std::function<void(TNumberEdit&)> show;
        const char* typed;  // nullptr: left alone
        bool ok;
        float back;
    } cases[] = {
        {"NaN left alone", [&](TNumberEdit& E) { E.pSetValue(nanPayload, 5); }, nullptr, true,
         nanPayload},
        {"infinity left alone", [&](TNumberEdit& E) { E.pSetValue(inf, 5); }, nullptr, true, inf},
        {"NaN typed over", [&](TNumberEdit& E) { E.pSetValue(nanPayload, 5); }, "2", true, 2.0f},
        {"20000 shown as 0, left alone",
         [](TNumberEdit& E) { E.pSetKeptValue(20000.0f, 0.0f, 10); }, nullptr, true, 20000.0f},
        {"20000 shown as 0, typed 0", [](TNumberEdit& E) { E.pSetKeptValue(20000.0f, 0.0f, 10); },
         "0", true, 0.0f},
        {"NaN shown as 1, typed 1", [&](TNumberEdit& E) { E.pSetKeptValue(nanPayload, 1.0f, 10); },
         "1", true, 1.0f},
        {"NaN shown as 1, left alone",
         [&](TNumberEdit& E) { E.pSetKeptValue(nanPayload, 1.0f, 10); }, nullptr, true, nanPayload},
        {"3e-11 shown as 0, typed 0", [](TNumberEdit& E) { E.pSetKeptValue(3e-11f, 3e-11f, 10); },
         "0", true, 0.0f},
        {"a denormal shown as 0, typed 0",
         [&](TNumberEdit& E) { E.pSetValue(FromBits(0x00000001u), 5); }, "0", true, 0.0f},
        {"2.345 shown as 2.35, typed as shown", [](TNumberEdit& E) { E.pSetValue(2.345f, 2); },
         "2.35", true, 2.35f},
        {"2.345 shown as 2.35, left alone", [](TNumberEdit& E) { E.pSetValue(2.345f, 2); }, nullptr,
         true, 2.345f},
        {"2.345 typed 2.34", [](TNumberEdit& E) { E.pSetValue(2.345f, 2); }, "2.34", true, 2.34f},
        {"NaN typed empty", [&](TNumberEdit& E) { E.pSetKeptValue(nanPayload, 1.0f, 10); }, "",
         false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TNumberEdit e;
        c.show(e);
        if (c.typed) {
            if (*c.typed)
                TypeInto(&e, QString::fromLatin1(c.typed));
            else
                QTest::keyClick(&e, Qt::Key_Backspace);
        }
        float v = 0;
        ASSERT_EQ(e.fKeptOrTyped(v), c.ok) << e.text().toStdString();
        if (c.ok) EXPECT_EQ(Bits(v), Bits(c.back)) << v;
    }
}
