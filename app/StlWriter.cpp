// Binary STL through Assimp: all fragments as one triangle list, in emission
// order, positions absolute. STL has no materials, objects or shared vertices;
// --split gives one file per fragment.
#include "app/AssimpExport.h"
#include "app/Writers.h"

namespace app {

std::string EncodeStl(const std::vector<ShadedFragment>& fragments) { return ExportWithAssimp(fragments, "stlb", false); }

}  // namespace app
