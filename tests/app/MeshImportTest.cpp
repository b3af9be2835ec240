// Mesh import: every input format, units, welding at seams and by object,
// inside-out shells, the reader's messages, and every refusal.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Fixtures.h"
#include "app/ExitCodes.h"
#include "app/MeshImport.h"

namespace {

using app_test::TempDir;
using app_test::WriteText;

// The unit cube with every face carrying its own four vertices, normals and UVs,
// as exporters write meshes with hard edges and UV seams.
const char* kSeamCubeObj = R"(# unit cube, split at every edge
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn -1 0 0
vn 1 0 0
f 1/1/1 4/2/1 3/3/1 2/4/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 2/2/3 6/3/3 5/4/3
f 4/1/4 8/2/4 7/3/4 3/4/4
f 1/1/5 5/2/5 8/3/5 4/4/5
f 2/1/6 3/2/6 7/3/6 6/4/6
)";

// Eight points mean that the seams were welded, and twelve triangles that each of the six squares
// was cut in two. The signed volume must come out positive, so a cube wound inwards fails as well.
void ExpectUnitCube(const app::TriangleMesh& mesh, const std::string& label) {
  EXPECT_EQ(mesh.points.size(), 8u) << label;
  EXPECT_EQ(mesh.triangles.size(), 12u) << label;
  EXPECT_TRUE(app::IsClosed(mesh)) << label;
  const app::Box box = app::ComputeBox(mesh.points);
  // The x extent serves as the edge length; volume and tolerance both scale with its cube, which
  // makes the check independent of the unit.
  const double size = box.Size().x;
  EXPECT_GT(size, 0.0) << label;
  // Some formats carry a unit scale; the shape must be the cube whatever the unit.
  EXPECT_NEAR(app::SignedVolume(mesh), size * size * size, 1e-6 * size * size * size) << label;
}

TEST(MeshImport, ObjWithSeamsIsWeldedIntoOneClosedSurface) {
  TempDir dir;
  WriteText(dir / "cube.obj", kSeamCubeObj);
  // The text uses 24 different corner combinations of position, UV and normal, four per face, yet
  // only 8 positions; welding has to go by position.
  ExpectUnitCube(app::ImportMesh(dir / "cube.obj").mesh, "obj");
}

