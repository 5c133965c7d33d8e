/*
 * Registers a GET route for each viewer asset, answering with its type and body plus headers that
 * set a content security policy, forbid type sniffing and make caches revalidate before reuse.
 */
#include "framework/zelto_host/viewer_routes.h"

#include <string>

#include "framework/viewer/viewer_assets.h"

namespace zelto {

void AddViewerRoutes(WebServer& server) {
  for (const ViewerRoute& route : ViewerRoutes()) {
    const ViewerAsset asset = route.Asset;
    // The handler runs after this loop has ended, so it holds its own copy of asset.
    server.AddGetRoute(std::string(route.Path), [asset](std::string_view) {
      RouteAnswer answer;
      answer.content_type = std::string(asset.ContentType);
      answer.body = std::string(asset.Body);
      answer.headers = {{"Content-Security-Policy", std::string(kViewerContentSecurityPolicy)},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Cache-Control", "no-cache"}};
      return answer;
    });
  }
}

}  // namespace zelto
