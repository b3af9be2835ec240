// Fragment files read back by index, as a pipeline reads them: OBJ and PLY by
// small readers of their own that join faces only through the file's indices,
// GLB through Assimp without its joining of identical vertices, STL by its
// raw records. Every fragment must come back closed, with its own points only
// and each corner where the fragment had it.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <nlohmann/json.hpp>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "app/DemoMesh.h"
#include "app/Writers.h"

namespace {

using app::OutputFormat;
using app_test::ReadBytes;
using app_test::TempDir;

// A fragment as a file gives it back: its points (only those it uses, by the
// file's own indices or, for STL, by exact position) and its triangles.
struct ReadFragment {
  app::TriangleMesh mesh;
  std::vector<uint8_t> capFlags;  // where the format keeps materials
};

// Point indices in order of first use: the file's indices, renumbered per fragment.
struct LocalPoints {
  std::map<long long, int> localOf;
  int Local(long long fileIndex, const Vec3d& position, app::TriangleMesh& mesh) {
    const auto [it, inserted] = localOf.try_emplace(fileIndex, static_cast<int>(mesh.points.size()));
    if (inserted) mesh.points.push_back(position);
    return it->second;
  }
};

std::vector<ReadFragment> ReadObj(const std::string& text) {
  std::vector<Vec3d> points;
  std::vector<ReadFragment> fragments;
  std::vector<LocalPoints> locals;
  bool cap = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "o") {
      fragments.emplace_back();
      locals.emplace_back();
    } else if (tag == "v") {
      Vec3d p;
      words >> p.x >> p.y >> p.z;
      points.push_back(p);
    } else if (tag == "usemtl") {
      std::string material;
      words >> material;
      cap = material == "interior";
    } else if (tag == "f") {
      std::array<int, 3> triangle;
      for (int& corner : triangle) {
        std::string ref;
        words >> ref;
        const long long index = std::stoll(ref.substr(0, ref.find('/'))) - 1;
        EXPECT_NE(ref.find("//"), std::string::npos) << line;  // every corner names its normal
        corner = locals.back().Local(index, points.at(static_cast<size_t>(index)), fragments.back().mesh);
      }
      fragments.back().mesh.triangles.push_back(triangle);
      fragments.back().capFlags.push_back(cap ? 1 : 0);
    }
  }
  return fragments;
}

// PLY: the loose parts, in order of their first face, joined into fragments
// by the fragments' triangle counts (a fragment's faces come in a row).
std::vector<ReadFragment> ReadPly(const std::string& bytes, const std::vector<size_t>& trianglesPerFragment) {
  std::vector<ReadFragment> fragments;
  const size_t headerEnd = bytes.find("end_header\n");
  if (headerEnd == std::string::npos) return fragments;
  std::istringstream header(bytes.substr(0, headerEnd));
  size_t vertices = 0, faces = 0;
  for (std::string line; std::getline(header, line);) {
    std::istringstream words(line);
    std::string first, element;
    words >> first >> element;
    if (first == "element" && element == "vertex") words >> vertices;
    if (first == "element" && element == "face") words >> faces;
    EXPECT_EQ(line.find("property float n"), std::string::npos) << "no vertex normals: " << line;
  }
  size_t at = headerEnd + std::strlen("end_header\n");
  EXPECT_EQ(bytes.size(), at + vertices * 12 + faces * 13);
  if (bytes.size() != at + vertices * 12 + faces * 13) return fragments;
  app::TriangleMesh all;
  for (size_t v = 0; v < vertices; ++v, at += 12) {
    float p[3];
    std::memcpy(p, bytes.data() + at, sizeof p);
    all.points.push_back({p[0], p[1], p[2]});
  }
  for (size_t f = 0; f < faces; ++f, at += 13) {
    EXPECT_EQ(bytes[at], 3);
    int32_t index[3];
    std::memcpy(index, bytes.data() + at + 1, sizeof index);
    all.triangles.push_back({index[0], index[1], index[2]});
  }
  std::vector<int> shellOf;
  const size_t shells = static_cast<size_t>(app::FindShells(all, shellOf));
  std::vector<app::TriangleMesh> parts(shells);
  std::vector<LocalPoints> locals(shells);
  for (size_t t = 0; t < all.triangles.size(); ++t) {
    const size_t shell = static_cast<size_t>(shellOf[t]);
    std::array<int, 3> triangle;
    for (int c = 0; c < 3; ++c) {
      triangle[c] = locals[shell].Local(all.triangles[t][c], all.points[static_cast<size_t>(all.triangles[t][c])], parts[shell]);
    }
    parts[shell].triangles.push_back(triangle);
  }
  size_t part = 0;
  for (const size_t triangles : trianglesPerFragment) {
    ReadFragment fragment;
    while (part < parts.size() && fragment.mesh.triangles.size() < triangles) {
      const int base = static_cast<int>(fragment.mesh.points.size());
      fragment.mesh.points.insert(fragment.mesh.points.end(), parts[part].points.begin(), parts[part].points.end());
      for (const auto& t : parts[part].triangles) fragment.mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
      ++part;
    }
    fragments.push_back(std::move(fragment));
  }
  EXPECT_EQ(part, parts.size()) << "loose parts left over";
  return fragments;
}

