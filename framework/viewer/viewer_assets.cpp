/*
 * Serves the viewer's built-in page, style and script from one static table that lookups walk in
 * order.
 */
#include "framework/viewer/viewer_assets.h"

#include "framework/viewer/viewer_asset_data.h"

namespace zelto {

std::span<const ViewerRoute> ViewerRoutes() {
  static const ViewerAsset page{viewer_data::IndexHtml(), "text/html; charset=utf-8"};
  static const ViewerRoute routes[] = {
      {"/", page},
      {"/index.html", page},
      {"/viewer.css", {viewer_data::ViewerCss(), "text/css; charset=utf-8"}},
      {"/viewer.js", {viewer_data::ViewerJs(), "text/javascript; charset=utf-8"}},
  };
  // The span points into the static array, so it stays valid after the return.
  return routes;
}

std::optional<ViewerAsset> FindViewerAsset(std::string_view path) {
  for (const ViewerRoute& route : ViewerRoutes()) {
    // The match is exact: "/index.html?x=1" finds nothing.
    if (route.Path == path) return route.Asset;
  }
  return std::nullopt;
}

}  // namespace zelto
