#include "framework/viewer/viewer_assets.h"

#include "framework/viewer/viewer_asset_data.h"

namespace zelto {
namespace {

struct Route {
  std::string_view Path;
  ViewerAsset Asset;
};

}  // namespace

std::optional<ViewerAsset> FindViewerAsset(std::string_view path) {
  const ViewerAsset page{viewer_data::IndexHtml(), "text/html; charset=utf-8"};
  const Route routes[] = {
      {"/", page},
      {"/index.html", page},
      {"/viewer.css", {viewer_data::ViewerCss(), "text/css; charset=utf-8"}},
      {"/viewer.js", {viewer_data::ViewerJs(), "text/javascript; charset=utf-8"}},
  };
  for (const Route& route : routes) {
    if (route.Path == path) return route.Asset;
  }
  return std::nullopt;
}

}  // namespace zelto
