# Writes OUTPUT, a C++ source that holds each file of ASSETS (name=path pairs, '|'-separated)
# byte for byte, with a function NAME() returning it as a std::string_view. Runs as a build
# step (cmake -P), so an edit of any page file rebuilds the program that serves it.
set(source "// Generated from the viewer's page files by embed_assets.cmake; do not edit.\n")
string(APPEND source "#include \"framework/viewer/viewer_asset_data.h\"\n\n")
string(APPEND source "namespace zelto::viewer_data {\nnamespace {\n")
set(functions "")
string(REPLACE "|" ";" asset_list "${ASSETS}")
foreach(pair IN LISTS asset_list)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # A trailing 0 keeps the array non-empty for an empty file; the view leaves it out.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND source "const unsigned char k${name}[] = {\n    ${bytes}0x00};\n")
  string(APPEND functions "std::string_view ${name}() {\n"
         "  return {reinterpret_cast<const char*>(k${name}), ${size}};\n}\n\n")
endforeach()
string(APPEND source "}  // namespace\n\n${functions}}  // namespace zelto::viewer_data\n")
file(WRITE "${OUTPUT}" "${source}")
