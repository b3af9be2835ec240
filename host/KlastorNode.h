// "KlastorNode" (id 0x80097): the fracture node. Pulling "output" tetrahedralizes
// the seed points of "samples" into the output's KlastorData and adds one new
// mesh per non-empty Voronoi cell of the world-space "inputMesh" to the scene,
// every cell plane moved "shrinking" towards its seed.
//
// Attributes: "samples"/"s" (compound of "samplesPoints"/"sp", point array, and
// "samplesNormals"/"sn", vector array, unused by the evaluation), "inputMesh"/"m"
// (mesh), "shrinking"/"sh" (float, default 1.0), "threads"/"th" (int, default 0:
// every core the process may use), "output"/"out" (KlastorData). The first three
// inputs affect "output"; "threads" only decides how many threads cut the cells.
//
// The evaluation runs in a working frame (core/WorkingFrame.h) chosen from the
// world-space boxes of the mesh and the seeds and the seed count: the seeds are
// mapped into it before they are tetrahedralized, "shrinking" is scaled with
// them, and the fracture maps the mesh in and the fragments back, so a scene in
// millimetres, metres or kilometres, or far from the origin, gets the same
// fragments. A mesh and seeds already in the working range are cut as they are.
//
// compute results: kInvalidParameter for a plug other than "output" and for an
// input that cannot be read; kFailure when the output data cannot be created or
// reached (with a line on standard error) or when the scratch arena cannot be
// opened; kSuccess otherwise, "output" then being clean. Each evaluation with
// seeds adds a new set of fragments; nothing removes earlier ones. What the
// algorithms could not do (flips stopped at their bound, seeds that could not be
// placed, seeds lost to arena exhaustion) is shown as a warning with its count.
// Every evaluation with seeds shows one info line of the seconds its stages took:
// "KlastorNode: stage seconds: tetrahedralize=<s> cellPlanes=<s> readMesh=<s>
// split=<s> cap=<s> discard=<s> weld=<s> seal=<s> emit=<s>" (FractureStageTimes;
// the clipping stages are summed over the worker threads, so thread-seconds).
// Uses the scratch arena of the evaluating thread and one per worker: two
// evaluations on one thread must never overlap.
#pragma once

#include "maya/MDataBlock.h"
#include "maya/MObject.h"
#include "maya/MPlug.h"
#include "maya/MPxNode.h"
#include "maya/MTypeId.h"

class KlastorNode : public MPxNode {
 public:
  static const MTypeId id;
  static MObject samplesPoints;
  static MObject samplesNormals;
  static MObject samples;
  static MObject inputMesh;
  static MObject shrinking;
  static MObject threads;
  static MObject output;

  static void* creator();
  // Creates and adds the attributes; the first failing create of "inputMesh" or
  // "shrinking", or the first failing addAttribute (printed with "addAttribute"),
  // is returned.
  static MStatus initialize();

  MStatus compute(const MPlug& plug, MDataBlock& data) override;
};
