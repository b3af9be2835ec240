// Value objects that travel along connections and sit on typed attributes:
// point and vector arrays, matrices, and plug-in data. (Mesh data is in Mesh.h.)
#pragma once

#include <memory>

#include "headless/Graph.h"
#include "headless/Object.h"
#include "maya/MMatrix.h"
#include "maya/MPointArray.h"
#include "maya/MVectorArray.h"

class MPxData;

namespace headless {

class PointArrayDataImpl : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kPointArrayData; }
  bool HasFn(MFn::Type type) const override { return type == MFn::kData || ObjectImpl::HasFn(type); }

  MPointArray array;
};

class VectorArrayDataImpl : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kVectorArrayData; }
  bool HasFn(MFn::Type type) const override { return type == MFn::kData || ObjectImpl::HasFn(type); }

  MVectorArray array;
};

class MatrixDataImpl : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kMatrixData; }
  bool HasFn(MFn::Type type) const override { return type == MFn::kData || ObjectImpl::HasFn(type); }

  MMatrix matrix;
};

// Owns the plug-in's MPxData; counted as live on its data type until destroyed.
class PluginDataImpl : public ObjectImpl {
 public:
  PluginDataImpl(std::shared_ptr<DataType> type, MPxData* data);
  ~PluginDataImpl() override;
  PluginDataImpl(const PluginDataImpl&) = delete;
  PluginDataImpl& operator=(const PluginDataImpl&) = delete;

  MFn::Type Type() const override { return MFn::kPluginData; }
  bool HasFn(MFn::Type type) const override;

  const std::shared_ptr<DataType> dataType;
  MPxData* const data;
};

// A new plug-in data object of the registered type, or a null object.
MObject CreatePluginData(unsigned int typeId);

}  // namespace headless
