// horde_test.cpp: the test kit's horde level, the load the tic benchmark measures: every
// creature it places is built from its map sprite, and with sequences whose frames carry
// actions they hunt the player who stands at the centre: they close in on him and hurt him.
#include <cmath>

#include "beast_fixture.h"

namespace {

using HordeTest = BeastTest;

double meanDistance(const std::vector<int16_t> &crowd, const SpriteRecord &to)
{
    double sum = 0;
    for (const int16_t s : crowd) sum += std::hypot(double(sprites[s].x - to.x), double(sprites[s].y - to.y));
    return crowd.empty() ? 0 : sum / double(crowd.size());
}

TEST_F(HordeTest, EveryCreatureIsBuiltAndTheyCloseInOnThePlayer)
{
    start(gameHordeLevel(), 8192, 8192, 0, gameActionSequenceOptions());
    const std::vector<int16_t> crowd = creatureSprites();
    ASSERT_EQ(crowd.size(), size_t(kHordeCreatures));
    ASSERT_GE(kHordeCreatures, 100);
    // Six rings of radius 2500 to 7500 around the player: 5000 on average.
    const double before = meanDistance(crowd, body());
    EXPECT_NEAR(before, 5000, 50);

    int32_t hurtTics = 0;
    runGameTics(450, [&](int32_t) {
        if (PlayerList[0].health < 800) hurtTics++;
        PlayerList[0].health = 800;   // kept alive, so the hunt goes on
    });
    const double after = meanDistance(crowd, body());
    EXPECT_LT(after, before / 2) << "the creatures did not close in";
    EXPECT_GT(hurtTics, 0) << "no creature reached the player";
}

}  // namespace
