// The input's UVs, normals and materials on the fragments, through the built
// tool: a textured cube (OBJ, material library, a map in a folder beside it)
// fractured by eight seeds into OBJ and GLB. Surface corners carry the input's
// UVs at their positions, both sides of a cut get the same planar UVs, the
// materials keep their names and maps, and every fragment still reads back
// closed by index; the same cube without UVs is written as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "RunTool.h"
#include "attributes/AttributeTransfer.h"

namespace {

using app_test::OctantSeeds;
using app_test::ReadBytes;
using app_test::RunKlastor;
using app_test::TempDir;
using app_test::WriteText;

// The fixture's UVs: face (axis, side) of the unit cube maps its two other
// coordinates (a, b), in cyclic order after the axis, to (0.25 a + 0.1 axis, 0.5 b + side).
struct Face {
  int axis;
  double side;
};

double Coordinate(const Vec3d& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

std::array<double, 2> ExpectedUv(const Face& face, const Vec3d& p) {
  return {0.25 * Coordinate(p, (face.axis + 1) % 3) + 0.1 * face.axis, 0.5 * Coordinate(p, (face.axis + 2) % 3) + face.side};
}

// The face a surface triangle lies on, from its normal.
Face FaceOf(const Vec3d& normal) {
  const double c[3] = {normal.x, normal.y, normal.z};
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (std::fabs(c[a]) > std::fabs(c[axis])) axis = a;
  }
  return {axis, c[axis] > 0.0 ? 1.0 : 0.0};
}

// The unit cube as OBJ, a quad per face with its own UVs and normal, the top
// face "painted", the others "brick" with a map; without UVs, positions only.
std::string CubeObj(bool textured) {
  std::ostringstream obj;
  if (textured) obj << "mtllib cube.mtl\n";
  int face = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (const double side : {0.0, 1.0}) {
      const double quad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int c = 0; c < 4; ++c) {
        const int corner = side == 0.0 ? (4 - c) % 4 : c;  // outward winding
        double p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = quad[corner][0];
        p[(axis + 2) % 3] = quad[corner][1];
        obj << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        if (textured) obj << "vt " << 0.25 * quad[corner][0] + 0.1 * axis << ' ' << 0.5 * quad[corner][1] + side << '\n';
      }
      if (textured) {
        double n[3] = {0, 0, 0};
        n[axis] = side == 0.0 ? -1 : 1;
        obj << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
        obj << "usemtl " << (axis == 2 && side == 1.0 ? "painted" : "brick") << '\n';
      }
      obj << 'f';
      for (int c = 1; c <= 4; ++c) {
        const int v = 4 * face + c;
        obj << ' ' << v;
        if (textured) obj << '/' << v << '/' << face + 1;
      }
      obj << '\n';
      ++face;
    }
  }
  return obj.str();
}

const char kCubeMtl[] = "newmtl painted\nKd 0.2 0.4 0.6\nnewmtl brick\nKd 0.7 0.3 0.2\nmap_Kd maps/brick.png\n";
// Any bytes do: the tool copies a map, never decodes it.
const char kBrickPng[] = "\x89PNG\r\n\x1a\n not a real image, but its bytes";

struct Corner {
  Vec3d position;
  Vec3d normal;
  std::array<double, 2> uv;
};

struct ObjFragment {
  app::TriangleMesh mesh;  // by the file's own indices, renumbered per fragment
  std::vector<std::string> materials;  // per triangle
  std::vector<std::array<Corner, 3>> corners;
};

std::vector<ObjFragment> ReadTexturedObj(const std::string& text) {
  std::vector<Vec3d> points, normals;
  std::vector<std::array<double, 2>> uvs;
  std::vector<ObjFragment> fragments;
  std::vector<std::map<long long, int>> locals;
  std::string material;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "o") {
      fragments.emplace_back();
      locals.emplace_back();
    } else if (tag == "v" || tag == "vn") {
      Vec3d p;
      words >> p.x >> p.y >> p.z;
      (tag == "v" ? points : normals).push_back(p);
    } else if (tag == "vt") {
      std::array<double, 2> uv;
      words >> uv[0] >> uv[1];
      uvs.push_back(uv);
    } else if (tag == "usemtl") {
      words >> material;
    } else if (tag == "f") {
      std::array<int, 3> triangle;
      std::array<Corner, 3> corners;
      for (size_t c = 0; c < 3; ++c) {
        std::string ref;
        words >> ref;
        long long p = 0, t = 0, n = 0;
        EXPECT_EQ(std::sscanf(ref.c_str(), "%lld/%lld/%lld", &p, &t, &n), 3) << "every corner names a UV: " << line;
        const Vec3d& position = points.at(static_cast<size_t>(p - 1));
        corners[c] = {position, normals.at(static_cast<size_t>(n - 1)), uvs.at(static_cast<size_t>(t - 1))};
        const auto [it, inserted] = locals.back().try_emplace(p, static_cast<int>(fragments.back().mesh.points.size()));
        if (inserted) fragments.back().mesh.points.push_back(position);
        triangle[c] = it->second;
      }
      fragments.back().mesh.triangles.push_back(triangle);
      fragments.back().materials.push_back(material);
      fragments.back().corners.push_back(corners);
    }
  }
  return fragments;
}

