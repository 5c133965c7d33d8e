/*
 * Turns a document into a tree of elements by way of expat's callbacks. ParseXml hands one
 * ParseState to expat, which calls OnStart, OnText and OnEnd in document order; the Open stack
 * tells them which element they are inside. The finished tree is moved into the result only when
 * the parse succeeds.
 */
#include "tests/web/xml_document.h"

#include <expat.h>

namespace zelto::testing {

namespace {

struct ParseState {
  XmlElement Root;
  std::vector<XmlElement*> Open;
  bool SawRoot = false;
};

void OnStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* state = static_cast<ParseState*>(data);
  XmlElement* element;
  if (state->Open.empty()) {
    state->SawRoot = true;
    element = &state->Root;
  } else {
    // Pointers in Open survive this growth: only the innermost open element gains a child, and its
    // earlier children are already closed, so a reallocation moves nothing that is still on the
    // stack.
    element = &state->Open.back()->Children.emplace_back();
  }
  element->Name = name;
  state->Open.push_back(element);
}

void OnEnd(void* data, const XML_Char*) { static_cast<ParseState*>(data)->Open.pop_back(); }

void OnText(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<ParseState*>(data);
  // Expat may deliver one run of text in several calls and does not terminate it, hence the append
  // by length. For <a>x<b/>y</a>, a ends up with "xy".
  if (!state->Open.empty()) state->Open.back()->Text.append(text, static_cast<std::size_t>(length));
}

}  // namespace

// The pointers lead into this element's own Children and are valid only while that vector is alive
// and unchanged.
std::vector<const XmlElement*> XmlElement::ChildrenNamed(std::string_view name) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : Children) {
    if (child.Name == name) found.push_back(&child);
  }
  return found;
}

XmlParse ParseXml(std::string_view document) {
  ParseState state;
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XmlParse result;
  if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK &&
      state.SawRoot) {
    result.WellFormed = true;
    result.Root = std::move(state.Root);
  } else {
    // The message and line are read from the parser, so this has to come before it is freed.
    result.Error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                   std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return result;
}

}  // namespace zelto::testing
