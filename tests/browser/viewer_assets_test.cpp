/*
 * Checks the viewer files built into the program against their sources on disk, and that lookup
 * takes exact paths only. The expected bytes are read from ZELTO_VIEWER_SOURCE_DIR when the test
 * runs, so that directory must still exist then.
 */
#include "framework/viewer/viewer_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace zelto::testing {
namespace {

std::string ReadSourceFile(std::string_view name) {
  std::ifstream in(std::string(ZELTO_VIEWER_SOURCE_DIR) + "/" + std::string(name),
                   std::ios::binary);
  // Does not stop the test: a missing file yields an empty string, and the trace and this message
  // name it.
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ViewerAssets, ServesEachFileByteForByteWithItsType) {
  struct Case {
    std::string_view path;
    std::string_view file;
    std::string_view content_type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/viewer.css", "viewer.css", "text/css; charset=utf-8"},
      {"/viewer.js", "viewer.js", "text/javascript; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto asset = FindViewerAsset(c.path);
    // Must be fatal, because the next lines dereference asset.
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->ContentType, c.content_type);
    // Compared whole, so a byte lost, added or changed anywhere in the embedding shows.
    const std::string expected = ReadSourceFile(c.file);
    EXPECT_EQ(asset->Body.size(), expected.size());
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two whole files.
    EXPECT_TRUE(asset->Body == expected) << "the built-in " << c.file << " differs from its file";
  }
}

// Near misses: no case folding, no trimming of a slash or query, no resolving of "..", and no
// serving of the build files.
TEST(ViewerAssets, AnswersNothingForAnyOtherPath) {
  for (std::string_view path :
       {"", "/zelto-log", "/entries", "index.html", "/INDEX.HTML", "/viewer.js/", "//",
        "/../viewer.js", "/viewer.css?x=1", "/embed_assets.cmake", "/CMakeLists.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(FindViewerAsset(path).has_value());
  }
}

}  // namespace
}  // namespace zelto::testing
