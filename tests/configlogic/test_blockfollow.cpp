// A page's copy of a block following the meter's: each field, by who changed it, and a field
// changed by both as each decision leaves it.

#include <gtest/gtest.h>

#include "uBlockFollow.h"

namespace {

// Three one-byte fields "a", "b" and a derived one (no name), then a byte no field holds.
const std::vector<TBlockField> kFields = {fField(0, 1, "a"), fField(1, 1, "b"), fField(2, 1)};

struct TRow {
    const char* Name;
    QByteArray Base, Mine, Now;
    TConflictTake Take;
    QByteArray WantBase, WantMine;
    QStringList WantConflicts;
    std::vector<bool> WantTaken;
};

void PrintTo(const TRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

const TRow kRows[] = {
    // The user changed nothing: every field takes the meter's bytes, the one no field holds too.
    {"Untouched",
     "0000",
     "0000",
     "1234",
     TConflictTake::Keep,
     "1234",
     "1234",
     {},
     {true, true, true, true}},
    // The meter changed nothing: the user's changes stay.
    {"MeterUnchanged",
     "0000",
     "1200",
     "0000",
     TConflictTake::Keep,
     "0000",
     "1200",
     {},
     {false, false, false, false}},
    // Different fields: each side keeps what it changed.
    {"OtherFields",
     "0000",
     "1000",
     "0200",
     TConflictTake::Keep,
     "0200",
     "1200",
     {},
     {false, true, false, false}},
    // Both made a field the same: no conflict, the base moves.
    {"Agreed",
     "0000",
     "1000",
     "1000",
     TConflictTake::Keep,
     "1000",
     "1000",
     {},
     {false, false, false, false}},
    // Both changed "a" otherwise: named, and left as it is until decided.
    {"ConflictKept",
     "0000",
     "1000",
     "2300",
     TConflictTake::Keep,
     "0300",
     "1300",
     {"a"},
     {false, true, false, false}},
    {"ConflictMine",
     "0000",
     "1000",
     "2300",
     TConflictTake::Mine,
     "2300",
     "1300",
     {},
     {false, true, false, false}},
    {"ConflictMeter",
     "0000",
     "1000",
     "2300",
     TConflictTake::Meter,
     "2300",
     "2300",
     {},
     {true, true, false, false}},
    // A derived field changed by both is never named: the user's goes with the user's fields.
    {"DerivedByBoth",
     "0000",
     "0010",
     "0020",
     TConflictTake::Keep,
     "0020",
     "0010",
     {},
     {false, false, false, false}},
};

class BlockFollow : public ::testing::TestWithParam<TRow> {};

TEST_P(BlockFollow, EachFieldFollowsByWhoChangedIt) {
    const TRow& r = GetParam();
    const TBlockFollow f = fFollowBlock(r.Base, r.Mine, r.Now, kFields, r.Take);
    EXPECT_EQ(f.Base, r.WantBase);
    EXPECT_EQ(f.Mine, r.WantMine);
    EXPECT_EQ(f.Conflicts, r.WantConflicts);
    EXPECT_EQ(f.Taken, r.WantTaken);
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockFollow, ::testing::ValuesIn(kRows),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A conflict stays one until it is decided: following again names it again, and once the user
// took the meter's or kept theirs, nothing is named any more.
TEST(BlockFollowDecided, AConflictIsNamedUntilDecided) {
    const TBlockFollow kept = fFollowBlock("00", "10", "20", kFields, TConflictTake::Keep);
    EXPECT_EQ(fFollowBlock(kept.Base, kept.Mine, "20", kFields, TConflictTake::Keep).Conflicts,
              QStringList{"a"});
    for (TConflictTake take : {TConflictTake::Mine, TConflictTake::Meter}) {
        const TBlockFollow decided = fFollowBlock(kept.Base, kept.Mine, "20", kFields, take);
        EXPECT_TRUE(fFollowBlock(decided.Base, decided.Mine, "20", kFields, TConflictTake::Keep)
                        .Conflicts.isEmpty());
    }
}

}  // namespace
