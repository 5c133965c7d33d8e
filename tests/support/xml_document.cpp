#include "tests/support/xml_document.h"

#include <expat.h>

namespace zelto::testing {

namespace {

// Expat joins "uri", "local" and "prefix" with this; no XML text can hold it, not even as a
// character reference, so a namespace URI with any other character in it splits cleanly.
constexpr char kSeparator = '\x01';

struct Name {
  std::string Written, Namespace, Local;
};

// Expat's triplet back into its parts: "local", "uri<sep>local" or "uri<sep>local<sep>prefix".
Name SplitName(std::string_view triplet) {
  Name name;
  const std::size_t first = triplet.find(kSeparator);
  if (first == std::string_view::npos) {
    name.Written = name.Local = std::string(triplet);
    return name;
  }
  name.Namespace = std::string(triplet.substr(0, first));
  std::string_view rest = triplet.substr(first + 1);
  const std::size_t second = rest.find(kSeparator);
  name.Local = std::string(rest.substr(0, second));
  name.Written = second == std::string_view::npos
                     ? name.Local
                     : std::string(rest.substr(second + 1)) + ":" + name.Local;
  return name;
}

struct ParseState {
  XmlElement Root;
  std::vector<XmlElement*> Open;
  // Declarations seen since the last start tag: they belong to the next element.
  std::vector<XmlAttribute> Declared;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* state = static_cast<ParseState*>(data);
  XmlElement* element =
      state->Open.empty() ? &state->Root : &state->Open.back()->Children.emplace_back();
  Name split = SplitName(name);
  element->Name = std::move(split.Written);
  element->Namespace = std::move(split.Namespace);
  element->Local = std::move(split.Local);
  element->Attributes = std::move(state->Declared);
  state->Declared.clear();
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    element->Attributes.push_back({SplitName(attributes[i]).Written, attributes[i + 1]});
  }
  state->Open.push_back(element);
}

void OnEnd(void* data, const XML_Char*) { static_cast<ParseState*>(data)->Open.pop_back(); }

void OnText(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<ParseState*>(data);
  if (!state->Open.empty()) state->Open.back()->Text.append(text, static_cast<std::size_t>(length));
}

void OnNamespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
  static_cast<ParseState*>(data)->Declared.push_back(
      {prefix == nullptr ? "xmlns" : "xmlns:" + std::string(prefix), uri == nullptr ? "" : uri});
}

}  // namespace

std::vector<const XmlElement*> XmlElement::ChildrenNamed(std::string_view name) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : Children) {
    if (child.Name == name) found.push_back(&child);
  }
  return found;
}

std::vector<const XmlElement*> XmlElement::ChildrenIn(std::string_view ns,
                                                      std::string_view local) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : Children) {
    if (child.Namespace == ns && child.Local == local) found.push_back(&child);
  }
  return found;
}

const std::string* XmlElement::TextOf(std::string_view name) const {
  const auto found = ChildrenNamed(name);
  return found.empty() ? nullptr : &found.front()->Text;
}

XmlParse ParseXml(std::string_view document) {
  ParseState state;
  XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
  XML_SetReturnNSTriplet(parser, XML_TRUE);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetStartNamespaceDeclHandler(parser, OnNamespace);
  XmlParse result;
  // Expat refuses a document with no root element, so a parse that succeeds has one.
  if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) ==
      XML_STATUS_OK) {
    result.WellFormed = true;
    result.Root = std::move(state.Root);
  } else {
    result.Error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                   std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return result;
}

}  // namespace zelto::testing
