// Binary little-endian PLY through Assimp: all fragments in one vertex and
// face list, in emission order, positions absolute. PLY has no materials or
// objects; --split gives one file per fragment.
#include "app/AssimpExport.h"
#include "app/Writers.h"

namespace app {

std::string EncodePly(const std::vector<ShadedFragment>& fragments) { return ExportWithAssimp(fragments, "plyb", false); }

}  // namespace app