TEST(MeshImport, EveryFormatReadsTheSameCube) {
  TempDir dir;
  WriteText(dir / "cube.obj", kSeamCubeObj);
  // The same corners and outward winding as the OBJ text, but with positions and faces only.
  WriteText(dir / "cube.off", "OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                              "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 3 7 6 2\n4 0 4 7 3\n4 1 2 6 5\n");
  // The other formats come from Assimp's own exporters, so they hold what real tools write.
  Assimp::Importer importer;
  // No post-processing flags, so the scene is exported as it was read. The importer owns the scene
  // and has to outlive the exports below.
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  Assimp::Exporter exporter;
  // Pairs of Assimp's exporter id and the file to write. STL is the hardest on welding: it stores
  // three corners for each triangle and no shared indices, so 36 corners have to become 8 points.
  const std::pair<const char*, const char*> exports[] = {
      {"plyb", "cube.ply"}, {"stl", "cube.stl"}, {"glb2", "cube.glb"}, {"gltf2", "cube.gltf"}, {"fbxa", "cube.fbx"}};
  for (const auto& [id, name] : exports) {
    ASSERT_EQ(exporter.Export(scene, id, (dir / name).string()), aiReturn_SUCCESS) << name;
  }
  // The first two files were written by hand above, the other five by the exporter.
  for (const char* name : {"cube.obj", "cube.off", "cube.ply", "cube.stl", "cube.glb", "cube.gltf", "cube.fbx"}) {
    ExpectUnitCube(app::ImportMesh(dir / name).mesh, name);
  }
}

TEST(MeshImport, NodeTransformsAreApplied) {
  TempDir dir;
  // A glTF node that moves the mesh by (10, 0, 0).
  WriteText(dir / "cube.obj", kSeamCubeObj);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  aiScene* copy = nullptr;
  // The importer's scene is const and stays its property, so the node is changed in a deep copy,
  // which this test has to free itself once the export is done.
  aiCopyScene(scene, &copy);
  // Assimp's matrices keep the translation in the fourth column, so a4 is the shift along x.
  copy->mRootNode->mTransformation.a4 = 10.0f;
  Assimp::Exporter exporter;
  ASSERT_EQ(exporter.Export(copy, "glb2", (dir / "moved.glb").string()), aiReturn_SUCCESS);
  aiFreeScene(copy);
  const app::Box box = app::ComputeBox(app::ImportMesh(dir / "moved.glb").mesh.points);
  // The vertices in the file still run from 0 to 1; only a reader that applies the node's matrix
  // gets 10 to 11.
  EXPECT_NEAR(box.min.x, 10.0, 1e-6);
  EXPECT_NEAR(box.max.x, 11.0, 1e-6);
}

// The seam cube's text moved by offset and scaled, as an object of its own.
std::string SeamCubeObject(const std::string& name, double scale, const Vec3d& offset) {
  std::string text = "o " + name + "\n";
  std::istringstream in(kSeamCubeObj);
  for (std::string line; std::getline(in, line);) {
    // The space after the v keeps vt and vn lines out of this branch; they are copied unchanged
    // below, and the leading comment line is dropped.
    if (line.rfind("v ", 0) == 0) {
      Vec3d p;
      std::sscanf(line.c_str(), "v %lf %lf %lf", &p.x, &p.y, &p.z);
      // Scaled about the origin first and then moved, so the offset is not scaled.
      p = p * scale + offset;
      text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    } else if (line.rfind("f ", 0) == 0 || line.rfind("vt", 0) == 0 || line.rfind("vn", 0) == 0) {
      text += line + "\n";
    }
  }
  return text;
}

TEST(MeshImport, EveryFormatOfOneModelComesInAtTheSameSize) {
  // glTF is in metres; an FBX says how many centimetres its unit is. The same
  // 1 m cube: OBJ and GLB of it, an FBX in centimetres (coordinates 100) and
  // an FBX in metres (UnitScaleFactor 100, coordinates 1).
  TempDir dir;
  WriteText(dir / "cube.obj", kSeamCubeObj);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  Assimp::Exporter exporter;
  ASSERT_EQ(exporter.Export(scene, "glb2", (dir / "cube.glb").string()), aiReturn_SUCCESS);
  ASSERT_EQ(exporter.Export(scene, "fbxa", (dir / "metres.fbx").string()), aiReturn_SUCCESS);
  aiScene* centimetres = nullptr;
  aiCopyScene(scene, &centimetres);
  // Every vertex of every mesh is scaled in the copy, so the coordinates run to 100 while the node
  // transforms stay as they were.
  for (unsigned m = 0; m < centimetres->mNumMeshes; ++m) {
    for (unsigned v = 0; v < centimetres->mMeshes[m]->mNumVertices; ++v) centimetres->mMeshes[m]->mVertices[v] *= 100.0f;
  }
  ASSERT_EQ(exporter.Export(centimetres, "fbxa", (dir / "centimetres.fbx").string()), aiReturn_SUCCESS);
  aiFreeScene(centimetres);
  // Assimp writes the unit as 1 cm; the metre file says 100 cm instead.
  std::string text = app_test::ReadBytes(dir / "metres.fbx");
  // The closing newline pins the value to exactly 1; without it the search would also match a
  // value such as 10 or 100.
  const std::string unit = "\"UnitScaleFactor\", \"double\", \"Number\", \"\", 1\n";
  const size_t at = text.find(unit);
  // Stops here with a clear message, since replacing at npos would throw instead.
  ASSERT_NE(at, std::string::npos) << "the exporter's unit line changed";
  text.replace(at, unit.size(), "\"UnitScaleFactor\", \"double\", \"Number\", \"\", 100\n");
  WriteText(dir / "metres.fbx", text);

  const struct {
    const char* name;
    // Metres per unit of the file: a unit of 1 cm gives 0.01, a unit of 100 cm gives 1.
    double unitScale;
  } files[] = {{"cube.obj", 1.0}, {"cube.glb", 1.0}, {"centimetres.fbx", 0.01}, {"metres.fbx", 1.0}};
  for (const auto& file : files) {
    const app::ImportResult imported = app::ImportMesh(dir / file.name);
    EXPECT_EQ(imported.unitScale, file.unitScale) << file.name;
    const app::Box box = app::ComputeBox(imported.mesh.points);
    // Both ends are checked on each axis. For the centimetre file the far corner is 100 * 0.01 =
    // 1, for the metre file 1 * 1 = 1.
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.min[axis], 0.0, 1e-6) << file.name;
      EXPECT_NEAR(box.max[axis], 1.0, 1e-6) << file.name;
    }
    EXPECT_TRUE(app::IsClosed(imported.mesh)) << file.name;
    // The FBX reader's complaints about the exporter's empty layers are its own chatter.
    EXPECT_TRUE(imported.warnings.empty()) << file.name << ": " << imported.warnings.front();
  }
}

