#pragma once
// The administrator's log viewer page, built into the program so that zelto-host serves it
// without any file beside it.

#include <optional>
#include <string_view>

namespace zelto {

struct ViewerAsset {
  std::string_view Body;         // the file's bytes, exactly as in framework/viewer/
  std::string_view ContentType;  // a value for the Content-Type header
};

// The asset served at a request path: "/" and "/index.html" give the page, "/viewer.css" and
// "/viewer.js" its style and script. The path is the request's path alone, without a query;
// any other path answers nullopt. The views point into static storage and never dangle.
std::optional<ViewerAsset> FindViewerAsset(std::string_view path);

}  // namespace zelto
