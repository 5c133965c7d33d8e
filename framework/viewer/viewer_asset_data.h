#pragma once
// The page's files as built into the program; viewer_asset_data.cpp is generated from them
// at build time by embed_assets.cmake.

#include <string_view>

namespace zelto::viewer_data {

std::string_view IndexHtml();
std::string_view ViewerCss();
std::string_view ViewerJs();

}  // namespace zelto::viewer_data
