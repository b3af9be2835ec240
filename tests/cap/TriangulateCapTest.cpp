/*
 * Runs TriangulateCap on simple, nested, damaged and open rims and checks the triangle indices it
 * appends to the caller's list. A rim goes in as a list of points and a flat list of index pairs,
 * one pair per segment; CheckCap then measures the result against those same two lists, so a test
 * can demand exact cover without spelling out the triangles. Where the indices themselves matter,
 * they are compared with a short written list or with a reference run. Lists live in the scratch
 * arena, so results that must outlive a Reset or Open are copied into std::vector first. The last
 * test goes one level down and compares two constrained Delaunay builds directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CapTestSupport.h"
#include "RandomPolygons.h"
#include "cap/Cap.h"
#include "cap/CapCheck.h"
#include "cap/ConstrainedDelaunay.h"

namespace {

using namespace cap_test;

// Adds a shortcut for the common case of one closed rim. Tests with several loops, loose segments
// or their own output list call TriangulateCap themselves and do not touch `last`.
class TriangulateCapTest : public ArenaTest {
 protected:
  // Joins the points in the order given and closes the loop, so point i of `rim` is index i in the
  // returned triples. The result is a std::vector copy and stays valid after ScratchArena::Reset,
  // which callers that loop invoke before each call; this method does not reset the arena itself.
  std::vector<int> Cap(const std::vector<Vec2f>& rim) {
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(static_cast<int>(rim.size()));
    ArenaList<int> triangles(16);
    TriangulateCap(points, segments, triangles);
    last = CheckCap(points, segments, triangles);
    return ToVector(triangles);
  }
  // Report of the latest Cap call, overwritten by the next one. A test that needs the verdict on a
  // reference rim has to read it before it runs Cap on a copy.
  CapCheckReport last;
};

// A simple rim of n points gives n - 2 triangles wherever its diagonals fall, so the counts hold
// for any valid cap: the comb has 12 points and gives 10. The collinear rim encloses no area, so
// it gives none and its segments stay uncovered.
TEST_F(TriangulateCapTest, NamedRims) {
  const struct {
    const char* name;
    std::vector<Vec2f> rim;
    int triangles;
    // False also skips the area comparison, which has a meaning only for a rim that is covered.
    bool exact;
  } cases[] = {
      {"triangle", {{0, 0}, {10, 0}, {5, 3}}, 1, true},
      {"flat triangle", {{0, 0}, {10, 0}, {5, 1}}, 1, true},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 0, false},
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, true},
      {"L shape", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, 4, true},
      {"notch along the base", {{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}}, 3, true},
      {"comb", {{0, 0}, {9, 0}, {9, 5}, {8, 5}, {8, 1}, {5, 1}, {5, 5}, {4, 5}, {4, 1}, {1, 1}, {1, 5}, {0, 5}}, 10,
       true},
      // Rims a fracture cut left open: a tenth of a unit across, far from the
      // origin, with in-circle values far below the flip threshold.
      {"small triangle of a cut", {{-1.22049654f, 5.54842567f}, {-1.09746087f, 5.54842567f}, {-1.17429101f, 5.46761656f}},
       1, true},
      {"small quadrilateral of a cut",
       {{0.136336237f, 6.83818769f}, {0.258887202f, 6.83818769f}, {0.304267615f, 6.99181032f}, {0.240019202f, 6.93303633f}},
       2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const std::vector<int> triangles = Cap(c.rim);
    EXPECT_EQ(static_cast<int>(triangles.size()), 3 * c.triangles);
    EXPECT_EQ(last.ExactCover(), c.exact);
    if (c.exact) {
      // The absolute value lets a rim be listed in either direction: "small triangle of a cut"
      // runs clockwise, the others counter-clockwise. That triangle has an area of about 0.005, so
      // the fixed tolerance is still only 2 % of the smallest area compared here.
      EXPECT_NEAR(last.area, std::abs(PolygonArea(c.rim)), 1e-4);
    }
  }
}

// Only the diagonals 0-3 and 1-3 stay inside this rim, since 0-2, 1-4 and 2-4 all pass through the
// notch. The triangulation is therefore unique and can be written down. Triangle 0-1-3 is 10 wide
// and 1 high; losing it for its flatness would leave the base 0-1 open.
TEST_F(TriangulateCapTest, NotchAlongTheBaseKeepsItsFlatTriangle) {
  const std::vector<int> triangles = Cap({{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}});
  // Must stop the test on failure, because the loop below reads nine entries.
  ASSERT_EQ(triangles.size(), 9u);
  std::vector<std::vector<int>> sorted;
  for (size_t i = 0; i < 9; i += 3) {
    std::vector<int> t(triangles.begin() + i, triangles.begin() + i + 3);
    // Puts the smallest index first, so (3, 0, 1) becomes (0, 1, 3). A rotation keeps the winding,
    // so a triangle turned the wrong way round still fails the comparison; sorting the three
    // indices would hide it.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    sorted.push_back(t);
  }
  // Makes the comparison independent of the order in which the triangles were appended.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::vector<int>>{{0, 1, 3}, {0, 3, 4}, {1, 2, 3}}));
}

// The points of a regular polygon share one circle, so in-circle values are zero up to rounding
// and the choice of diagonals is open. The test therefore asks for the count and the cover, which
// do not depend on that choice, and not for particular triangles.
TEST_F(TriangulateCapTest, RegularPolygonsOfCircumradiusOneGiveKMinusTwo) {
  for (int k = 3; k <= 60; ++k) {
    SCOPED_TRACE(k);
    ScratchArena::Reset();
    const std::vector<Vec2f> rim = RegularPolygon(k, 1.0f);
    EXPECT_EQ(static_cast<int>(Cap(rim).size()), 3 * (k - 2));
    EXPECT_TRUE(last.ExactCover());
  }
}

// Small caps are triangulated on their points scaled up by a power of two, so a
// rim and its copies scaled down by powers of two give the very same triangles,
// however small the copy (the rims here span 8 to 16 units, where no scaling
// happens).
TEST_F(TriangulateCapTest, SmallRimsGiveTheCapOfTheirScaledUpCopy) {
  // The fixed seed keeps the rims the same from run to run. The braced list is evaluated from left
  // to right, so StarPolygon draws its numbers before UntangledPolygon; adding or moving a random
  // rim changes the ones after it.
  std::mt19937 random(4242);
  const std::vector<std::vector<Vec2f>> rims = {
      RegularPolygon(12, 5.0f), RegularPolygon(7, 3.5f, {40.0f, -12.5f}), StarPolygon(random, 24, 5.0f),
      {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, UntangledPolygon(random, 20, 9.0f)};
  for (size_t r = 0; r < rims.size(); ++r) {
    ScratchArena::Reset();
    const std::vector<int> reference = Cap(rims[r]);
    // `last` still belongs to the reference here. Without this check, a reference that failed
    // could be matched by copies that fail in the same way.
    ASSERT_TRUE(last.ExactCover()) << "rim " << r;
    for (const int exponent : {-1, -3, -6, -10, -16}) {
      SCOPED_TRACE("rim " + std::to_string(r) + " scaled by 2^" + std::to_string(exponent));
      std::vector<Vec2f> small;
      // ldexp changes only the exponent of these floats, so the copy has the same digits and no
      // rounding of its own; a factor such as 0.1 would shift the points relative to each other.
      // At exponent -16 the L shape, 6 units wide, shrinks to less than 0.0001.
      for (const Vec2f& p : rims[r]) small.emplace_back(std::ldexp(p.x, exponent), std::ldexp(p.y, exponent));
      ScratchArena::Reset();
      // Compares the raw index lists, so the order of the triangles and the first corner of each
      // must agree too, not just the set of triangles.
      EXPECT_EQ(Cap(small), reference);
      EXPECT_TRUE(last.ExactCover());
    }
  }
}

// A rim a fracture cut left, with three nearly collinear rim points (47, 48, 53):
// the flat triangle between them and the chord 47-53 lies outside, but its
// centroid lies on the rim's line, where the vote cannot tell; it must not stay
// beside the inside triangles on segments 47-48 and 48-53.
TEST_F(TriangulateCapTest, NoSliverStaysBesideARimSegment) {
  // Point 48 lies about 0.000016 off the chord 47-53, which is 0.14 long. The coordinates carry
  // enough digits to give back the exact floats; shortening them could move a point by more than
  // that and turn the sliver into a different case.
  const ArenaList<Vec2f> points = Points({
      {-5.58574581f, -6.54015398f}, {-1.05429268f, -6.54015398f}, {-1.97200453f, -6.68278313f},
      {-1.88377702f, -6.64535046f}, {-1.91622198f, -6.65950823f}, {2.0025022f, -6.33090973f},
      {2.74068379f, -5.87056637f}, {0.871880233f, -6.59518194f}, {-0.0499030687f, -6.59170055f},
      {1.86321425f, -6.39178514f}, {1.77413893f, -6.42567921f}, {-0.0999449268f, -6.59255409f},
      {-0.0767878592f, -6.59071064f}, {5.05007267f, -4.15902042f}, {4.21796036f, -4.59051275f},
      {3.68169641f, -5.01934385f}, {3.49411774f, -5.21843863f}, {-4.56016684f, -7.26160908f},
      {-4.3540206f, -7.34103441f}, {-3.11623478f, -7.22821331f}, {-4.03504229f, -7.32400656f},
      {4.33579254f, -2.67074919f}, {4.42776394f, -2.64963937f}, {-5.66195679f, -5.92242622f},
      {-5.65451288f, -6.48744965f}, {-5.63892174f, -5.88670015f}, {-5.40764141f, -5.52799797f},
      {-5.611269f, -5.84381247f}, {5.08778334f, -4.12941933f}, {5.14704418f, -4.10194731f},
      {5.28463697f, -3.98538089f}, {5.26970339f, -3.9514401f}, {4.84085512f, -2.97674513f},
      {5.20912647f, -3.81375909f}, {4.25580168f, -2.68910909f}, {-5.29195786f, -5.34857893f},
      {4.18601465f, -2.70785022f}, {-0.824486375f, -3.85516477f}, {-4.20097065f, -4.63015413f},
      {-4.56409025f, -4.71349907f}, {-2.04394293f, -4.13506126f}, {-2.08970213f, -4.14556408f},
      {4.56095934f, -2.61906767f}, {-2.28704476f, -4.19085932f}, {-2.35694695f, -4.20690346f},
      {-1.815871f, -4.08271265f}, {-1.43493533f, -3.99527836f}, {4.03453112f, -2.74346805f},
      {3.9230392f, -2.76968288f}, {-4.60611916f, -4.72314596f}, {-4.93778086f, -4.79927063f},
      {4.13709497f, -2.71935272f}, {-0.389551908f, -3.75533628f}, {3.8965106f, -2.77592039f},
      {-3.5315237f, -4.47649908f}, {4.48058701f, -2.63751507f}, {-5.26151133f, -6.78865385f},
      {3.28386807f, -5.45286751f}, {-5.5928793f, -5.8152914f}, {4.67224503f, -2.59352469f},
      {-4.2661109f, -4.64510536f}});
  // Pairs of point indices, not a walk around the rim: neighbouring pairs need not share a point,
  // and either end may come first. The pair 25-25 joins a point to itself and adds no side.
  const ArenaList<int> segments = Ints({
      0, 24, 0, 56, 1, 3, 1, 11, 2, 4, 2, 19, 3, 4, 5, 6, 5, 9, 6, 57, 7, 8, 7, 10, 8, 12, 9, 10, 11, 12, 13, 14, 13,
      28, 14, 15, 15, 16, 16, 57, 17, 18, 17, 56, 18, 20, 19, 20, 21, 22, 21, 34, 22, 55, 23, 24, 23, 25, 25, 27, 25,
      25, 26, 35, 26, 58, 27, 58, 28, 29, 29, 30, 30, 31, 31, 33, 32, 33, 32, 59, 34, 36, 35, 50, 36, 51, 37, 46, 37,
      52, 38, 54, 38, 60, 39, 49, 39, 60, 40, 41, 40, 45, 41, 43, 42, 55, 42, 59, 43, 44, 44, 54, 45, 46, 47, 48, 47,
      51, 48, 53, 49, 50, 52, 53});
  ArenaList<int> triangles(16);
  TriangulateCap(points, segments, triangles);
  EXPECT_TRUE(CheckCap(points, segments, triangles).ExactCover());
}

// A rim of a cut through the fan of a disc 56 units across, 25 units across
// itself: point 57 lies within a micron of the chord 10-32 of its rim
// neighbours. With the super-triangle sized for 25 units, its corners lay so far
// out that segments 10-57 and 57-32 went missing and the cap stayed open.
TEST_F(TriangulateCapTest, LargeCapKeepsTheRimAroundANearlyCollinearPoint) {
  const ArenaList<Vec2f> points = Points({
      {-22.4127636f, -11.8907499f}, {-10.07897f, -11.8907499f}, {-10.067132f, -11.9093533f},
      {-14.4668102f, -9.81809902f}, {-22.2240067f, -10.3304443f}, {-10.3237562f, -11.5060892f},
      {-10.2938957f, -11.5530128f}, {-10.111908f, -11.8389912f}, {-10.1002054f, -11.8573809f},
      {-19.5328407f, -24.8481998f}, {-19.5603065f, -24.7934418f}, {-11.5217266f, -9.62358284f},
      {-10.8086777f, -10.7440767f}, {-10.0468464f, -11.9412298f}, {-10.0348539f, -11.9600754f},
      {-10.2789278f, -11.5765333f}, {-10.2637434f, -11.6003942f}, {-10.2361698f, -11.6437235f},
      {-9.95761108f, -12.0814543f}, {-8.12592888f, -14.9597864f}, {-6.45236254f, -17.5896511f},
      {-10.2506304f, -11.6210003f}, {-19.870369f, -24.1752548f}, {-20.2369156f, -23.4444561f},
      {-19.378109f, -25.1566944f}, {-22.2331371f, -19.4644985f}, {-22.2912064f, -19.3487263f},
      {-19.413187f, -25.0867615f}, {-19.7648792f, -24.3855743f}, {-19.8036594f, -24.30826f},
      {-8.92794991f, -13.6994781f}, {-6.00421333f, -18.2938786f}, {-19.58811f, -24.7380085f},
      {-10.4533215f, -21.6580753f}, {-19.6543064f, -24.6060276f}, {-19.6737137f, -24.567337f},
      {-6.6560359f, -18.7867546f}, {-8.41513824f, -14.5053177f}, {-11.4018536f, -22.375309f},
      {-22.686079f, -14.1500492f}, {-23.1160412f, -17.704216f}, {-22.132658f, -19.6648312f},
      {-22.1830158f, -19.5644283f}, {-19.4508228f, -25.0117226f}, {-19.4644165f, -24.984621f},
      {-19.5032539f, -24.9071903f}, {-19.5169353f, -24.8799133f}, {-19.7072582f, -24.5004559f},
      {-19.7283268f, -24.4584522f}, {-19.36549f, -25.1818542f}, {-22.3927994f, -19.1461754f},
      {-18.1962948f, -27.5129299f}, {-19.3453369f, -25.2220364f}, {-22.1149235f, -19.7001877f},
      {-19.6054726f, -24.7033939f}, {-19.8278275f, -24.2600727f}, {-19.4779625f, -24.957613f},
      {-19.5742321f, -24.7656784f}, {-22.0275688f, -19.8743515f}, {-19.3910961f, -25.1308022f},
      {-22.0860863f, -19.7576809f}, {-22.212059f, -19.5065231f}, {-22.0428867f, -19.8438129f},
      {-22.0696297f, -19.790493f}, {-19.4270935f, -25.0590343f}, {-19.6355476f, -24.6434269f},
      {-10.2948942f, -21.5382805f}, {-12.3799496f, -23.1148968f}, {-12.2129908f, -22.9886494f},
      {-15.0423899f, -25.1281013f}, {-6.58526134f, -18.7332382f}, {-22.1509933f, -19.6282749f},
      {-20.5867004f, -10.2223034f}, {-6.0153513f, -18.2763767f}, {-22.8011494f, -15.1012564f}});
  // Several pairs join a point to itself, such as 1-1, 2-2 and 42-42, the last of them twice. They
  // belong to the case: the rim has to close through the remaining pairs with these in between.
  const ArenaList<int> segments = Ints({
      0, 4, 0, 39, 1, 2, 1, 1, 2, 2, 3, 11, 3, 72, 4, 72, 5, 6, 5, 12, 6, 15, 7, 8, 7, 7, 8, 1, 9, 10, 9, 46, 10, 57,
      11, 12, 13, 14, 13, 2, 14, 18, 15, 16, 16, 21, 17, 7, 17, 21, 18, 18, 18, 30, 19, 20, 19, 37, 20, 73, 22, 23,
      22, 55, 23, 58, 24, 49, 24, 59, 25, 26, 25, 25, 26, 50, 27, 59, 27, 64, 28, 29, 28, 48, 29, 55, 30, 37, 31, 31,
      31, 73, 31, 70, 32, 54, 32, 57, 33, 38, 33, 66, 34, 35, 34, 65, 35, 47, 36, 66, 36, 70, 38, 68, 39, 74, 40, 50,
      40, 74, 41, 53, 41, 71, 42, 42, 42, 71, 42, 42, 43, 44, 43, 64, 44, 56, 45, 46, 45, 56, 47, 48, 49, 52, 51, 52,
      51, 69, 53, 60, 54, 65, 58, 62, 60, 63, 61, 25, 61, 61, 62, 63, 67, 68, 67, 69, 70, 70, 61, 42});
  ArenaList<int> triangles(16);
  TriangulateCap(points, segments, triangles);
  const CapCheckReport report = CheckCap(points, segments, triangles);
  EXPECT_TRUE(report.ExactCover());
  // Asked separately so that a failure prints how many rim segments were lost, which a plain false
  // from ExactCover does not tell.
  EXPECT_EQ(report.rimSegmentsNotOnBoundary, 0);
}

// A rim of a cut through the fan of a disc 112 units across: point 32 lies
// within a micron of the chord 20-31 of its rim neighbours, about 40 units from
// the origin. The flat triangle 20-32-31 lies inside, but its centroid rounded
// to floats fell on the outside of both rim segments; the vote dropped it and
// left a hole along 20-32-31.
TEST_F(TriangulateCapTest, InsideSliverThinnerThanTheFloatSpacingIsKept) {
  // Point 32 is about 0.7 millionths of a unit from the chord 20-31, while floats between 32 and
  // 64 are about 3.8 millionths apart. Rounding the centroid of 20-32-31 to floats can thus move
  // it by more than the whole thickness of the triangle, so these digits must be kept as they are.
  const ArenaList<Vec2f> points = Points({
      {-40.5201454f, -58.9787827f}, {-39.1089668f, -58.9787827f}, {-37.6401176f, -42.4509125f},
      {-46.2879639f, -38.6022339f}, {-46.2644463f, -38.6853218f}, {-46.1210327f, -39.1919746f},
      {-46.1735878f, -39.0063057f}, {-46.0183182f, -39.5548325f}, {-45.1682129f, -42.5504379f},
      {-24.0005684f, -58.9787827f}, {-23.6269226f, -58.9787827f}, {-27.2655544f, -54.6871986f},
      {-27.2052574f, -54.7583122f}, {-37.0742531f, -43.1183205f}, {-37.0501595f, -43.1467361f},
      {-27.1538696f, -54.818924f}, {-27.0926514f, -54.8911285f}, {-46.362606f, -38.3385429f},
      {-37.62257f, -42.4716072f}, {-46.2459755f, -38.7505722f}, {-37.2280426f, -42.9369354f},
      {-37.20467f, -42.9645004f}, {-45.9921112f, -39.6474266f}, {-45.9537964f, -39.7827835f},
      {-46.2279739f, -38.8141708f}, {-46.2017441f, -38.9068298f}, {-23.8064957f, -58.9787827f},
      {-36.6636581f, -58.9787827f}, {-26.1627808f, -58.9787827f}, {-40.5711174f, -38.9939423f},
      {-37.7560997f, -42.3141136f}, {-37.3608475f, -42.7802963f}, {-37.3088074f, -42.8416748f},
      {-37.5408897f, -42.5679474f}, {-37.5189972f, -42.5937691f}, {-26.9673042f, -55.0389671f},
      {-26.936779f, -55.0749702f}, {-39.0248985f, -58.9787827f}, {-24.9449043f, -57.4242897f},
      {-24.9306564f, -57.4410934f}, {-37.3834877f, -42.7535934f}, {-27.0764408f, -54.9102478f},
      {-27.0443573f, -54.9480858f}, {-26.982172f, -55.021431f}, {-23.7667561f, -58.8138542f},
      {-37.4646378f, -42.6578789f}, {-37.1547775f, -43.0233459f}, {-23.6712437f, -58.9265099f},
      {-27.1876392f, -54.7790947f}, {-42.6126671f, -51.5863152f}, {-46.0694695f, -39.3741341f},
      {-37.0022621f, -43.2032318f}});
  const ArenaList<int> segments = Ints({
      0, 1, 0, 49, 1, 37, 2, 18, 2, 30, 3, 4, 3, 17, 4, 4, 5, 6, 5, 50, 6, 25, 7, 22, 7, 50, 8, 23, 8, 49, 9, 26, 9,
      28, 10, 26, 10, 47, 11, 12, 11, 51, 12, 48, 13, 14, 13, 46, 14, 51, 15, 16, 15, 48, 16, 41, 17, 29, 18, 33, 19,
      19, 19, 19, 19, 4, 20, 21, 20, 32, 21, 46, 22, 23, 24, 25, 24, 19, 27, 28, 27, 37, 29, 30, 31, 32, 31, 40, 33,
      34, 34, 45, 35, 36, 35, 43, 36, 38, 38, 39, 38, 38, 39, 44, 40, 45, 41, 42, 42, 43, 44, 44, 44, 47});
  ArenaList<int> triangles(16);
  TriangulateCap(points, segments, triangles);
  EXPECT_TRUE(CheckCap(points, segments, triangles).ExactCover());
}

// Every cap is triangulated in the working size, so a rim and its copies scaled
// up or down by powers of two give the very same triangles (the rims span 8 to
// 16 units, where no scaling happens; the copies reach thousands of units).
TEST_F(TriangulateCapTest, RimsGiveTheCapOfTheirCopiesScaledUpAndDown) {
  // The first rim has 90 points and lies about 50 units from the origin. Scaling works about the
  // origin, so its offset grows with it: at exponent 8 the centre moves from (-30, -40) to (-7680,
  // -10240), and the ratio of offset to size stays as it was.
  std::mt19937 random(977);
  const std::vector<std::vector<Vec2f>> rims = {
      RegularPolygon(90, 6.0f, {-30.0f, -40.0f}), StarPolygon(random, 24, 5.0f), UntangledPolygon(random, 20, 9.0f),
      {{0, 0}, {9, 0}, {9, 5}, {8, 5}, {8, 1}, {5, 1}, {5, 5}, {4, 5}, {4, 1}, {1, 1}, {1, 5}, {0, 5}}};
  for (size_t r = 0; r < rims.size(); ++r) {
    ScratchArena::Reset();
    const std::vector<int> reference = Cap(rims[r]);
    ASSERT_TRUE(last.ExactCover()) << "rim " << r;
    for (const int exponent : {1, 2, 4, 8, -2}) {
      SCOPED_TRACE("rim " + std::to_string(r) + " scaled by 2^" + std::to_string(exponent));
      std::vector<Vec2f> copy;
      for (const Vec2f& p : rims[r]) copy.emplace_back(std::ldexp(p.x, exponent), std::ldexp(p.y, exponent));
      ScratchArena::Reset();
      EXPECT_EQ(Cap(copy), reference);
      EXPECT_TRUE(last.ExactCover());
    }
  }
}

// Both loops come from RegularPolygon and run the same way round, so the hole must be recognised
// by its nesting and not by an opposite winding.
TEST_F(TriangulateCapTest, NestedRimsLeaveTheInnerHoleOpen) {
  std::vector<Vec2f> rims = RegularPolygon(8, 10.0f);
  const std::vector<Vec2f> inner = RegularPolygon(6, 4.0f, {0.5f, 0.3f});
  rims.insert(rims.end(), inner.begin(), inner.end());
  const ArenaList<Vec2f> points = Points(rims);
  ArenaList<int> segments = Loop(8);
  // The inner points were inserted after the eight outer ones, so their loop starts at index 8 and
  // covers 8 to 13. Changing the outer count means changing this start as well.
  AppendLoop(segments, 8, 6);
  ArenaList<int> triangles(16);
  TriangulateCap(points, segments, triangles);
  const CapCheckReport report = CheckCap(points, segments, triangles);
  EXPECT_TRUE(report.ExactCover());
  EXPECT_NEAR(report.area, PolygonArea(RegularPolygon(8, 10.0f)) - PolygonArea(inner), 1e-3);
  // With n points in total and h holes a cap has n + 2h - 2 triangles, here 14 + 2 - 2 = 14.
  // Filling the hole would add the four triangles of the hexagon.
  EXPECT_EQ(report.triangleCount, 8 + 6);  // an annulus of 14 points
}

// Point 4 at (9, 9) belongs to no segment of a valid loop and must not gain a triangle. The
// ignored pairs cover three kinds: both ends equal (1-1), a negative index (-1), and an index past
// the five points (7). An odd entry at the end has no partner and is dropped.
TEST_F(TriangulateCapTest, OutputContract) {
  const ArenaList<Vec2f> square = Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {9, 9}});
  const struct {
    const char* name;
    std::vector<int> segments;
    int triangles;
  } cases[] = {
      {"closed loop", {0, 1, 1, 2, 2, 3, 3, 0}, 2},
      {"two segments only", {0, 1, 1, 2}, 0},
      {"ignored pairs among the loop", {0, 1, 1, 1, 1, 2, -1, 3, 2, 3, 3, 0, 7, 2}, 2},
      {"unpaired last entry", {0, 1, 1, 2, 2, 3, 3, 0, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const ArenaList<Vec2f> points = Points(std::vector<Vec2f>(square.begin(), square.end()));
    const ArenaList<int> segments = Ints(c.segments);
    // Two entries already in the list show that the cap is appended and leaves earlier content
    // alone. They are not triangle corners, so CheckCap is told below to start at index 2.
    ArenaList<int> triangles = Ints({42, 43});
    TriangulateCap(points, segments, triangles);
    ASSERT_EQ(triangles.num, 2 + 3 * c.triangles);
    EXPECT_EQ(triangles[0], 42);
    EXPECT_EQ(triangles[1], 43);
    EXPECT_EQ(CheckCap(points, segments, triangles, 2).notCounterClockwise, 0);
  }
  ArenaList<int> triangles(16);
  // Three pairs are given, but they all join the same two points, in both directions, so there is
  // no area to cover and nothing may be appended.
  TriangulateCap(Points({{0, 0}, {1, 0}}), Ints({0, 1, 1, 0, 0, 1}), triangles);
  EXPECT_EQ(triangles.num, 0);
}

TEST_F(TriangulateCapTest, OpenRimKeepsWhatTheVoteKeeps) {
  // The square without its left side: for both triangles only the ray towards
  // -x meets no segment, so both win the vote 3 to 1.
  const ArenaList<Vec2f> points = Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ArenaList<int> triangles(16);
  TriangulateCap(points, Ints({0, 1, 1, 2, 2, 3}), triangles);
  // Six indices are both halves of the square. With the diagonal 0-2, for example, one centroid is
  // at (2.67, 1.33): its rays to the right, up and down each meet a segment, and the open left
  // side costs it a single vote.
  EXPECT_EQ(triangles.num, 6);
}

// Runs the same rim in arenas of growing size and accepts two outcomes: no triangles with the
// arena reporting exhaustion, or exactly the triangles of the full run. A partly written cap is
// not empty, so it falls into the second branch and fails the comparison there.
TEST_F(TriangulateCapTest, ArenaExhaustionAppendsNothing) {
  std::mt19937 random(3);
  const std::vector<Vec2f> rim = StarPolygon(random, 40, 20.0f);
  std::vector<int> expected;
  {
    // The reference run uses the arena as the fixture left it. The list ends with this block,
    // before Open is called again, and only the std::vector copy is carried on.
    ArenaList<int> full(16);
    TriangulateCap(Points(rim), Loop(40), full);
    expected = ToVector(full);
  }
  ASSERT_EQ(expected.size(), 3u * 38);
  bool sawEmpty = false, sawWhole = false;
  // Capacities from too little to plenty: the cap is either whole or absent.
  for (int capacity = 2048; capacity < 400000; capacity += 2500) {
    ASSERT_TRUE(ScratchArena::Open(capacity));
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(40);
    ArenaList<int> triangles(16);
    // If the inputs had already used up the arena, the exhaustion checked after an empty result
    // would say nothing about TriangulateCap. The smallest capacity in the loop must therefore
    // still hold the points and segments.
    ASSERT_FALSE(ScratchArena::Exhausted()) << "the inputs themselves must fit";
    TriangulateCap(points, segments, triangles);
    if (triangles.num == 0) {
      sawEmpty = true;
      EXPECT_TRUE(ScratchArena::Exhausted());
    } else {
      sawWhole = true;
      EXPECT_EQ(ToVector(triangles), expected);
    }
  }
  // The capacities have to reach from too small to large enough. If the memory need changes so
  // much that one side is no longer met, these two checks fail, where the loop alone would pass
  // with half of the contract untested.
  EXPECT_TRUE(sawEmpty);
  EXPECT_TRUE(sawWhole);
}

// Builds each rim twice, once with the default lookup and once with literalScans set, and expects
// equal stores. Rounds alternate between untangled and star-shaped rims and grow by 20 points,
// from 10 in round 0 to 230 in round 11.
TEST_F(TriangulateCapTest, EdgeIndexGivesTheResultsOfTheLiteralScans) {
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    ScratchArena::Reset();
    const int n = 10 + 20 * round;
    const std::vector<Vec2f> rim = round % 2 ? StarPolygon(random, n, 40.0f) : UntangledPolygon(random, n, 80.0f);
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(n);
    PlanarTriangulation indexed, literal;
    // Set before the build, so that the whole construction of this store runs with the flag.
    literal.literalScans = true;
    // The return values must agree too. The order in which the two builds run is unspecified,
    // which does not matter because each one fills its own store from inputs that are const.
    ASSERT_EQ(BuildConstrainedDelaunay(points, segments, indexed), BuildConstrainedDelaunay(points, segments, literal));
    EXPECT_TRUE(SameStore(indexed, literal));
    // One store is enough here, since the other has just been compared with it. This check adds
    // what equality cannot show: that the two do not share the same inconsistency.
    ExpectConsistentStore(indexed);
  }
}

}  // namespace