TEST(MeshImport, ReaderMessagesGoToTheLogAndNotToTheWarnings) {
  TempDir dir;
  // The material library named here is not written to the directory, which gives the reader
  // something to complain about while the geometry stays sound.
  WriteText(dir / "tet.obj", "mtllib absent.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nusemtl stone\n"
                             "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  const app::ImportResult imported = app::ImportMesh(dir / "tet.obj");
  EXPECT_TRUE(imported.warnings.empty());
  ASSERT_FALSE(imported.log.empty());
  bool named = false;
  for (const std::string& line : imported.log) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the file's full path.
    EXPECT_EQ(line.rfind((dir / "tet.obj").string() + ": ", 0), 0u) << line;
    named = named || line.find("absent.mtl") != std::string::npos;
  }
  EXPECT_TRUE(named) << "the missing material library is logged";
}

TEST(MeshImport, ObjectsAreWeldedEachOnItsOwn) {
  struct Case {
    const char* name;
    std::string obj;
    size_t points;
    int shells;
    bool weldedAsOne;  // logged
  };
  // Two cubes that share a face, each split at every seam: welded apart.
  const std::string touching = SeamCubeObject("a", 1.0, {0, 0, 0}) + SeamCubeObject("b", 1.0, {1, 0, 0});
  // One cube whose faces are split between two objects along shared edges: it
  // closes only when the objects are welded together.
  std::string split = "o top\n";
  std::string seam = kSeamCubeObj;
  // Up to here the text is the heading and the v, vt and vn lines; the heading has no "f " in it,
  // so the first match is the first face.
  const size_t firstFace = seam.find("f ");
  split += seam.substr(0, firstFace);
  std::istringstream faces(seam.substr(firstFace));
  int face = 0;
  for (std::string line; std::getline(faces, line); ++face) {
    // Faces 0 to 2 stay in the first object and 3 to 5 go to the second. Each object then holds
    // three of the cube's six squares, so neither is closed by itself. OBJ indices count through
    // the whole file, so both can use the one vertex list.
    if (face == 3) split += "o bottom\n";
    split += line + "\n";
  }
  const Case cases[] = {
      {"one object with seams", kSeamCubeObj, 8, 1, false},
      {"two touching objects", touching, 16, 2, false},
      {"one cube in two objects", split, 8, 1, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteText(dir / "mesh.obj", c.obj);
    const app::ImportResult imported = app::ImportMesh(dir / "mesh.obj");
    EXPECT_EQ(imported.mesh.points.size(), c.points) << c.name;
    EXPECT_TRUE(app::IsClosed(imported.mesh)) << c.name;
    std::vector<int> shellOf;
    EXPECT_EQ(app::FindShells(imported.mesh, shellOf), c.shells) << c.name;
    bool weldedAsOne = false;
    // One matching line is enough; the other lines in the log don't matter here.
    for (const std::string& line : imported.log) weldedAsOne = weldedAsOne || line.find("welded as one") != std::string::npos;
    EXPECT_EQ(weldedAsOne, c.weldedAsOne) << c.name;
  }
}

TEST(MeshImport, InsideOutShellsAreTurnedOutwardWithAWarning) {
  struct Case {
    const char* name;
    const char* obj;
    double volume;
    const char* warning;  // null: none
  };
  // The tetrahedron on the three unit axes has volume 1/6. Face 1 2 3 has its normal along +z,
  // towards the fourth corner, hence inwards; 1 3 2 points out. In the last case a shell left as
  // it was would cancel the other, 1/6 - 1/6 = 0, instead of giving 2/6. The warning counts shells
  // from 1.
  const Case cases[] = {
      {"tetrahedron wound inwards", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 4 2\nf 1 3 4\nf 2 4 3\n",
       1.0 / 6.0, "the mesh is inside out"},
      {"tetrahedron wound outwards", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n",
       1.0 / 6.0, nullptr},
      {"the second of two tetrahedra wound inwards",
       "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"
       "o b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 5 0 1\nf 5 6 7\nf 5 8 6\nf 5 7 8\nf 6 8 7\n",
       2.0 / 6.0, "1 of 2 closed shells were inside out and were turned outward (shells 2)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteText(dir / "mesh.obj", c.obj);
    const app::ImportResult imported = app::ImportMesh(dir / "mesh.obj");
    // The volume is positive in all the cases, so a shell that was not turned shows up here even
    // before the warnings are looked at.
    EXPECT_NEAR(app::SignedVolume(imported.mesh), c.volume, 1e-12) << c.name;
    EXPECT_TRUE(app::IsClosed(imported.mesh)) << c.name;
    if (!c.warning) {
      EXPECT_TRUE(imported.warnings.empty()) << c.name;
      continue;
    }
    // Exactly one warning, also when the file has several shells. The assertion guards the index 0
    // used below.
    ASSERT_EQ(imported.warnings.size(), 1u) << c.name;
    EXPECT_NE(imported.warnings[0].find(c.warning), std::string::npos) << c.name << ": " << imported.warnings[0];
    // The warning starts with the file's path, so a user can tell which input it is about.
    EXPECT_EQ(imported.warnings[0].rfind((dir / "mesh.obj").string(), 0), 0u) << c.name;
  }
}

TEST(MeshImport, BadInputsAreRefusedWithTheirCodeAndTheFileName) {
  struct Case {
    const char* name;
    const char* file;  // written unless null content
    const char* content;
    app::ExitCode code;
    const char* message;
  };
  // Three vertices allow the indices 0 to 2, and the face asks for 5.
  const char* ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 5\n";
  // The kinds of refusal have codes of their own: unreadable for a file that isn't there, format
  // for an unknown extension or content the reader rejects, invalid mesh for a file that was read
  // but has unusable geometry. In the inf case 1e999 lies beyond the largest double, about
  // 1.8e308.
  const Case cases[] = {
      {"missing file", "absent.obj", nullptr, app::kExitInputUnreadable, "no such file"},
      {"unknown extension", "mesh.xyz", "1 2 3\n", app::kExitInputFormat, "unknown mesh format 'xyz'"},
      {"no extension", "mesh", "v 0 0 0\n", app::kExitInputFormat, "unknown mesh format '(none)'"},
      {"garbage", "mesh.stl", "this is not a mesh", app::kExitInputFormat, "cannot read mesh"},
      {"empty obj", "mesh.obj", "", app::kExitInputFormat, "cannot read mesh"},
      {"only points", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", app::kExitInvalidMesh, "holds no triangles"},
      {"only a line", "mesh.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", app::kExitInvalidMesh, "holds no triangles"},
      {"nan", "mesh.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", app::kExitInvalidMesh,
       "mesh.obj: the vertex (nan 0 0) has a non-finite coordinate"},
      {"inf", "mesh.obj", "v 0 0 0\nv 1e999 0 0\nv 0 1 0\nf 1 2 3\n", app::kExitInvalidMesh, "non-finite coordinate"},
      {"obj index out of range", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", app::kExitInvalidMesh,
       "vertex index out of range"},
      {"ply index out of range", "mesh.ply", ply, app::kExitInvalidMesh, "uses vertex index 5, out of range"},
      {"off index out of range", "mesh.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n", app::kExitInvalidMesh,
       "out of range"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, since many of them use the same file name and one must not
    // find another's file.
    TempDir dir;
    if (c.content) WriteText(dir / c.file, c.content);
    try {
      app::ImportMesh(dir / c.file);
      // A non-fatal failure, so the remaining cases still run when one input is accepted.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const app::AppError& error) {
      EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
      // The file name is looked for apart from the message, as most of the expected texts don't
      // contain it.
      EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(MeshImport, ADirectoryIsNotAMesh) {
  TempDir dir;
  // The extension is a known one, so the refusal has to come from what the path is and not from
  // its name.
  std::filesystem::create_directory(dir / "folder.obj");
  try {
    app::ImportMesh(dir / "folder.obj");
    ADD_FAILURE() << "accepted";
  } catch (const app::AppError& error) {
    EXPECT_EQ(error.code(), app::kExitInputUnreadable);
  }
}

}  // namespace

namespace {

// Every attribute triangle's corner normals are its face's outward normal,
// and its corners are points of the welded mesh.
void ExpectCubeAttributes(const app::ImportResult& imported, const std::string& label) {
  // The ASSERT lines here leave only this helper, not the test that called it; the caller goes on
  // after a failure.
  const attributes::SurfaceAttributes& surface = imported.attributes;
  ASSERT_EQ(surface.triangles.size(), 12u) << label;
  ASSERT_TRUE(surface.hasNormals) << label;
  for (const attributes::SourceTriangle& t : surface.triangles) {
    // The normal that follows from the corner order, which is the outward one when the triangle is
    // wound counter-clockwise seen from outside.
    const Vec3d face = Normalized(Cross(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0]));
    for (size_t c = 0; c < 3; ++c) {
      // Both vectors have to agree in direction and length, so a normal that is flipped or not of
      // unit length fails too.
      EXPECT_NEAR(Length(t.normals[c] - face), 0.0, 1e-6) << label;
      bool isPoint = false;
      // The attribute corners carry no point index, so each is compared with all the welded
      // points, within the tolerance.
      for (const Vec3d& p : imported.mesh.points) isPoint = isPoint || Length(p - t.corners[c]) < 1e-6;
      EXPECT_TRUE(isPoint) << label;
      // Compared exactly, as the cube's UVs use only 0 and 1. Replacing v by 1 - v maps that pair
      // onto itself, so the check holds whichever way v runs.
      EXPECT_TRUE(t.uvs[c].u == 0.0 || t.uvs[c].u == 1.0) << label;
    }
    // Each triangle needs a material, and its index has to lie inside the list; a negative one
    // must be ruled out before the cast to size_t below.
    ASSERT_GE(t.material, 0) << label;
    ASSERT_LT(static_cast<size_t>(t.material), surface.materials.size()) << label;
  }
}

}  // namespace

TEST(MeshImport, UvsNormalsAndMaterialsComeWithTheFileAndItsTransforms) {
  TempDir dir;
  // The two lines go in front of the first face, so all six faces use the material.
  WriteText(dir / "cube.obj", std::string("mtllib cube.mtl\nusemtl skin\n") + kSeamCubeObj);
  WriteText(dir / "cube.mtl", "newmtl skin\nKd 0.5 0.25 1\nmap_Kd maps/skin.png\n");
  std::filesystem::create_directory(dir / "maps");
  // The content is not a real picture, so the MIME type expected below has to come from the file
  // name.
  WriteText(dir / "maps" / "skin.png", "png bytes");
  const app::ImportResult obj = app::ImportMesh(dir / "cube.obj");
  ExpectCubeAttributes(obj, "obj");
  // Only the material a face uses: not the reader's default one.
  ASSERT_EQ(obj.attributes.materials.size(), 1u);
  const attributes::SurfaceMaterial& skin = obj.attributes.materials[0];
  EXPECT_EQ(skin.name, "skin");
  // 0.5, 0.25 and 1 are exact in binary, in float as in double, so they can be compared without a
  // tolerance.
  EXPECT_EQ(skin.diffuse, (std::array<double, 3>{0.5, 0.25, 1.0}));
  EXPECT_EQ(skin.imageMimeType, "image/png");
  EXPECT_TRUE(std::filesystem::path(skin.texturePath).is_absolute()) << skin.texturePath;
  // Asks whether both paths lead to the same file, so the spelling of the path doesn't matter.
  EXPECT_TRUE(std::filesystem::equivalent(skin.texturePath, dir / "maps" / "skin.png")) << skin.texturePath;

  // A node turned an eighth about z, then stretched unevenly: normals, unlike
  // points, go through the inverse transpose and stay square to the faces.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  aiScene* copy = nullptr;
  aiCopyScene(scene, &copy);
  aiMatrix4x4 turn;
  aiMatrix4x4::RotationZ(0.7853981633974483f, turn);
  aiMatrix4x4 scale;
  aiMatrix4x4::Scaling(aiVector3D(2.0f, 1.0f, 3.0f), scale);
  // Assimp multiplies column vectors, so the turn acts first and the stretch second. The normal
  // (1, 0, 0) turns to (0.71, 0.71, 0); the inverse stretch then makes it (0.45, 0.89, 0) at unit
  // length, square to the stretched edge (-1.41, 0.71, 0). Stretched like a point it would be
  // (0.89, 0.45, 0) and lean off the face.
  copy->mRootNode->mTransformation = scale * turn;
  Assimp::Exporter exporter;
  ASSERT_EQ(exporter.Export(copy, "glb2", (dir / "turned.glb").string()), aiReturn_SUCCESS);
  aiFreeScene(copy);
  // The helper compares normals with the faces they belong to and doesn't ask for a cube, so it
  // also fits this skewed box.
  ExpectCubeAttributes(app::ImportMesh(dir / "turned.glb"), "turned glb");
}

TEST(MeshImport, AFileWithoutUvsHasNoSurfaceAttributes) {
  TempDir dir;
  WriteText(dir / "cube.off", "OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                              "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 3 7 6 2\n4 0 4 7 3\n4 1 2 6 5\n");
  // Normals could be worked out from the faces, but the attributes are expected to be empty all
  // the same, while the mesh itself still imports.
  EXPECT_TRUE(app::ImportMesh(dir / "cube.off").attributes.empty());
}
