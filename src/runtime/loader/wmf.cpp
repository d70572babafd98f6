#include "runtime/loader/loader_internal.h"
namespace rt::loader {
PicturePtr DecodeWmf(Source&, LoadRegion) { Fail(msg::kUnsupportedVariant); }
}  // namespace rt::loader
