// Host-wide pieces of the headless host: object handles, function-set base,
// messages and progress.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "headless/Dag.h"
#include "headless/Messages.h"
#include "headless/Object.h"
#include "headless/Progress.h"
#include "maya/MFnBase.h"
#include "maya/MGlobal.h"
#include "maya/MObject.h"
#include "maya/MProgressWindow.h"

const MObject MObject::kNullObj;

MFn::Type MObject::apiType() const { return impl_ ? impl_->Type() : MFn::kInvalid; }

// A null handle supports no function set, so callers can use this test without checking for null
// first.
bool MObject::hasFn(MFn::Type type) const { return impl_ && impl_->HasFn(type); }

// Names only the types listed here. Other valid types share "kBase", so the text suits messages
// but not telling types apart.
const char* MObject::apiTypeStr() const {
  switch (apiType()) {
    case MFn::kTransform: return "kTransform";
    case MFn::kMesh: return "kMesh";
    case MFn::kMeshData: return "kMeshData";
    case MFn::kInvalid: return "kInvalid";
    default: return "kBase";
  }
}

MObject MFnBase::object(MStatus* status) const {
  if (status) *status = object_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
  return object_;
}

// A refused object also clears the earlier binding, so later calls fail visibly and do not quietly
// act on the previous object.
MStatus MFnBase::setObject(const MObject& object) {
  if (!object.hasFn(type())) {
    object_ = MObject();
    return MStatus::kInvalidParameter;
  }
  object_ = object;
  return MStatus::kSuccess;
}

namespace headless {
namespace {

// The log keeps growing until ClearMessages is called, whether or not echo is on.
struct MessageState {
  std::vector<Message> log;
  bool echo = true;
};

// A local static is built on first use, so messages can be shown even while other files' globals
// are still being initialised.
MessageState& Messaging() {
  static MessageState state;
  return state;
}

// The log stores the bare text together with its kind; the prefix appears only in the echo. The
// flush gets the line out even if the process ends abruptly afterwards.
void Show(MessageKind kind, const char* prefix, const MString& text) {
  MessageState& state = Messaging();
  state.log.push_back({kind, text.str()});
  if (state.echo) {
    std::fprintf(stderr, "%s%s\n", prefix, text.asChar());
    std::fflush(stderr);
  }
}

struct ProgressHolder {
  ProgressState state;
  std::function<void(const ProgressState&)> listener;
  bool reserved = false;
};

ProgressHolder& Progress() {
  static ProgressHolder holder;
  return holder;
}

// Each change to the progress state ends here. The listener runs synchronously and gets the state
// as it stands after the change.
MStatus Changed() {
  ProgressHolder& p = Progress();
  if (p.listener) p.listener(p.state);
  return MStatus::kSuccess;
}

}  // namespace

// This is a reference to the live log, so later messages and ClearMessages change what the caller
// is looking at.
const std::vector<Message>& Messages() { return Messaging().log; }
void ClearMessages() { Messaging().log.clear(); }
void SetMessageEcho(bool echo) { Messaging().echo = echo; }

// Replaces the previous listener; an empty function switches notification off.
void SetProgressListener(std::function<void(const ProgressState&)> listener) {
  Progress().listener = std::move(listener);
}
const ProgressState& CurrentProgress() { return Progress().state; }

}  // namespace headless

void MGlobal::displayError(const MString& message) { headless::Show(headless::MessageKind::kError, "Error: ", message); }
void MGlobal::displayWarning(const MString& message) {
  headless::Show(headless::MessageKind::kWarning, "Warning: ", message);
}
void MGlobal::displayInfo(const MString& message) { headless::Show(headless::MessageKind::kInfo, "", message); }

// Checks the arguments only: the object must be a DAG node, and the parent either null or a
// transform. The scene is not changed here.
MStatus MGlobal::addToModel(const MObject& object, const MObject& parent) {
  if (!object.hasFn(MFn::kDagNode) || !(parent.isNull() || parent.hasFn(MFn::kTransform)))
    return MStatus::kInvalidParameter;
  return MStatus::kSuccess;
}

// One user at a time holds the window: the first call returns true, and further calls return false
// until endProgress releases it.
bool MProgressWindow::reserve() {
  auto& p = headless::Progress();
  if (p.reserved) return false;
  p.reserved = true;
  return true;
}

// Starts from the current minimum, so the range should be set before this call.
MStatus MProgressWindow::startProgress() {
  auto& p = headless::Progress();
  p.state.active = true;
  p.state.value = p.state.minValue;
  return headless::Changed();
}

// Also gives up the reservation, without which the next reserve would fail. Range and value stay
// readable.
MStatus MProgressWindow::endProgress() {
  auto& p = headless::Progress();
  p.state.active = false;
  p.reserved = false;
  return headless::Changed();
}

// Equal bounds are allowed but reversed ones are refused, because the clamp in setProgress needs
// the minimum not to exceed the maximum.
MStatus MProgressWindow::setProgressRange(int minValue, int maxValue) {
  if (maxValue < minValue) return MStatus::kInvalidParameter;
  auto& p = headless::Progress();
  p.state.minValue = minValue;
  p.state.maxValue = maxValue;
  return headless::Changed();
}

// Values outside the range are pulled to the nearer bound: with a range of 0 to 10, 15 is stored
// as 10.
MStatus MProgressWindow::setProgress(int value) {
  auto& p = headless::Progress();
  p.state.value = std::clamp(value, p.state.minValue, p.state.maxValue);
  return headless::Changed();
}

// Goes through setProgress, so the sum is clamped too: at 8 in a range of 0 to 10, advancing by 5
// gives 10.
MStatus MProgressWindow::advanceProgress(int amount) { return setProgress(headless::Progress().state.value + amount); }

int MProgressWindow::progress(MStatus* status) {
  if (status) *status = MStatus::kSuccess;
  return headless::Progress().state.value;
}
int MProgressWindow::progressMin(MStatus* status) {
  if (status) *status = MStatus::kSuccess;
  return headless::Progress().state.minValue;
}
int MProgressWindow::progressMax(MStatus* status) {
  if (status) *status = MStatus::kSuccess;
  return headless::Progress().state.maxValue;
}

MStatus MProgressWindow::setTitle(const MString& title) {
  headless::Progress().state.title = title.str();
  return headless::Changed();
}

MStatus MProgressWindow::setProgressStatus(const MString& text) {
  headless::Progress().state.status = text.str();
  return headless::Changed();
}

MStatus MProgressWindow::setInterruptable(bool) { return MStatus::kSuccess; }

// No cancellation is ever reported, so loops that poll this run to their end.
bool MProgressWindow::isCancelled(MStatus* status) {
  if (status) *status = MStatus::kSuccess;
  return false;
}
