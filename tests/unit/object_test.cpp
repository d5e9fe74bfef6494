/*
 * Checks what an Object reports when it is made and destroyed, which rectangles its draws record,
 * and how it overlaps and moves. Two lists stay apart: reported() holds the places given at
 * construction and destruction, rects() the areas to refresh on the screen. The draw and position
 * tests empty rects() first, so only the step under test shows.
 */
#include "entities/object.h"

#include "test_env.h"

namespace {

class ObjectTest : public GameTest {};

bool sameRect(const SDL_Rect& r, int x, int y, int w, int h) {
    return r.x == x && r.y == y && r.w == w && r.h == h;
}

}  // namespace

TEST_F(ObjectTest, ConstructionAndDestructionEachReportThePlace) {
    {
        // The inner block ends the object's life before the lists are read, so r[1] comes from the
        // destructor, after the size became 24.
        Object o(nullptr, 0, 100, 40);
        o.width = o.height = 24;  // the place is always 32 x 32
    }
    EXPECT_TRUE(rects().empty());  // reported, not marked for the screen
    auto r = reported();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(sameRect(r[0], 100, 40, 32, 32));
    EXPECT_TRUE(sameRect(r[1], 100, 40, 32, 32));
}

struct DrawCase {
    const char* name;
    int size;            // width and height of the cell
    int newX, newY;      // position at the second draw
    int newSrcX;
    bool newVisible;
    int expectCount;
    SDL_Rect expect;
};

TEST_F(ObjectTest, DrawRecordsOnlyWhatChanged) {
    // "moved" expects one rectangle round both places: x 96 to 124 and y 40 to 68, so 28 x 28.
    // "hidden" expects the full 32 x 32 although the cell is 24.
    const DrawCase cases[] = {
        {"still", 32, 100, 40, 0, true, 0, {0, 0, 0, 0}},
        {"new cell", 32, 100, 40, 64, true, 1, {100, 40, 32, 32}},
        {"moved", 24, 96, 44, 0, true, 1, {96, 40, 28, 28}},
        {"hidden", 24, 100, 40, 0, false, 1, {100, 40, 32, 32}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Object o(tileSetSheets[0], 0, 100, 40);
        o.width = o.height = c.size;
        o.draw();  // the constructed state: nothing new to refresh
        clearDirtyRects();
        o.screenX = c.newX;
        o.screenY = c.newY;
        o.srcX = c.newSrcX;
        o.visible = c.newVisible;
        o.draw();
        auto r = rects();
        ASSERT_EQ(static_cast<int>(r.size()), c.expectCount);
        // The list is empty in the "still" case, so r[0] may not be read there.
        if (c.expectCount) {
            EXPECT_TRUE(sameRect(r[0], c.expect.x, c.expect.y, c.expect.w, c.expect.h));
        }
        clearDirtyRects();
        o.draw();  // and nothing again while it stays as it is
        EXPECT_TRUE(rects().empty());
    }
}

TEST_F(ObjectTest, DrawBlitsTheCellAndSurvivesANullSheet) {
    SDL_FillRect(screen, nullptr, 0);
    Object o(bombSheets[0], 0, 64, 64);
    o.draw();
    Uint8 r, g, b;
    readPixel(screen, 70, 70, r, g, b);
    EXPECT_EQ(b, 20);  // the bomb sheet's colour
    Object none(nullptr, 0, 200, 200);
    // Moved by one pixel, because an unchanged object would record nothing even with a sheet.
    none.screenX = 201;
    clearDirtyRects();
    none.draw();
    EXPECT_EQ(rects().size(), 1u);  // rectangles are kept without a sheet
}

TEST_F(ObjectTest, OverlapsUsesTheFixed32Box) {
    // The box covers 64 to 95 on both axes. Touching edges do not count: x = 96 misses, x = 95
    // shares one column.
    struct Case {
        int x, y, w, h;
        bool expect;
    } cases[] = {
        {96, 64, 32, 32, false}, {95, 64, 32, 32, true}, {64, 96, 32, 32, false},
        {33, 33, 32, 32, true},  {32, 32, 32, 32, false}, {64, 95, 1, 1, true},
    };
    Object o(nullptr, 0, 64, 64);
    o.width = o.height = 8;  // plays no part
    for (const Case& c : cases)
        EXPECT_EQ(o.overlaps(c.x, c.y, c.w, c.h), c.expect) << c.x << "," << c.y;
}

TEST_F(ObjectTest, PositionIsReadAndWrittenWithoutRefreshing) {
    Object o(nullptr, 0, 10, 20);
    clearDirtyRects();
    o.setPosition(30, 40);
    int x = 0, y = 0;
    o.getPosition(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_TRUE(o.update());
    EXPECT_TRUE(rects().empty());
}
