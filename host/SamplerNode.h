// "SamplerNode" (id 0x80099), class Sampler: seed points inside a mesh.
//
// Pulling "outSamples" fills, in place, the arrays held by "outPoints" (points
// inside "inputMesh", at least "sampleCount" of them) and "outNormals" (one zero
// vector per point), and writes the inverse world matrix of the mesh shape
// connected into "inputMesh" to "worldToLocal" (nothing is written when the mesh
// arrives without a connection from a shape). The node keeps the sampling
// accelerator built on its first evaluation, whatever mesh arrives later, until
// compute is asked for "inputMesh", which rebuilds it.
//
// Attributes: "sampleCount"/"s" (int, default 1000, minimum 1), "inputMesh"/"m"
// (mesh), "outSamples"/"os" (compound of "outPoints"/"osp" and "outNormals"/
// "osn"), "worldToLocal"/"wtl" (matrix). "sampleCount" affects "outSamples";
// "inputMesh" affects "outSamples" and "worldToLocal".
//
// The sampler runs in a working frame of its own (core/WorkingFrame.h), chosen
// from the mesh's world-space box when the accelerator is built and kept with
// it: the mesh is copied into the frame, sampled there, and the points are
// mapped back to world space, so the same mesh gives the same seeds (to float
// precision) in millimetres, metres or kilometres and far from the origin. A
// mesh that already sits in the frame's range is sampled as it is.
//
// compute results: kInvalidParameter when "inputMesh" or "sampleCount" cannot be
// read; kUnknownParameter for every plug but "outSamples" and "inputMesh" (so the
// host computes a child through "outSamples"; "worldToLocal" is only written
// while "outSamples" is computed and is never clean); kSuccess otherwise, also
// for a degenerate mesh (empty arrays and the sampler's error message).
#pragma once

#include "maya/MDataBlock.h"
#include "maya/MObject.h"
#include "maya/MPlug.h"
#include "maya/MPxNode.h"
#include "core/WorkingFrame.h"
#include "maya/MFnMesh.h"
#include "maya/MTypeId.h"
#include "sampler/InteriorSampler.h"

class Sampler : public MPxNode {
 public:
  static const MTypeId id;
  static MObject sampleCount;
  static MObject inputMesh;
  static MObject outPoints;
  static MObject outNormals;
  static MObject outSamples;
  static MObject worldToLocal;

  static void* creator();
  // Creates the attributes (a failing create is returned without a message) and
  // adds them and their dependencies (failures printed with "addAttribute" and
  // "attributeAffects").
  static MStatus initialize();

  MStatus compute(const MPlug& plug, MDataBlock& data) override;

  // The accelerator and sampling engine (soup, tree, space).
  const InteriorSampler& Engine() const { return sampler_; }
  // The frame the accelerator was built in (the identity before the first build).
  const WorkingFrame& Frame() const { return frame_; }

 private:
  // Writes the inverse world matrix of the shape feeding "inputMesh", if any.
  void WriteWorldToLocal(MDataBlock& data) const;
  // Chooses the frame for this mesh and rebuilds the accelerator from the mesh
  // mapped into it.
  void BuildAccelerator(const MFnMesh& mesh);

  InteriorSampler sampler_;
  WorkingFrame frame_;
};
