// bullet_numbers_test.cpp: every bullet type's damage, speed and blast radius as a hit shows
// them: one shot point-blank at a target whose damage is logged, the blast measured around the
// point it goes off, and one shot along an open floor to see how far it flies in a tic.
#include <vector>

#include "beast_fixture.h"
#include "bullet.h"
#include "gameglobals.h"
#include "geometry.h"

namespace {

class BulletNumbersTest : public BeastTest {
protected:
    static constexpr int32_t kX = 4000, kY = 12000;

    // The blast taken by a hittable sprite at the point the blast goes off, one unit of 256
    // inside its radius and at the radius, in quarter units (-1: no blast).
    struct Blast {
        int32_t centre = -1, edge = -1, outside = -1, radius = -1;
    };
    static Blast &blast()
    {
        static Blast b;
        return b;
    }
    static int16_t &bystander()
    {
        static int16_t s = -1;
        return s;
    }
    static int32_t &listener()
    {
        static int32_t r = -1;
        return r;
    }
    // The blast reaches every record of the main list; the listener's measures it there.
    static void measureBlast(int32_t message, int32_t, int32_t record)
    {
        if ((message & kMessageMask) != kMessageRadialDamage || record != listener()) return;
        const SpriteRecord &src = sprites[nBlastSprite];
        SpriteRecord       &by  = sprites[bystander()];
        Blast              &b   = blast();
        b.radius                = nBlastRadius;
        const auto at = [&](int32_t units) {
            by.x = src.x + units * 256, by.y = src.y, by.z = src.z;
            by.xvel = by.yvel = by.zvel = 0;
            return runlist_CheckRadialDamage(bystander());
        };
        b.centre  = at(0);
        b.edge    = at(nBlastRadius - 1);
        b.outside = at(nBlastRadius);
    }

    int16_t shooter = -1;
    bool    started = false;

    // A fresh open level, the shooter in it.
    void fresh()
    {
        if (started) {
            reload();
        } else {
            start(gameOpenLevel(), 2000, 2000, 0);
            started = true;
        }
        RunHandlerTable[0] = loggingHandler;
        log().clear();
        blast() = Blast{};
        react() = measureBlast;
        listener() = runlist_Insert(nMainRunList, 0x7FFF);   // kind 0
        // Above statnum 150 a blast asks for no line of sight.
        bystander() = InsertGameSprite(0, 300);
        sprites[bystander()].flags = 0x0101;
        // The shooter neither blocks nor can be hit: only the shot meets things.
        shooter = InsertGameSprite(0, 0);
        SpriteRecord &s = sprites[shooter];
        s.x = kX, s.y = kY, s.z = sectors[0].floorz;
        s.picnum = 1, s.xscale = s.yscale = 40, s.clipdist = 40, s.flags = 0;
    }
    // Fires a level shot (aim value 0) east from the shooter.
    int32_t fire(int32_t type) { return BuildBullet(shooter, type, 0, 0, -1, 0, 0, 1); }
};

// Damage in the table's units (a hit carries four times that); speed per tic, 30000 and above
// a hitscan; blast radius in units of 256, 0 none.
TEST_F(BulletNumbersTest, EveryTypeHitsWithItsNumbers)
{
    struct Case {
        int16_t type, damage;
        int32_t speed;
        int16_t radius, lifetime;
    };
    const Case kCases[] = {
        {0, 25, 20, 0, 1},       {1, 25, 65000, 0, -1},  {2, 15, 60000, 0, -1},  {3, 5, 2000, 5, 15},
        {4, 250, 2000, 20, 100}, {5, 200, 2000, 10, -1}, {6, 200, 60000, 0, -1}, {7, 300, 0, 50, 1},
        {8, 18, 2000, 0, -1},    {9, 20, 2000, 0, -1},   {10, 25, 3000, 15, -1}, {11, 30, 1000, 20, -1},
        {12, 20, 3500, 30, -1},  {13, 10, 5000, 0, -1},  {14, 40, 1500, 10, -1}, {15, 20, 2000, 0, -1},
        {16, 5, 60000, 0, -1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        // Point-blank: the shot meets the target as it leaves the shooter.
        fresh();
        const int16_t near = dummyTarget(kX + 300, kY, 0, 101);
        EXPECT_EQ(fire(c.type), -1) << "the shot ended in its first move";
        // The flame only sets what it touches alight; its blast does the harm.
        EXPECT_EQ(damageLogged(near), c.type == 3 ? 0 : c.damage * 4);
        if (c.radius == 0) {
            EXPECT_EQ(blast().radius, -1) << "no blast";
        } else {
            EXPECT_EQ(blast().radius, c.radius);
            EXPECT_EQ(blast().centre, c.damage * 4);
            // The distance is the game's table square root of dx squared.
            const int32_t d = mathSqrt(uint32_t((c.radius - 1) * (c.radius - 1)));
            EXPECT_EQ(blast().edge, (c.radius - d) * c.damage * 4 / c.radius);
            EXPECT_EQ(blast().outside, 0);
        }

        // Far off: a hitscan strikes at once; anything slower flies speed / 8 units a tic (the
        // velocity is speed times cosine >> 3, moved >> 14). Types 0 and 7 live one tic and
        // end before they move, so their speeds (20 and 0) cannot be seen.
        fresh();
        const int16_t far = dummyTarget(kX + 6000, kY, 0, 101);
        const int32_t shot = fire(c.type);
        if (c.speed >= 30000) {
            EXPECT_EQ(shot, -1);
            EXPECT_EQ(damageLogged(far), c.damage * 4);
            continue;
        }
        ASSERT_GE(shot, 0);
        EXPECT_EQ(damageLogged(far), 0);
        const int32_t sprite = shot & 0xFFFF, bullet = shot >> 16;
        EXPECT_EQ(sprites[sprite].x, kX + 40 * 4) << "first out of the shooter's clip distance";
        if (c.lifetime == 1) continue;
        runlist_DispatchRecord(BulletList[bullet].mainRecord, kMessageTick, 0);
        EXPECT_EQ(sprites[sprite].x - (kX + 40 * 4), c.speed >> 3);
    }
}

}  // namespace
