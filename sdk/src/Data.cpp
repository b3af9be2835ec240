// Data values and their function sets: point and vector arrays, matrices and
// plug-in data; copying values and checking them against typed attributes.
#include "headless/Data.h"

#include "headless/Mesh.h"
#include "maya/MFnData.h"
#include "maya/MFnMatrixData.h"
#include "maya/MFnPluginData.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MFnVectorArrayData.h"
#include "maya/MPxData.h"
#include "maya/MPxGeometryData.h"
#include "headless/Status.h"

using headless::Report;

namespace headless {
namespace {

// Copies through the Impl's own copy constructor into a new shared object, so the result has an
// identity separate from the source.
template <typename Impl>
MObject CopyOf(const Impl& source) {
  return MObject(std::make_shared<Impl>(source));
}

}  // namespace

// Takes ownership of the raw value and counts itself in the type's liveObjects. The body goes
// through dataType because the type parameter has already been moved from.
PluginDataImpl::PluginDataImpl(std::shared_ptr<DataType> type, MPxData* value)
    : dataType(std::move(type)), data(value) {
  ++dataType->liveObjects;
}

// The plug-in's value is deleted while dataType is still held, and the count drops only once the
// value is gone.
PluginDataImpl::~PluginDataImpl() {
  delete data;
  --dataType->liveObjects;
}

// Whether this is geometry data depends on the kind the type was registered with, so that question
// is answered before the general ones.
bool PluginDataImpl::HasFn(MFn::Type type) const {
  if (type == MFn::kGeometryData) return dataType->kind == MPxData::kGeometryData;
  return type == MFn::kData || ObjectImpl::HasFn(type);
}

// Returns a null object when the id is not registered or the creator yields nothing. The creator
// hands back a void pointer that is cast straight to MPxData*, so it has to be the address of the
// MPxData part of the object.
MObject CreatePluginData(unsigned int typeId) {
  std::shared_ptr<DataType> type = Registry::Instance().FindDataType(typeId);
  if (!type) return MObject();
  void* created = type->creator();
  if (!created) return MObject();
  return MObject(std::make_shared<PluginDataImpl>(type, static_cast<MPxData*>(created)));
}

// Makes a value that can be edited without changing the original; Node::SetType uses it to give
// each node its own copy of an attribute's default. Null input and kinds not handled here come
// back as a null object.
MObject CopyData(const MObject& data) {
  if (const auto* mesh = As<MeshDataImpl>(data)) {
    auto copy = std::make_shared<MeshDataImpl>();
    // The geometry sits behind a shared pointer, so copying the pointer alone would leave both
    // values editing one mesh.
    copy->geometry = std::make_shared<MeshGeometry>(*mesh->geometry);
    copy->worldMatrix = mesh->worldMatrix;
    return MObject(copy);
  }
  if (const auto* points = As<PointArrayDataImpl>(data)) return CopyOf(*points);
  if (const auto* vectors = As<VectorArrayDataImpl>(data)) return CopyOf(*vectors);
  if (const auto* matrix = As<MatrixDataImpl>(data)) return CopyOf(*matrix);
  // Only the plug-in knows its members, so a blank object comes from the registered creator and
  // the plug-in's own copy method fills it. If creation fails, the null object is returned.
  if (const auto* plugin = As<PluginDataImpl>(data)) {
    MObject copy = CreatePluginData(plugin->dataType->id);
    if (auto* target = As<PluginDataImpl>(copy)) target->data->copy(*plugin->data);
    return copy;
  }
  return MObject();
}

// Null data fits an attribute of any kind, which is why it is tested before the kind. Data that is
// not null needs a typed attribute of the matching data type.
bool DataFits(const AttributeImpl& attribute, const MObject& data) {
  if (data.isNull()) return true;
  if (attribute.kind != AttributeKind::kTyped) return false;
  switch (attribute.dataType) {
    case MFnData::kMesh: return data.hasFn(MFn::kMeshData);
    case MFnData::kPointArray: return data.hasFn(MFn::kPointArrayData);
    case MFnData::kVectorArray: return data.hasFn(MFn::kVectorArrayData);
    case MFnData::kMatrix: return data.hasFn(MFn::kMatrixData);
    // Being plug-in data is not enough: the value's type id must equal the id the attribute was
    // declared with.
    case MFnData::kPlugin: {
      const auto* plugin = As<PluginDataImpl>(data);
      return plugin && plugin->dataType->id == attribute.pluginDataId;
    }
    default: return false;
  }
}

}  // namespace headless

using headless::As;
using headless::Report;

MPxData::~MPxData() = default;
MPxGeometryData::~MPxGeometryData() = default;