Vec3d FaceNormal(const std::array<Corner, 3>& t) {
  return Normalized(Cross(t[1].position - t[0].position, t[2].position - t[0].position));
}

class TexturedCube : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "cube.obj", CubeObj(true));
    WriteText(dir / "cube.mtl", kCubeMtl);
    std::filesystem::create_directory(dir / "maps");
    WriteText(dir / "maps" / "brick.png", std::string(kBrickPng, sizeof kBrickPng - 1));
    WriteText(dir / "seeds.txt", OctantSeeds({0, 0, 0}, {1, 1, 1}));
    std::filesystem::create_directory(dir / "out");
  }

  app_test::RunResult Fracture(const std::string& input, const std::string& output) {
    return RunKlastor(dir, {"fracture", input, "--seeds", "seeds.txt", "-q", "-o", output});
  }

  TempDir dir;
};

TEST_F(TexturedCube, ObjSurfaceCornersCarryTheInputUvsAndBothSidesOfACutMatch) {
  const app_test::RunResult run = Fracture("cube.obj", "out/pieces.obj");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<ObjFragment> fragments = ReadTexturedObj(ReadBytes(dir / "out" / "pieces.obj"));
  ASSERT_EQ(fragments.size(), 8u);
  std::set<std::string> materials;
  // Cap triangles of every fragment, with the fragment's number, to compare across cuts.
  std::vector<std::pair<size_t, std::array<Corner, 3>>> capTriangles;
  for (size_t k = 0; k < fragments.size(); ++k) {
    const ObjFragment& f = fragments[k];
    EXPECT_TRUE(app::IsClosed(f.mesh)) << "fragment " << k << " read back by index";
    for (size_t t = 0; t < f.corners.size(); ++t) {
      materials.insert(f.materials[t]);
      if (f.materials[t] == "interior") {
        capTriangles.push_back({k, f.corners[t]});
        continue;
      }
      const Face face = FaceOf(FaceNormal(f.corners[t]));
      EXPECT_EQ(f.materials[t], face.axis == 2 && face.side == 1.0 ? "painted" : "brick");
      for (const Corner& c : f.corners[t]) {
        const std::array<double, 2> expected = ExpectedUv(face, c.position);
        EXPECT_NEAR(c.uv[0], expected[0], 1e-6) << "fragment " << k << ", triangle " << t;
        EXPECT_NEAR(c.uv[1], expected[1], 1e-6) << "fragment " << k << ", triangle " << t;
        // The input's normal, the face's, not one averaged across the cube's edges.
        EXPECT_NEAR(std::fabs(Coordinate(c.normal, face.axis)), 1.0, 1e-6);
      }
    }
  }
  EXPECT_EQ(materials, (std::set<std::string>{"painted", "brick", "interior"}));
  // Both sides of a cut: the centre of a cap triangle of one fragment lies in
  // a cap triangle of another, and the UVs there, interpolated in each, agree.
  // Each side's cap is welded on its own by the fracture, so their planes
  // agree only to about 1e-5 of the cube's size (a small cut face here tilts by
  // 3e-5): far below a texel, and far from the mirrored UVs of a frame that
  // followed the normal's sign.
  constexpr double kCutUvTolerance = 2e-5;
  size_t matched = 0;
  for (size_t i = 0; i < capTriangles.size(); ++i) {
    const auto& [ka, a] = capTriangles[i];
    const Vec3d centre = (a[0].position + a[1].position + a[2].position) / 3.0;
    if (Length(Cross(a[1].position - a[0].position, a[2].position - a[0].position)) < 1e-6) continue;
    for (size_t j = 0; j < capTriangles.size(); ++j) {
      const auto& [kb, b] = capTriangles[j];
      if (ka == kb || Dot(a[0].normal, b[0].normal) > -0.9999) continue;
      const std::array<Vec3d, 3> corners = {b[0].position, b[1].position, b[2].position};
      const std::array<double, 3> w = attributes::NearestWeights(corners, centre);
      if (Length(corners[0] * w[0] + corners[1] * w[1] + corners[2] * w[2] - centre) > 1e-9) continue;
      ++matched;
      for (size_t d = 0; d < 2; ++d) {
        const double fromA = (a[0].uv[d] + a[1].uv[d] + a[2].uv[d]) / 3.0;
        const double fromB = b[0].uv[d] * w[0] + b[1].uv[d] * w[1] + b[2].uv[d] * w[2];
        EXPECT_NEAR(fromA, fromB, kCutUvTolerance) << "fragments " << ka << " and " << kb;
      }
    }
  }
  EXPECT_GT(matched, 20u) << "the cuts between the eight fragments are seen from both sides";

  // The library names the input's materials and a map that resolves from the output's folder.
  const std::string mtl = ReadBytes(dir / "out" / "pieces.mtl");
  for (const char* name : {"newmtl painted\n", "newmtl brick\n", "newmtl interior\n"}) {
    EXPECT_NE(mtl.find(name), std::string::npos) << name << mtl;
  }
  const size_t map = mtl.find("map_Kd ");
  ASSERT_NE(map, std::string::npos) << mtl;
  const std::string mapPath = mtl.substr(map + 7, mtl.find('\n', map) - map - 7);
  EXPECT_FALSE(std::filesystem::path(mapPath).is_absolute()) << mapPath;
  EXPECT_TRUE(std::filesystem::equivalent(dir / "out" / mapPath, dir / "maps" / "brick.png")) << mapPath;
}

