/*
 * Turns a mesh read from the data block into interior points, with a matrix as a by-product.
 * sampler_ and frame_ carry state between evaluations and belong together: BuildAccelerator sets
 * both, and compute uses the stored frame to bring the sampler's points back to world space. A
 * request for outSamples writes the matrix first, builds the accelerator if there is none yet,
 * samples, then maps the points; a request for inputMesh ends after the rebuild.
 */
#include "host/SamplerNode.h"

#include <algorithm>
#include <cmath>

#include "host/AttributeSetup.h"
#include "maya/MDagPath.h"
#include "maya/MFnAttribute.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMatrixData.h"
#include "maya/MFnMesh.h"
#include "maya/MFnMeshData.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MFnVectorArrayData.h"
#include "maya/MPlugArray.h"

const MTypeId Sampler::id(0x80099);
MObject Sampler::sampleCount;
MObject Sampler::inputMesh;
MObject Sampler::outPoints;
MObject Sampler::outNormals;
MObject Sampler::outSamples;
MObject Sampler::worldToLocal;

void* Sampler::creator() { return new Sampler; }

MStatus Sampler::initialize() {
  MFnNumericAttribute numeric;
  MFnTypedAttribute typed;
  MFnCompoundAttribute compound;
  MStatus status;

  sampleCount = numeric.create("sampleCount", "s", MFnNumericData::kInt, 1000, &status);
  if (!status) return status;
  numeric.setMin(1);
  numeric.setWritable(true);
  numeric.setStorable(true);

  inputMesh = typed.create("inputMesh", "m", MFnData::kMesh, MObject::kNullObj, &status);
  if (!status) return status;
  typed.setWritable(true);
  typed.setStorable(false);
  typed.setHidden(true);

  MFnPointArrayData pointsData;
  // Unlike the mesh and matrix attributes, this one defaults to a real array object: compute
  // attaches to the data already in the handle and creates none itself.
  outPoints = typed.create("outPoints", "osp", MFnData::kPointArray, pointsData.create(), &status);
  if (!status) return status;
  typed.setWritable(false);
  typed.setStorable(false);
  typed.setHidden(true);

  MFnVectorArrayData vectorsData;
  outNormals = typed.create("outNormals", "osn", MFnData::kVectorArray, vectorsData.create(), &status);
  if (!status) return status;
  typed.setWritable(false);
  typed.setStorable(false);

  outSamples = compound.create("outSamples", "os", &status);
  if (!status) return status;
  compound.addChild(outPoints);
  compound.addChild(outNormals);
  compound.setHidden(true);

  worldToLocal = typed.create("worldToLocal", "wtl", MFnData::kMatrix, MObject::kNullObj, &status);
  if (!status) return status;
  typed.setWritable(false);
  typed.setStorable(false);
  typed.setHidden(true);

  // outPoints and outNormals are not listed because they come in with their compound, which is why
  // they are attached to it first.
  status = AddAttributes({sampleCount, inputMesh, outSamples, worldToLocal});
  if (!status) return status;
  // Each pair reads as source, then dependent; the attributes must already be on the node when the
  // pairs are declared.
  const MObject* affects[][2] = {{&sampleCount, &outSamples}, {&inputMesh, &outSamples}, {&inputMesh, &worldToLocal}};
  for (const auto& [when, affected] : affects) {
    status = attributeAffects(*when, *affected);
    if (!status) {
      status.perror("attributeAffects");
      return status;
    }
  }
  return MStatus::kSuccess;
}

void Sampler::WriteWorldToLocal(MDataBlock& data) const {
  MPlugArray sources;
  // The flags true, false ask for the plugs feeding inputMesh and leave out those it feeds; an
  // input takes one connection, so entry 0 is the one.
  MFnDependencyNode(thisMObject()).findPlug(inputMesh).connectedTo(sources, true, false);
  if (sources.length() == 0) return;
  MFnMesh shape(sources[0].node());
  MDagPath path;
  // Mesh data that comes from anything but a shape has no world matrix to invert.
  if (!shape.getPath(path)) return;
  MFnMatrixData matrixFn;
  MObject matrix = matrixFn.create();
  matrixFn.set(path.inclusiveMatrix().inverse());
  data.outputValue(worldToLocal).set(matrix);
}

void Sampler::BuildAccelerator(const MFnMesh& mesh) {
  MPointArray points;
  mesh.getPoints(points, sampler_.Space());
  // Starts as an inverted box, so the first point sets both corners; a mesh without points hands
  // it to ChooseSamplerFrame still inverted.
  Vec3d lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  for (const MPoint& p : points.values()) {
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  frame_ = ChooseSamplerFrame(lo, hi);
  if (frame_.IsIdentity()) {
    sampler_.RebuildAccelerator(mesh, sampler_.Space());
    return;
  }
  // A free mesh value in the frame, triangulated as the host triangulates the
  // input, so its soup holds the same triangles in the same order.
  for (MPoint& p : points.values()) {
    // The array is overwritten in place, so from here on it holds frame coordinates; the box had
    // to be taken before this.
    const Vec3d working = frame_.ToWorking(Vec3d(p.x, p.y, p.z));
    p = MPoint(working.x, working.y, working.z);
  }
  MIntArray triangleCounts, triangleVertices;
  mesh.getTriangles(triangleCounts, triangleVertices);
  // Three indices make a triangle: a cube of six quads gives 36 indices, hence 12 triangles, each
  // a three-sided polygon in the new mesh.
  const unsigned triangles = triangleVertices.length() / 3u;
  MFnMeshData dataFn;
  MObject data = dataFn.create();
  MFnMesh working;
  working.create(static_cast<int>(points.length()), static_cast<int>(triangles), points, MIntArray(triangles, 3),
                 triangleVertices, data);
  sampler_.RebuildAccelerator(MFnMesh(data), sampler_.Space());
}

MStatus Sampler::compute(const MPlug& plug, MDataBlock& data) {
  const bool samplesPlug = plug == outSamples;
  if (!samplesPlug && plug != inputMesh) return MStatus::kUnknownParameter;

  MStatus status;
  MDataHandle meshHandle = data.inputValue(inputMesh, &status);
  if (!status) return MStatus::kInvalidParameter;
  const int count = data.inputValue(sampleCount, &status).asInt();
  if (!status) return MStatus::kInvalidParameter;
  MFnMesh mesh(meshHandle.asMesh());

  if (!samplesPlug) {
    BuildAccelerator(mesh);
    return MStatus::kSuccess;
  }

  MDataHandle samplesHandle = data.outputValue(outSamples);
  MFnPointArrayData pointsFn(samplesHandle.child(outPoints).data());
  MFnVectorArrayData normalsFn(samplesHandle.child(outNormals).data());
  WriteWorldToLocal(data);
  // The build sets frame_ too, so the mapping below matches the accelerator in use.
  if (!sampler_.HasAccelerator()) BuildAccelerator(mesh);
  MPointArray& samplesOut = pointsFn.array();
  sampler_.ComputeSamples(mesh, count, samplesOut, normalsFn.array());
  // Samples arrive in frame coordinates and are mapped in place. The normals are left alone, being
  // zero vectors.
  if (!frame_.IsIdentity()) {
    for (MPoint& p : samplesOut.values()) {
      const Vec3d scene = frame_.ToScene(Vec3d(p.x, p.y, p.z));
      p = MPoint(scene.x, scene.y, scene.z);
    }
  }
  data.setClean(plug);
  return MStatus::kSuccess;
}
