#pragma once
// The administrator's log viewer page, built into the program so that zelto-host serves it
// without any file beside it.

#include <optional>
#include <span>
#include <string_view>

namespace zelto {

struct ViewerAsset {
  std::string_view Body;         // the file's bytes, exactly as in framework/viewer/
  std::string_view ContentType;  // a value for the Content-Type header
};

struct ViewerRoute {
  std::string_view Path;  // a request path, without a query
  ViewerAsset Asset;
};

// Every path the viewer is served at, with its asset: "/" and "/index.html" give the page,
// "/viewer.css" and "/viewer.js" its style and script.
std::span<const ViewerRoute> ViewerRoutes();

// The asset of ViewerRoutes served at path (the request's path alone, without a query), or
// nullopt. The views point into static storage and never dangle.
std::optional<ViewerAsset> FindViewerAsset(std::string_view path);

// A Content-Security-Policy header value for the viewer's answers. The page needs nothing
// beyond its own origin; the policy keeps it that way even if a log text ever reached the
// page as markup, and frame-ancestors keeps another site from framing the Clear button.
inline constexpr std::string_view kViewerContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; frame-ancestors 'none'";

}  // namespace zelto