// STL: the fragments' triangle counts split the list; points joined by exact floats.
std::vector<ReadFragment> ReadStl(const std::string& bytes, const std::vector<size_t>& trianglesPerFragment) {
  std::vector<ReadFragment> fragments;
  EXPECT_NE(bytes.compare(0, 5, "solid"), 0);
  uint32_t count;
  std::memcpy(&count, bytes.data() + 80, sizeof count);
  EXPECT_EQ(bytes.size(), 84 + 50 * size_t{count});
  size_t at = 84;
  for (const size_t triangles : trianglesPerFragment) {
    ReadFragment fragment;
    std::map<std::array<float, 3>, int> pointOf;
    for (size_t t = 0; t < triangles && at + 50 <= bytes.size(); ++t, at += 50) {
      float record[12];
      std::memcpy(record, bytes.data() + at, sizeof record);
      EXPECT_NEAR(std::sqrt(record[0] * record[0] + record[1] * record[1] + record[2] * record[2]), 1.0, 1e-5);
      std::array<int, 3> triangle;
      for (int c = 0; c < 3; ++c) {
        const std::array<float, 3> p = {record[3 + 3 * c], record[4 + 3 * c], record[5 + 3 * c]};
        const auto [it, inserted] = pointOf.try_emplace(p, static_cast<int>(fragment.mesh.points.size()));
        if (inserted) fragment.mesh.points.push_back({p[0], p[1], p[2]});
        triangle[static_cast<size_t>(c)] = it->second;
      }
      fragment.mesh.triangles.push_back(triangle);
    }
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

// GLB through Assimp, vertices as the file indexes them: each node's
// primitives joined by exact position (glTF has no shared index across
// primitives), positions moved by the node's translation in double.
std::vector<ReadFragment> ReadGlb(const std::filesystem::path& file) {
  std::vector<ReadFragment> fragments;
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(file.string(), 0);
  EXPECT_NE(scene, nullptr) << importer.GetErrorString();
  if (!scene) return fragments;
  for (unsigned n = 0; n < scene->mRootNode->mNumChildren; ++n) {
    const aiNode& node = *scene->mRootNode->mChildren[n];
    ReadFragment fragment;
    std::map<std::array<float, 3>, int> pointOf;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
      const aiMesh& mesh = *scene->mMeshes[node.mMeshes[m]];
      const bool cap = std::string(scene->mMaterials[mesh.mMaterialIndex]->GetName().C_Str()) == "interior";
      // Indexed, nothing repeated: no two vertices with the same position and normal.
      std::set<std::array<float, 6>> vertices;
      for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        const aiVector3D& p = mesh.mVertices[v];
        const aiVector3D normal = mesh.mNormals ? mesh.mNormals[v] : aiVector3D();
        EXPECT_TRUE(vertices.insert({p.x, p.y, p.z, normal.x, normal.y, normal.z}).second) << node.mName.C_Str();
      }
      EXPECT_EQ(mesh.mNormals != nullptr, !cap) << "caps are flat by glTF's rule, the surface carries normals";
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        std::array<int, 3> triangle;
        for (int c = 0; c < 3; ++c) {
          const aiVector3D& p = mesh.mVertices[mesh.mFaces[f].mIndices[c]];
          const auto [it, inserted] = pointOf.try_emplace(std::array<float, 3>{p.x, p.y, p.z},
                                                          static_cast<int>(fragment.mesh.points.size()));
          if (inserted) {
            fragment.mesh.points.push_back(Vec3d{p.x, p.y, p.z} + Vec3d{node.mTransformation.a4, node.mTransformation.b4,
                                                                         node.mTransformation.c4});
          }
          triangle[static_cast<size_t>(c)] = it->second;
        }
        fragment.mesh.triangles.push_back(triangle);
        fragment.capFlags.push_back(cap ? 1 : 0);
      }
    }
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

std::vector<app::Fragment> SourceFragments() {
  std::vector<app::Fragment> fragments = app_test::MakeTwoHalves();
  fragments.push_back(app_test::MakeCutRock(3, 1.0, {3, 0, 0}));
  fragments.push_back(app_test::MakeCutRock(2, 0.01, {0, 0, 0.001}));
  fragments.push_back(app_test::MakeCutRock(2, 250.0, {1e5, -3e4, 17}));
  // A fragment of two shells (a cell that cuts a mesh twice).
  app::Fragment two = app_test::MakeCutRock(1, 1.0, {-4, 0, 0});
  const app::Fragment other = app_test::MakeCutRock(1, 1.0, {-7, 0, 0});
  const int base = static_cast<int>(two.mesh.points.size());
  two.mesh.points.insert(two.mesh.points.end(), other.mesh.points.begin(), other.mesh.points.end());
  for (const auto& t : other.mesh.triangles) two.mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  two.capFlags.insert(two.capFlags.end(), other.capFlags.begin(), other.capFlags.end());
  fragments.push_back(std::move(two));
  // More than 65,535 vertices in one part: GLB's 32-bit indices.
  app::Fragment large;
  const app::TriangleMesh fine = app::MakeRockMesh(6);
  for (const double offset : {0.0, 3.0}) {
    const int base = static_cast<int>(large.mesh.points.size());
    for (const Vec3d& p : fine.points) large.mesh.points.push_back(p + Vec3d{offset, 10, 0});
    for (const auto& t : fine.triangles) large.mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  large.capFlags.assign(large.mesh.triangles.size(), 0);
  fragments.insert(fragments.begin() + 2, std::move(large));
  return fragments;
}

// A double rounded to float. Through a volatile: g++ 12 at -O2 drops a
// double-float-double round trip where it vectorises one.
double Single(double v) {
  volatile float single = static_cast<float>(v);
  return single;
}

Vec3d Single(const Vec3d& v) { return {Single(v.x), Single(v.y), Single(v.z)}; }

// The corners as the format stores them: doubles in OBJ, floats elsewhere (GLB
// relative to the node's float translation).
Vec3d Stored(const Vec3d& p, OutputFormat format, const Vec3d& centroid) {
  switch (format) {
    case OutputFormat::kObj: return p;
    case OutputFormat::kGlb: return Single(p - centroid) + Single(centroid);
    case OutputFormat::kPly:
    case OutputFormat::kStl: return Single(p);
  }
  return p;
}

// A triangle as corners and material, for comparing lists whatever their order.
using Corners = std::array<double, 10>;

Corners CornersOf(const app::TriangleMesh& mesh, size_t t, int material) {
  Corners corners;
  corners[0] = material;
  for (int c = 0; c < 3; ++c) {
    const Vec3d& p = mesh.points[static_cast<size_t>(mesh.triangles[t][c])];
    corners[static_cast<size_t>(1 + 3 * c)] = p.x;
    corners[static_cast<size_t>(2 + 3 * c)] = p.y;
    corners[static_cast<size_t>(3 + 3 * c)] = p.z;
  }
  return corners;
}

TEST(FragmentFiles, EveryFormatReadsBackClosedByIndexFragmentByFragment) {
  const std::vector<app::Fragment> source = SourceFragments();
  std::vector<size_t> trianglesPerFragment;
  for (const app::Fragment& f : source) trianglesPerFragment.push_back(f.mesh.triangles.size());
  for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
    const std::string name = std::string("pieces.") + app::FormatExtension(format);
    TempDir dir;
    app::WriteFragments(source, format, dir / name, false, 3);
    std::vector<ReadFragment> read;
    switch (format) {
      case OutputFormat::kObj: read = ReadObj(ReadBytes(dir / name)); break;
      case OutputFormat::kGlb: {
        read = ReadGlb(dir / name);
        // Both index widths are read: 16-bit for small parts, 32-bit for the large one.
        std::set<int> indexTypes;
        const nlohmann::json document = app_test::GlbJson(ReadBytes(dir / name));
        for (const auto& accessor : document["accessors"]) {
          if (accessor["type"] == "SCALAR") indexTypes.insert(accessor["componentType"].get<int>());
        }
        EXPECT_EQ(indexTypes, (std::set<int>{5123, 5125}));
        break;
      }
      case OutputFormat::kPly: read = ReadPly(ReadBytes(dir / name), trianglesPerFragment); break;
      case OutputFormat::kStl: read = ReadStl(ReadBytes(dir / name), trianglesPerFragment); break;
    }
    ASSERT_EQ(read.size(), source.size()) << name;
    for (size_t k = 0; k < source.size(); ++k) {
      const std::string label = name + ", fragment " + std::to_string(k);
      const app::Fragment& original = source[k];
      const app::TriangleMesh& back = read[k].mesh;
      const std::vector<uint8_t>& backFlags = read[k].capFlags;
      EXPECT_TRUE(app::IsClosed(back)) << label << ": " << app::CountBadEdges(back) << " bad edges";
      EXPECT_EQ(back.points.size(), original.mesh.points.size()) << label << ": every point once";
      ASSERT_EQ(back.triangles.size(), original.mesh.triangles.size()) << label;
      // The surface's triangles, then the caps', each in the fragment's order
      // and winding (PLY's loose parts reorder a fragment of two shells: there
      // the lists are compared sorted).
      const Vec3d centroid = app::Centroid(original.mesh);
      app::TriangleMesh stored = original.mesh;
      for (Vec3d& p : stored.points) p = Stored(p, format, centroid);
      std::vector<Corners> expectedTriangles, readTriangles;
      for (const uint8_t cap : {0, 1}) {
        for (size_t s = 0; s < stored.triangles.size(); ++s) {
          if (original.capFlags[s] == cap) expectedTriangles.push_back(CornersOf(stored, s, backFlags.empty() ? -1 : cap));
        }
      }
      for (size_t t = 0; t < back.triangles.size(); ++t) {
        readTriangles.push_back(CornersOf(back, t, backFlags.empty() ? -1 : backFlags[t]));
      }
      std::vector<int> shellOf;
      if (format == OutputFormat::kPly && app::FindShells(original.mesh, shellOf) > 1) {
        std::sort(expectedTriangles.begin(), expectedTriangles.end());
        std::sort(readTriangles.begin(), readTriangles.end());
      }
      for (size_t t = 0; t < readTriangles.size(); ++t) {
        ASSERT_EQ(readTriangles[t], expectedTriangles[t]) << label << ", triangle " << t << " of the file";
      }
    }
  }
}

TEST(FragmentFiles, ObjNormalsAreUnitAndCapsCarryTheirPlane) {
  const std::vector<app::Fragment> source = {app_test::MakeCutRock(3, 2.0, {1, 2, 3})};
  app::StringOutput out;
  app::WriteObj(out, app::ShadedFragments(source), "x.mtl");
  const std::string text = out.Take();
  std::vector<Vec3d> normals;
  std::istringstream in(text);
  bool cap = false;
  int capFaces = 0;
  std::set<std::string> capNormalIndices;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "vn") {
      Vec3d n;
      words >> n.x >> n.y >> n.z;
      EXPECT_NEAR(Length(n), 1.0, 1e-6) << line;
      normals.push_back(n);
    } else if (tag == "usemtl") {
      std::string material;
      words >> material;
      cap = material == "interior";
    } else if (tag == "f" && cap) {
      ++capFaces;
      for (int c = 0; c < 3; ++c) {
        std::string ref;
        words >> ref;
        capNormalIndices.insert(ref.substr(ref.find("//") + 2));
      }
    }
  }
  EXPECT_GT(capFaces, 20);
  // Two cut planes, one normal each.
  EXPECT_EQ(capNormalIndices.size(), 2u);
  for (const std::string& index : capNormalIndices) {
    const Vec3d n = normals.at(static_cast<size_t>(std::stoi(index) - 1));
    EXPECT_TRUE(std::fabs(n.z - 1.0) < 1e-9 || std::fabs(n.x - 1.0) < 1e-9) << n.x << " " << n.y << " " << n.z;
  }
}

}  // namespace
