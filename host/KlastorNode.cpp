#include "host/KlastorNode.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "core/List.h"
#include "core/OrderedParallel.h"
#include "core/ScratchArena.h"
#include "core/Vec.h"
#include "core/WorkingFrame.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "fracture/SeedMerge.h"
#include "fracture/Tolerances.h"
#include "host/AttributeSetup.h"
#include "host/KlastorNodeData.h"
#include "maya/MFnAttribute.h"
#include "maya/MFnMesh.h"
#include "maya/MFnPluginData.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MGlobal.h"

const MTypeId KlastorNode::id(0x80097);
MObject KlastorNode::samplesPoints;
MObject KlastorNode::samplesNormals;
MObject KlastorNode::samples;
MObject KlastorNode::inputMesh;
MObject KlastorNode::shrinking;
MObject KlastorNode::threads;
MObject KlastorNode::output;

namespace {

void WarnIfAny(int count, const std::string& what) {
  if (count > 0) MGlobal::displayWarning(MString("KlastorNode: " + std::to_string(count) + " " + what));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The info line of stage times; the digits read back to the same doubles.
void ShowStageTimes(double tetrahedralize, const FractureStageTimes& times) {
  const std::pair<const char*, double> stages[] = {
      {"tetrahedralize", tetrahedralize}, {"cellPlanes", times.cellPlanes}, {"readMesh", times.readMesh},
      {"pieces", times.pieces},           {"split", times.split},           {"cap", times.cap},
      {"discard", times.discard},         {"weld", times.weld},             {"seal", times.seal},
      {"emit", times.emit}};
  std::string line = "KlastorNode: stage seconds:";
  for (const auto& [name, seconds] : stages) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
    line += std::string(" ") + name + "=" + std::string(digits, end);
  }
  MGlobal::displayInfo(MString(line));
}

// The info line of the seeds of the list that gave no fragment, by their index in
// the list the host gave: "outside=", "gap=", "noCell=", "nothingLeft=",
// "lostToArena=" with comma-separated indices, and "merged=" with i>k pairs
// (seed i merged into seed k). Fields without seeds are left out, and the line
// when every seed gave a fragment; it follows the evaluation's stage times.
void ShowSeedsWithoutFragment(const SeedMerge& merge, const FractureReport& report, int32_t seedCount) {
  const std::pair<SeedFate, const char*> kinds[] = {{SeedFate::kOutside, "outside"},
                                                    {SeedFate::kRemovedByGap, "gap"},
                                                    {SeedFate::kNoCell, "noCell"},
                                                    {SeedFate::kNothingLeft, "nothingLeft"},
                                                    {SeedFate::kLostToArena, "lostToArena"}};
  std::string line = "KlastorNode: seeds without a fragment:";
  for (const auto& [fate, name] : kinds) {
    std::string indices;
    for (int32_t k = 0; k < merge.originalIndex.num && k < static_cast<int32_t>(report.fates.size()); ++k) {
      const int32_t seed = merge.originalIndex[k];
      if (seed >= seedCount || report.fates[static_cast<size_t>(k)] != fate) continue;
      indices += (indices.empty() ? "" : ",") + std::to_string(seed);
    }
    if (!indices.empty()) line += std::string(" ") + name + "=" + indices;
  }
  std::string merged;
  for (int32_t i = 0; i < merge.mergedInto.num; ++i) {
    if (merge.mergedInto[i] < 0) continue;
    merged += (merged.empty() ? "" : ",") + std::to_string(i) + ">" + std::to_string(merge.mergedInto[i]);
  }
  if (!merged.empty()) line += " merged=" + merged;
  if (line.back() != ':') MGlobal::displayInfo(MString(line));
}

// Detail finer than the weld distance in the working frame is merged away by
// every cut. When more than one edge in a hundred of the mesh is that short (a
// choice: a few sliver triangles are common and harmless), the user is told that
// the mesh is below the geometry's tolerances for this cell size.
void WarnIfFinerThanTheWeld(const MFnMesh& mesh, const MPointArray& points, const WorkingFrame& frame) {
  MIntArray counts, vertices;
  mesh.getTriangles(counts, vertices);
  const double shortest = fracture_tolerance::kWeldDistance / frame.scale;
  int64_t edges = 0, shorter = 0;
  for (unsigned t = 0; t + 2 < vertices.length(); t += 3) {
    for (unsigned k = 0; k < 3; ++k) {
      const MPoint& a = points[static_cast<unsigned>(vertices[t + k])];
      const MPoint& b = points[static_cast<unsigned>(vertices[t + (k + 1) % 3])];
      ++edges;
      if (a.distanceTo(b) < shortest) ++shorter;
    }
  }
  if (edges == 0 || shorter * 100 <= edges) return;
  char text[240];
  std::snprintf(text, sizeof text,
                "KlastorNode: %lld of %lld mesh edges are shorter than the weld distance (%g scene units at this "
                "cell size); detail that fine is merged away in every cut",
                static_cast<long long>(shorter), static_cast<long long>(edges), shortest);
  MGlobal::displayWarning(MString(text));
}

// The working frame of the mesh (its world-space points) and these seeds, from their boxes.
WorkingFrame FrameFor(const MPointArray& points, const MPointArray& seeds) {
  Vec3d meshLo(HUGE_VAL, HUGE_VAL, HUGE_VAL), meshHi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  Vec3d seedLo = meshLo, seedHi = meshHi;
  const auto grow = [](Vec3d& lo, Vec3d& hi, const MPoint& p) {
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  for (const MPoint& p : points.values()) grow(meshLo, meshHi, p);
  for (const MPoint& p : seeds.values()) grow(seedLo, seedHi, p);
  return ChooseFractureFrame(meshLo, meshHi, seedLo, seedHi, static_cast<int>(seeds.length()));
}

}  // namespace

void* KlastorNode::creator() { return new KlastorNode; }

MStatus KlastorNode::initialize() {
  MFnTypedAttribute typed;
  MFnNumericAttribute numeric;
  MFnCompoundAttribute compound;
  MStatus status;

  samplesPoints = typed.create("samplesPoints", "sp", MFnData::kPointArray);
  typed.setStorable(false);
  typed.setWritable(true);
  samplesNormals = typed.create("samplesNormals", "sn", MFnData::kVectorArray);
  typed.setStorable(false);
  typed.setWritable(true);

  samples = compound.create("samples", "s");
  compound.setWritable(true);
  compound.addChild(samplesPoints);
  compound.addChild(samplesNormals);
  compound.setHidden(true);

  inputMesh = typed.create("inputMesh", "m", MFnData::kMesh, &status);
  if (!status) return status;
  typed.setWritable(true);
  typed.setStorable(false);
  typed.setHidden(true);

  shrinking = numeric.create("shrinking", "sh", MFnNumericData::kFloat, 1.0, &status);
  if (!status) return status;
  numeric.setWritable(true);
  numeric.setStorable(true);
  numeric.setHidden(false);

  // How many threads cut the cells; 0 (or less) takes every core the process may use. The
  // fragments are the same for every count, so it affects nothing.
  threads = numeric.create("threads", "th", MFnNumericData::kInt, 0.0, &status);
  if (!status) return status;
  numeric.setWritable(true);
  numeric.setStorable(true);
  numeric.setHidden(false);

  output = typed.create("output", "out", KlastorNodeData::id);
  typed.setWritable(false);
  typed.setStorable(false);
  typed.setHidden(true);

  status = AddAttributes({samples, inputMesh, shrinking, threads, output});
  if (!status) return status;
  attributeAffects(samples, output);
  attributeAffects(inputMesh, output);
  attributeAffects(shrinking, output);
  return MStatus::kSuccess;
}

MStatus KlastorNode::compute(const MPlug& plug, MDataBlock& data) {
  if (plug != output) return MStatus::kInvalidParameter;

  // Both reads are checked: a failed pull of the seeds must not be hidden by a
  // successful read of "shrinking".
  MStatus samplesStatus;
  MStatus shrinkingStatus;
  MStatus threadsStatus;
  MDataHandle samplesHandle = data.inputValue(samples, &samplesStatus);
  const float shrinkingDistance = data.inputValue(shrinking, &shrinkingStatus).asFloat();
  const int threadCount = ResolveThreadCount(data.inputValue(threads, &threadsStatus).asInt());
  if (!samplesStatus || !shrinkingStatus || !threadsStatus) return MStatus::kInvalidParameter;
  // "samplesNormals" travels with the seeds but the fracture does not use it.
  MFnPointArrayData pointsFn(samplesHandle.child(samplesPoints).data());
  const MPointArray& positions = pointsFn.array();

  MStatus status;
  MDataHandle outputHandle = data.outputValue(output);
  auto* result = dynamic_cast<KlastorNodeData*>(outputHandle.asPluginData());
  MObject created;
  if (!result) {
    MFnPluginData dataFn;
    created = dataFn.create(KlastorNodeData::id, &status);
    if (!status) {
      std::cerr << "compute : error creating DelaunayData" << std::endl;
      return MStatus::kFailure;
    }
    result = dynamic_cast<KlastorNodeData*>(dataFn.data(&status));
    if (!status || !result) {
      std::cerr << "compute : error gettin at proxy DelaunayData object" << std::endl;
      return MStatus::kFailure;
    }
  }

  MDataHandle meshHandle = data.inputValue(inputMesh, &status);
  if (!status) return MStatus::kInvalidParameter;
  MFnMesh mesh(meshHandle.asMesh());

  result->tetrahedra.num = 0;
  if (positions.length() > 0) {
    // Seeds, tetrahedra and shrinking live in the working frame; the driver maps
    // the mesh in as it reads it and the fragments out as it emits them.
    MPointArray meshPoints;
    mesh.getPoints(meshPoints, MSpace::kWorld);
    const WorkingFrame frame = FrameFor(meshPoints, positions);
    WarnIfFinerThanTheWeld(mesh, meshPoints, frame);
    List<Vec3d> seeds(16);
    for (unsigned int i = 0; i < positions.length(); ++i) {
      seeds.Append(frame.ToWorking(Vec3d(positions[i].x, positions[i].y, positions[i].z)));
    }
    FractureSettings settings;
    settings.threads = threadCount;
    settings.frame = frame;
    const float workingShrinking = static_cast<float>(frame.LengthToWorking(shrinkingDistance));
    result->tetrahedra.Clear();
    if (!ScratchArena::Open(ScratchArena::ConfiguredCapacity())) {
      MGlobal::displayError(MString("KlastorNode: cannot open the scratch arena of " +
                                    std::to_string(ScratchArena::ConfiguredCapacity()) + " bytes"));
      return MStatus::kFailure;
    }
    TetrahedralizeStats stats;
    const auto tetrahedralizeStart = std::chrono::steady_clock::now();
    // Seeds too close to separate are merged first; fragments keep the seeds' own indices.
    SeedMerge merge = MergeCloseSeeds(seeds);
    Tetrahedralize(merge.seeds, result->tetrahedra, &stats);
    NameSuperTetrahedronCorners(merge, seeds.num);
    const double tetrahedralizeSeconds = SecondsSince(tetrahedralizeStart);
    settings.seedNames = &merge.originalIndex;
    const FractureReport report = FractureMesh(merge.seeds, result->tetrahedra, workingShrinking, mesh, settings);
    ScratchArena::Close();
    ShowStageTimes(tetrahedralizeSeconds, report.times);
    ShowSeedsWithoutFragment(merge, report, static_cast<int32_t>(positions.length()));
    WarnIfAny(merge.merged, "seeds lay too close to an earlier seed to be cut apart and were merged into it");
    WarnIfAny(stats.unplacedSeeds, "seeds could not be placed in the tetrahedralization and were left out");
    WarnIfAny(stats.flipBoundHits, "seed insertions stopped at the flip bound; the tetrahedralization may not be "
                                   "Delaunay around them");
    if (report.crossingTrianglePairs > 0) {
      MGlobal::displayWarning(MString("KlastorNode: the input mesh intersects itself (" +
                                      std::to_string(report.crossingTrianglePairs) +
                                      " pairs of triangles pass through each other); fragments cut there may "
                                      "come out open"));
    }
    WarnIfAny(report.seedsLostToArena, "seeds gave no fragment because their tables did not fit even in a " +
                                           std::to_string(ScratchArena::GrowthLimit()) + "-byte scratch arena");
  }

  if (!created.isNull()) outputHandle.set(created);
  data.setClean(plug);
  return MStatus::kSuccess;
}
