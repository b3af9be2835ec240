// MDGModifier: graph edits carried out through the scene.
#include "headless/Dag.h"
#include "headless/Scene.h"
#include "maya/MDGModifier.h"

// Takes effect at once instead of joining the queue, because the caller needs the new node in
// order to build plugs for later connect calls.
MObject MDGModifier::createNode(const MString& typeName, MStatus* status) {
  return headless::Scene::Instance().CreateNode(typeName.str(), status);
}

// Null plugs are refused here, but nothing touches the scene yet, so a success only means the edit
// was queued. Whether the scene accepts the connection shows up in the result of doIt.
MStatus MDGModifier::connect(const MPlug& source, const MPlug& destination) {
  if (source.isNull() || destination.isNull()) return MStatus::kInvalidParameter;
  edits_.push_back({EditKind::kConnect, source, destination, MObject()});
  return MStatus::kSuccess;
}

MStatus MDGModifier::disconnect(const MPlug& source, const MPlug& destination) {
  if (source.isNull() || destination.isNull()) return MStatus::kInvalidParameter;
  edits_.push_back({EditKind::kDisconnect, source, destination, MObject()});
  return MStatus::kSuccess;
}

MStatus MDGModifier::deleteNode(const MObject& node) {
  if (!headless::As<headless::Node>(node)) return MStatus::kInvalidParameter;
  edits_.push_back({EditKind::kDelete, MPlug(), MPlug(), node});
  return MStatus::kSuccess;
}

MStatus MDGModifier::doIt() {
  auto& scene = headless::Scene::Instance();
  // Swapping the queue into a local list leaves edits_ empty, so a second doIt does not repeat the
  // same edits.
  std::vector<Edit> edits;
  edits.swap(edits_);
  for (const Edit& edit : edits) {
    MStatus status;
    switch (edit.kind) {
      case EditKind::kConnect:
        status = scene.Connect(headless::SharedAs<headless::Node>(edit.source.node()), edit.source.attributeIndex(),
                               headless::SharedAs<headless::Node>(edit.destination.node()),
                               edit.destination.attributeIndex());
        break;
      case EditKind::kDisconnect:
        status = scene.Disconnect(*edit.source.nodeImpl(), edit.source.attributeIndex(),
                                  *edit.destination.nodeImpl(), edit.destination.attributeIndex());
        break;
      case EditKind::kDelete:
        scene.RemoveNode(headless::SharedAs<headless::Node>(edit.node));
        break;
    }
    // Edits run in the order they were queued. The first failure ends the run: earlier edits stay
    // applied and later ones are dropped with the local list.
    if (!status) return status;
  }
  return MStatus::kSuccess;
}