TEST_F(TexturedCube, GlbCarriesUvsNormalsMaterialsAndTheEmbeddedMap) {
  const app_test::RunResult run = Fracture("cube.obj", "out/pieces.glb");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string glb = ReadBytes(dir / "out" / "pieces.glb");
  uint32_t jsonLength;
  std::memcpy(&jsonLength, glb.data() + 12, sizeof jsonLength);
  const nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  std::vector<std::string> names;
  for (const auto& material : document["materials"]) names.push_back(material["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"painted", "brick", "interior"}));
  ASSERT_EQ(document["images"].size(), 1u);
  EXPECT_EQ(document["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
  EXPECT_EQ(document["textures"][0]["source"], 0);
  const auto& view = document["bufferViews"][document["images"][0]["bufferView"].get<size_t>()];
  const size_t binaryStart = 20 + jsonLength + 8;
  EXPECT_EQ(glb.substr(binaryStart + view["byteOffset"].get<size_t>(), view["byteLength"].get<size_t>()),
            std::string(kBrickPng, sizeof kBrickPng - 1));

  // Read back through Assimp: per node, points joined by exact position close the fragment.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "out" / "pieces.glb").string(), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mRootNode->mNumChildren, 8u);
  for (unsigned n = 0; n < scene->mRootNode->mNumChildren; ++n) {
    const aiNode& node = *scene->mRootNode->mChildren[n];
    const Vec3d translation{node.mTransformation.a4, node.mTransformation.b4, node.mTransformation.c4};
    app::TriangleMesh joined;
    std::map<std::array<float, 3>, int> pointOf;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
      const aiMesh& mesh = *scene->mMeshes[node.mMeshes[m]];
      ASSERT_TRUE(mesh.HasTextureCoords(0)) << "every primitive has TEXCOORD_0";
      const std::string material = scene->mMaterials[mesh.mMaterialIndex]->GetName().C_Str();
      EXPECT_EQ(mesh.HasNormals(), material != "interior");
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        std::array<int, 3> triangle;
        std::array<Vec3d, 3> corners;
        for (size_t c = 0; c < 3; ++c) {
          const unsigned v = mesh.mFaces[f].mIndices[c];
          const aiVector3D& p = mesh.mVertices[v];
          corners[c] = Vec3d{p.x, p.y, p.z} + translation;
          const auto [it, inserted] = pointOf.try_emplace(std::array<float, 3>{p.x, p.y, p.z}, static_cast<int>(joined.points.size()));
          if (inserted) joined.points.push_back(corners[c]);
          triangle[c] = it->second;
        }
        joined.triangles.push_back(triangle);
        if (material == "interior") continue;
        const Face face = FaceOf(Cross(corners[1] - corners[0], corners[2] - corners[0]));
        for (size_t c = 0; c < 3; ++c) {
          const aiVector3D& uv = mesh.mTextureCoords[0][mesh.mFaces[f].mIndices[c]];
          const std::array<double, 2> expected = ExpectedUv(face, corners[c]);
          EXPECT_NEAR(uv.x, expected[0], 1e-5) << node.mName.C_Str();
          EXPECT_NEAR(uv.y, expected[1], 1e-5) << node.mName.C_Str();
        }
      }
    }
    EXPECT_TRUE(app::IsClosed(joined)) << node.mName.C_Str();
  }
}

TEST_F(TexturedCube, FilesAreTheSameOnAnyThreadCountAndSplitFilesFindTheMap) {
  for (const char* format : {"obj", "glb"}) {
    // One name in two folders, so that the OBJ names the same library.
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "three");
    const std::string name = std::string("pieces.") + format;
    ASSERT_EQ(RunKlastor(dir, {"fracture", "cube.obj", "--seeds", "seeds.txt", "-q", "--threads", "1", "-o", "one/" + name}).code, 0);
    ASSERT_EQ(RunKlastor(dir, {"fracture", "cube.obj", "--seeds", "seeds.txt", "-q", "--threads", "3", "-o", "three/" + name}).code, 0);
    EXPECT_TRUE(ReadBytes(dir / "one" / name) == ReadBytes(dir / "three" / name)) << format;
  }
  ASSERT_EQ(RunKlastor(dir, {"fracture", "cube.obj", "--seeds", "seeds.txt", "-q", "--split", "-o", "out/pieces"}).code, 0);
  const std::string mtl = ReadBytes(dir / "out" / "pieces" / "fragments.mtl");
  EXPECT_NE(mtl.find("map_Kd ../../maps/brick.png\n"), std::string::npos) << mtl;
  const std::string piece = ReadBytes(dir / "out" / "pieces" / "fragment_0.obj");
  EXPECT_NE(piece.find("\nvt "), std::string::npos);
  EXPECT_NE(piece.find("usemtl interior\n"), std::string::npos);
}

TEST_F(TexturedCube, TheToolsOwnTexturedFragmentsFracturedAgainKeepOneInterior) {
  ASSERT_EQ(Fracture("cube.obj", "out/pieces.obj").code, 0);
  std::filesystem::create_directory(dir / "again");
  ASSERT_EQ(RunKlastor(dir, {"fracture", "out/pieces.obj", "-n", "20", "-q", "-o", "again/pieces.obj"}).code, 0);
  ASSERT_EQ(RunKlastor(dir, {"fracture", "out/pieces.obj", "-n", "20", "-q", "-o", "again/pieces.glb"}).code, 0);
  const std::string mtl = ReadBytes(dir / "again" / "pieces.mtl");
  size_t interiors = 0;
  for (size_t at = mtl.find("newmtl interior\n"); at != std::string::npos; at = mtl.find("newmtl interior\n", at + 1)) ++interiors;
  EXPECT_EQ(interiors, 1u) << mtl;
  EXPECT_NE(mtl.find("map_Kd ../maps/brick.png\n"), std::string::npos) << mtl;
  std::vector<std::string> names;
  const nlohmann::json document = app_test::GlbJson(ReadBytes(dir / "again" / "pieces.glb"));
  for (const auto& material : document["materials"]) names.push_back(material["name"]);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(std::count(names.begin(), names.end(), "interior"), 1) << nlohmann::json(names).dump();
}

TEST_F(TexturedCube, WithoutUvsTheFilesAreTheUntexturedOnes) {
  WriteText(dir / "plain.obj", CubeObj(false));
  ASSERT_EQ(Fracture("plain.obj", "out/plain.obj").code, 0);
  ASSERT_EQ(Fracture("plain.obj", "out/plain.glb").code, 0);
  const std::string obj = ReadBytes(dir / "out" / "plain.obj");
  EXPECT_EQ(obj.find("\nvt "), std::string::npos);
  std::set<std::string> used;
  std::istringstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("usemtl ", 0) == 0) used.insert(line.substr(7));
    if (line.rfind("f ", 0) == 0) {
      EXPECT_NE(line.find("//"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(used, (std::set<std::string>{"exterior", "interior"}));
  EXPECT_EQ(ReadBytes(dir / "out" / "plain.mtl"), "# klastor fragment materials\nnewmtl exterior\nKd 0.78 0.76 0.72\n"
                                                  "newmtl interior\nKd 0.85 0.42 0.28\n");
  const std::string glb = ReadBytes(dir / "out" / "plain.glb");
  EXPECT_EQ(glb.find("TEXCOORD_0"), std::string::npos);
  EXPECT_EQ(glb.find("\"images\""), std::string::npos);
}

}  // namespace