// If setObject refuses the object, this function set stays empty, and its later calls report
// kInvalidParameter.
MFnPointArrayData::MFnPointArrayData(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

MObject MFnPointArrayData::create(MStatus* status) { return create(MPointArray(), status); }

// Stores a copy of the points in a new data object and binds this function set to it, so array,
// set and length then work on the new object. The data object bound before is not changed.
MObject MFnPointArrayData::create(const MPointArray& points, MStatus* status) {
  auto impl = std::make_shared<headless::PointArrayDataImpl>();
  impl->array = points;
  object_ = MObject(impl);
  Report(status, MStatus::kSuccess);
  return object_;
}

MPointArray& MFnPointArrayData::array(MStatus* status) {
  static thread_local MPointArray scratch;
  auto* impl = As<headless::PointArrayDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  if (impl) return impl->array;
  scratch.clear();
  return scratch;
}

// Overwrites the contents of the bound object and keeps its identity, so other handles to the same
// object see the new points.
MStatus MFnPointArrayData::set(const MPointArray& points) {
  auto* impl = As<headless::PointArrayDataImpl>(object_);
  if (!impl) return MStatus::kInvalidParameter;
  impl->array = points;
  return MStatus::kSuccess;
}

// Zero can mean an empty array or a wrong object; only the status tells them apart.
unsigned int MFnPointArrayData::length(MStatus* status) const {
  const auto* impl = As<headless::PointArrayDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl ? impl->array.length() : 0u;
}

MFnVectorArrayData::MFnVectorArrayData(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

MObject MFnVectorArrayData::create(MStatus* status) { return create(MVectorArray(), status); }

// Works as the point array version does: the vectors are copied into a new object, which becomes
// the one this function set edits.
MObject MFnVectorArrayData::create(const MVectorArray& vectors, MStatus* status) {
  auto impl = std::make_shared<headless::VectorArrayDataImpl>();
  impl->array = vectors;
  object_ = MObject(impl);
  Report(status, MStatus::kSuccess);
  return object_;
}

// The reference leads into the data object and stays usable only as long as that object lives. On
// failure it refers to the cleared per-thread array instead, and writes to that reach no data.
MVectorArray& MFnVectorArrayData::array(MStatus* status) {
  static thread_local MVectorArray scratch;
  auto* impl = As<headless::VectorArrayDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  if (impl) return impl->array;
  scratch.clear();
  return scratch;
}

MStatus MFnVectorArrayData::set(const MVectorArray& vectors) {
  auto* impl = As<headless::VectorArrayDataImpl>(object_);
  if (!impl) return MStatus::kInvalidParameter;
  impl->array = vectors;
  return MStatus::kSuccess;
}

unsigned int MFnVectorArrayData::length(MStatus* status) const {
  const auto* impl = As<headless::VectorArrayDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl ? impl->array.length() : 0u;
}

MFnMatrixData::MFnMatrixData(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

MObject MFnMatrixData::create(MStatus* status) { return create(MMatrix(), status); }

// Binds the function set to the new object, so a following set changes that object and does not
// make another.
MObject MFnMatrixData::create(const MMatrix& matrix, MStatus* status) {
  auto impl = std::make_shared<headless::MatrixDataImpl>();
  impl->matrix = matrix;
  object_ = MObject(impl);
  Report(status, MStatus::kSuccess);
  return object_;
}

MStatus MFnMatrixData::set(const MMatrix& matrix) {
  auto* impl = As<headless::MatrixDataImpl>(object_);
  if (!impl) return MStatus::kInvalidParameter;
  impl->matrix = matrix;
  return MStatus::kSuccess;
}

// Returns the matrix by value, unlike the array function sets, so a changed matrix has to be
// written back with set. On failure the result is a default matrix.
MMatrix MFnMatrixData::matrix(MStatus* status) const {
  const auto* impl = As<headless::MatrixDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl ? impl->matrix : MMatrix();
}

MFnPluginData::MFnPluginData(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

// The result is assigned before it is checked, so an unregistered id also unbinds whatever object
// this function set held.
MObject MFnPluginData::create(const MTypeId& typeId, MStatus* status) {
  object_ = headless::CreatePluginData(typeId.id());
  Report(status, object_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return object_;
}

// The pointer still belongs to the data object, whose destructor deletes it. Callers must not
// delete it, and must keep a handle to the object while they use it.
MPxData* MFnPluginData::data(MStatus* status) const {
  const auto* impl = As<headless::PluginDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl ? impl->data : nullptr;
}

MTypeId MFnPluginData::typeId(MStatus* status) const {
  const auto* impl = As<headless::PluginDataImpl>(object_);
  Report(status, impl ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl ? MTypeId(impl->dataType->id) : MTypeId();
}
