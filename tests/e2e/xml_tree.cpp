#include "tests/e2e/xml_tree.h"

#include <expat.h>

namespace zelto::testing {

namespace {

struct Builder {
  XmlElement root;
  std::vector<XmlElement*> open;
};

void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* builder = static_cast<Builder*>(data);
  XmlElement* element = nullptr;
  if (builder->open.empty()) {
    element = &builder->root;
  } else {
    builder->open.back()->children.emplace_back();
    element = &builder->open.back()->children.back();
  }
  element->name = name;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    element->attributes.emplace_back(attributes[i], attributes[i + 1]);
  }
  builder->open.push_back(element);
}

void End(void* data, const XML_Char*) { static_cast<Builder*>(data)->open.pop_back(); }

void Text(void* data, const XML_Char* text, int length) {
  auto* builder = static_cast<Builder*>(data);
  if (!builder->open.empty()) builder->open.back()->text.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<const XmlElement*> XmlElement::All(std::string_view child) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& element : children) {
    if (element.name == child) found.push_back(&element);
  }
  return found;
}

const std::string* XmlElement::TextOf(std::string_view child) const {
  for (const XmlElement& element : children) {
    if (element.name == child) return &element.text;
  }
  return nullptr;
}

bool ParseXml(std::string_view document, XmlElement* root, std::string* error) {
  Builder builder;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Text);
  const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                                XML_TRUE) == XML_STATUS_OK;
  if (!parsed) {
    *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  if (parsed) *root = std::move(builder.root);
  return parsed;
}

}  // namespace zelto::testing
